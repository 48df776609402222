#!/usr/bin/env python3
"""Generates src/operand/operand_tables.h from src/operand/operand_grammar.y.

Runs GNU Bison on the grammar and takes from its output the LALR(1) tables
(yypact, yydefact, yytable, yycheck, yypgoto, yydefgoto, yyr1, yyr2,
yytranslate and their constants) and, from each rule's action block, the
semantic action marker ACT(name, argument).  Bison's own parser is not used:
src/operand/parser.cpp drives the tables with its own loop.

Checks made before anything is written:
  - every token number of the grammar equals the code of the same name in
    enum Token (src/core/token.h);
  - the conflict counts equal the grammar's %expect / %expect-rr (Bison
    enforces %expect-rr only for GLR parsers, so it is checked here);
  - every action marker names one of the ten semantic actions, at most one
    per rule;
  - the rules with apply_binary form a cascade of left-associative levels
    ("a: a op b" beside "a: b", b the next level) that names every binary
    operator once; the levels, weakest first, are written out for the
    direct reader, so that the grammar alone fixes the precedence.

Usage: gen_tables.py [--bison PATH] [-o OUTPUT]
The output defaults to operand_tables.h beside this script.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
GRAMMAR = os.path.join(HERE, "operand_grammar.y")
TOKEN_HEADER = os.path.join(HERE, "..", "core", "token.h")
OPERATOR_HEADER = os.path.join(HERE, "operators.h")
DEFAULT_OUTPUT = os.path.join(HERE, "operand_tables.h")

# Marker name in the grammar -> enumerator in the generated header.
ACTIONS = [
    ("set_addr_form", "ActSetAddrForm"),
    ("set_operand_size", "ActSetOperandSize"),
    ("apply_unary", "ActApplyUnary"),
    ("apply_binary", "ActApplyBinary"),
    ("string_to_number", "ActStringToNumber"),
    ("push_location", "ActPushLocation"),
    ("begin_struct", "ActBeginStruct"),
    ("define_member", "ActDefineMember"),
    ("reserve_member_space", "ActReserveMemberSpace"),
    ("end_struct_body", "ActEndStructBody"),
]
ACTION_ENUM = dict(ACTIONS)

# The enum of operators.h that names the argument of each action; the
# others take a plain number.
ARGUMENT_ENUMS = {
    "set_addr_form": "AddrForm",
    "set_operand_size": "SizePrefix",
    "apply_unary": "UnaryOp",
    "apply_binary": "BinaryOp",
    "define_member": "MemberKind",
    "reserve_member_space": "SpaceKind",
}

START_SYMBOL = "statement_operands"

TABLES = ["yytranslate", "yypact", "yydefact", "yypgoto", "yydefgoto",
          "yytable", "yycheck", "yyr1", "yyr2"]
CONSTANTS = ["YYFINAL", "YYLAST", "YYNTOKENS", "YYNNTS", "YYNRULES",
             "YYNSTATES", "YYMAXUTOK", "YYPACT_NINF", "YYTABLE_NINF"]


def fail(message):
    sys.stderr.write("gen_tables.py: " + message + "\n")
    sys.exit(1)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def grammar_tokens(text):
    tokens = {}
    for name, number in re.findall(r"^%token\s+(\w+)\s+(\d+)", text, re.M):
        tokens[name] = int(number)
    if not tokens:
        fail("no %token declarations with numbers in the grammar")
    return tokens


def check_token_codes(tokens):
    header = read(TOKEN_HEADER)
    enum = re.search(r"enum Token\b[^{]*\{(.*?)\};", header, re.S)
    if not enum:
        fail("enum Token not found in " + TOKEN_HEADER)
    codes = {n: int(v) for n, v in re.findall(r"(\w+)\s*=\s*(-?\d+)", enum.group(1))}
    for name, number in sorted(tokens.items(), key=lambda t: t[1]):
        if codes.get(name) != number:
            fail("token %s is %d in the grammar but %s in enum Token"
                 % (name, number, codes.get(name)))


def expected_conflicts(text):
    sr = re.search(r"^%expect\s+(\d+)", text, re.M)
    rr = re.search(r"^%expect-rr\s+(\d+)", text, re.M)
    return (int(sr.group(1)) if sr else 0, int(rr.group(1)) if rr else 0)


def run_bison(bison, workdir):
    c_file = os.path.join(workdir, "grammar.c")
    xml_file = os.path.join(workdir, "grammar.xml")
    report = os.path.join(workdir, "grammar.output")
    # Conflicts are counted below against %expect / %expect-rr; "other"
    # only says that %expect-rr is meant for GLR parsers.
    cmd = [bison, "-Wall", "-Wno-other", "-Wno-conflicts-sr", "-Wno-conflicts-rr",
           "-Werror", "--report=state", "--report-file=" + report,
           "--xml=" + xml_file, "-o", c_file, GRAMMAR]
    try:
        result = subprocess.run(cmd, capture_output=True, text=True)
    except OSError as e:
        fail("cannot run %s (%s): install it with: apt-get install bison" % (bison, e.strerror))
    if result.returncode != 0:
        fail("bison failed:\n" + result.stderr)
    return read(c_file), ET.parse(xml_file).getroot(), read(report)


def count_conflicts(report):
    sr = rr = 0
    for line in report.splitlines():
        m = re.match(r"State \d+ conflicts?:(.*)", line)
        if not m:
            continue
        s = re.search(r"(\d+) shift/reduce", m.group(1))
        r = re.search(r"(\d+) reduce/reduce", m.group(1))
        sr += int(s.group(1)) if s else 0
        rr += int(r.group(1)) if r else 0
    return sr, rr


def c_table(c_text, name):
    m = re.search(r"static const \w+ " + name + r"\[\] =\s*\{(.*?)\};", c_text, re.S)
    if not m:
        fail("table %s not found in the bison output" % name)
    return [int(v) for v in re.findall(r"-?\d+", m.group(1))]


def c_constant(c_text, name):
    m = re.search(r"^#define " + name + r"\s+\(?(-?\d+)\)?", c_text, re.M)
    if not m:
        fail("constant %s not found in the bison output" % name)
    return int(m.group(1))


def xml_rules(xml_root):
    """Rule texts in table numbering: Bison's tables count rules from 1."""
    rules = {}
    for rule in xml_root.iter("rule"):
        number = int(rule.get("number")) + 1
        lhs = rule.find("lhs").text
        rhs = [s.text for s in rule.find("rhs") if s.tag == "symbol"]
        rules[number] = (lhs, rhs)
    return rules


def rule_text(rule):
    lhs, rhs = rule
    return "%s: %s" % (lhs, " ".join(rhs) if rhs else "%empty")


def operator_enums():
    """enum name -> {enumerator: value}, from operators.h."""
    header = read(OPERATOR_HEADER)
    enums = {}
    for name, body in re.findall(r"enum (\w+) : int8_t \{(.*?)\};", header, re.S):
        enums[name] = {k: int(v) for k, v in re.findall(r"(\w+) = (-?\d+),", body)}
    for name in ARGUMENT_ENUMS.values():
        if name not in enums:
            fail("enum %s not found in %s" % (name, OPERATOR_HEADER))
    return enums


def rule_actions(c_text, rules, rule_count):
    enums = operator_enums()
    actions = {}
    cases = re.findall(r"^  case (\d+): /\* (.*?) \*/\n(.*?)^    break;", c_text, re.M | re.S)
    for number, text, body in cases:
        number = int(number)
        if number not in rules or " ".join(text.split()) != rule_text(rules[number]):
            fail("rule %d: the action's rule is not the rule of the XML report" % number)
        code = "\n".join(l for l in body.splitlines() if not l.startswith("#line"))
        markers = re.findall(r"ACT\(\s*(\w+)\s*,\s*(-?\w+)\s*\)", code)
        if len(markers) != 1 or code.count("ACT") != 1:
            fail("rule %d: the action block must hold exactly one ACT(name, argument)"
                 % number)
        name, argument = markers[0]
        if name not in ACTION_ENUM:
            fail("rule %d: unknown semantic action %s" % (number, name))
        if name in ARGUMENT_ENUMS:
            values = enums[ARGUMENT_ENUMS[name]]
            if argument not in values:
                fail("rule %d: %s takes an enumerator of %s, not %s"
                     % (number, name, ARGUMENT_ENUMS[name], argument))
        else:
            if not re.fullmatch(r"-?\d+", argument):
                fail("rule %d: %s takes a number, not %s" % (number, name, argument))
            argument = int(argument)
            if not -128 <= argument <= 127:
                fail("rule %d: argument %d out of range" % (number, argument))
        if not 1 <= number < rule_count:
            fail("rule %d out of range" % number)
        actions[number] = (ACTION_ENUM[name], argument)
    return actions


def binary_levels(rules, actions):
    """BinaryOp enumerator -> (level, operator, nonterminal), level 1 the
    weakest, from the rules whose action is apply_binary."""
    nonterminals = {lhs for lhs, _ in rules.values()}
    operand_of = {}   # level nonterminal -> the next tighter one
    operators = {}    # enumerator -> (nonterminal, operator)
    for number, (action, argument) in sorted(actions.items()):
        if action != ACTION_ENUM["apply_binary"]:
            continue
        lhs, rhs = rules[number]
        if (len(rhs) != 3 or rhs[0] != lhs or rhs[1] in nonterminals
                or rhs[2] not in nonterminals):
            fail("rule %d: a binary operator's rule must read '%s: %s OPERATOR operand'"
                 % (number, lhs, lhs))
        if operand_of.setdefault(lhs, rhs[2]) != rhs[2]:
            fail("rule %d: the operators of %s take different operands" % (number, lhs))
        if argument in operators:
            fail("rule %d: %s is the action of two rules" % (number, argument))
        operators[argument] = (lhs, rhs[1])
    if not operators:
        fail("no rule applies a binary operator")
    for lhs, operand in operand_of.items():
        if (lhs, [operand]) not in rules.values():
            fail("%s has no rule '%s: %s', so it is no level of a cascade"
                 % (lhs, lhs, operand))
    weakest = [n for n in operand_of if n not in operand_of.values()]
    if len(weakest) != 1:
        fail("the binary levels do not form one cascade: %s start one" % ", ".join(sorted(weakest)))
    level_of = {}
    n = weakest[0]
    while n in operand_of:
        level_of[n] = len(level_of) + 1
        n = operand_of[n]
    if len(level_of) != len(operand_of):
        fail("the binary levels do not form one cascade")
    return {op: (level_of[lhs], text, lhs) for op, (lhs, text) in operators.items()}


def c_type(values):
    lo, hi = min(values), max(values)
    if -128 <= lo and hi <= 127:
        return "int8_t"
    if 0 <= lo and hi <= 255:
        return "uint8_t"
    if -32768 <= lo and hi <= 32767:
        return "int16_t"
    return "int32_t"


def format_table(name, values, comment):
    lines = ["// %s" % comment,
             "inline constexpr %s %s[%d] = {" % (c_type(values), name, len(values))]
    for i in range(0, len(values), 10):
        lines.append("    " + " ".join("%4d," % v for v in values[i:i + 10]))
    lines.append("};")
    return "\n".join(lines)


TABLE_COMMENTS = {
    "yytranslate": "Token code -> grammar symbol, for codes 0 to kMaxTokenCode.",
    "yypact": "State -> index into yytable of its look-ahead actions, or kPactNinf.",
    "yydefact": "State -> default reduction (0: error).",
    "yypgoto": "Nonterminal -> index base into yytable for its gotos.",
    "yydefgoto": "Nonterminal -> default goto state.",
    "yytable": "Positive: shift to that state; negative: reduce by that rule.",
    "yycheck": "Guards yytable: the symbol or state the entry belongs to.",
    "yyr1": "Rule -> symbol of its left-hand side.",
    "yyr2": "Rule -> length of its right-hand side.",
}


def generate(bison):
    grammar = read(GRAMMAR)
    tokens = grammar_tokens(grammar)
    check_token_codes(tokens)
    want_sr, want_rr = expected_conflicts(grammar)

    with tempfile.TemporaryDirectory() as workdir:
        c_text, xml_root, report = run_bison(bison, workdir)

    sr, rr = count_conflicts(report)
    if (sr, rr) != (want_sr, want_rr):
        fail("%d shift/reduce and %d reduce/reduce conflicts, expected %d and %d"
             % (sr, rr, want_sr, want_rr))

    tables = {name: c_table(c_text, name) for name in TABLES}
    consts = {name: c_constant(c_text, name) for name in CONSTANTS}
    rule_count = consts["YYNRULES"] + 1
    rules = xml_rules(xml_root)
    actions = rule_actions(c_text, rules, rule_count)
    levels = binary_levels(rules, actions)
    binary_ops = operator_enums()["BinaryOp"]
    for name in binary_ops:
        if name not in levels:
            fail("binary operator %s has no rule in the grammar" % name)

    if len(tables["yyr2"]) != rule_count or len(tables["yydefact"]) != consts["YYNSTATES"]:
        fail("table sizes do not match YYNRULES / YYNSTATES")
    for number in range(1, rule_count):
        if len(rules[number][1]) != tables["yyr2"][number]:
            fail("rule %d: the XML report and yyr2 disagree" % number)
    accept = [n for n, (lhs, _) in rules.items() if lhs == START_SYMBOL]
    if len(accept) != 1:
        fail("the start symbol must have exactly one rule")

    # The driver maps every code above the last token to the undefined
    # symbol itself, so the table stops there.
    max_token = max(tokens.values())
    undefined = tables["yytranslate"][max_token + 1]
    tables["yytranslate"] = tables["yytranslate"][:max_token + 1]

    out = []
    out.append("""\
// Generated by src/operand/gen_tables.py from src/operand/operand_grammar.y.
// Do not edit. Regenerate with `cmake --build build --target regen-tables`
// (or `python3 src/operand/gen_tables.py`); tests/tables_fresh.sh fails when
// this file no longer matches the grammar.
//
// The LALR(1) tables of the operand grammar in Bison's encoding, the
// semantic action of every rule, and the precedence level of every binary
// operator. Rules are numbered as in the tables: rule 0 is unused, rule 1 is
// Bison's own start rule. parser.cpp drives them; the direct reader takes
// the levels.
#pragma once

#include <cstdint>

#include "operand/operators.h"

namespace qz05::operand_tables {

enum SemanticAction : uint8_t {
    ActNone = 0,""")
    for _, enumerator in ACTIONS:
        out.append("    %s," % enumerator)
    out.append("};")
    out.append("")
    const_lines = [
        ("kFinalState", consts["YYFINAL"], "YYFINAL"),
        ("kLast", consts["YYLAST"], "YYLAST: last index of yytable and yycheck"),
        ("kNumTokens", consts["YYNTOKENS"], "YYNTOKENS: symbols below are terminals"),
        ("kNumNonterminals", consts["YYNNTS"], "YYNNTS"),
        ("kNumRules", rule_count, "YYNRULES + 1, rule 0 included"),
        ("kNumStates", consts["YYNSTATES"], "YYNSTATES"),
        ("kPactNinf", consts["YYPACT_NINF"], "YYPACT_NINF: the state has only its default"),
        ("kTableNinf", consts["YYTABLE_NINF"], "YYTABLE_NINF: an error entry"),
        ("kMaxTokenCode", max_token, "highest token code in yytranslate"),
        ("kUndefinedSymbol", undefined, "Bison's undefined token"),
        ("kAcceptRule", accept[0], START_SYMBOL + ": reducing it accepts"),
    ]
    decls = ["inline constexpr int %s = %d;" % (name, value) for name, value, _ in const_lines]
    width = max(len(d) for d in decls)
    for decl, (_, _, comment) in zip(decls, const_lines):
        out.append("%-*s  // %s" % (width, decl, comment))
    out.append("")
    for name in TABLES:
        out.append(format_table(name, tables[name], TABLE_COMMENTS[name]))
        out.append("")
    out.append("struct RuleAction {")
    out.append("    SemanticAction action;")
    out.append("    int8_t argument;")
    out.append("};")
    out.append("")
    out.append("// Rule -> its semantic action and argument.")
    out.append("inline constexpr RuleAction rule_action[%d] = {" % rule_count)
    width = max(len(e) for _, e in ACTIONS)
    for number in range(rule_count):
        action, argument = actions.get(number, ("ActNone", 0))
        entry = "{%s, %s}," % (action, argument)
        text = rule_text(rules[number]) if number else "(unused)"
        out.append("    %-*s  // %2d %s" % (width + 7, entry, number, text))
    out.append("};")
    out.append("")
    out.append("// The levels of the binary operators, from the grammar's cascade of")
    out.append("// expression rules: 1 binds weakest, kBinaryLevels tightest, and every")
    out.append("// level is left-associative.")
    out.append("inline constexpr int kBinaryLevels = %d;" % max(l for l, _, _ in levels.values()))
    out.append("")
    out.append("// BinaryOp -> its level.")
    count = max(binary_ops.values()) + 1
    by_code = {v: k for k, v in binary_ops.items()}
    if sorted(by_code) != list(range(count)):
        fail("the BinaryOp codes are not 0 to %d" % (count - 1))
    out.append("inline constexpr int8_t binary_level[%d] = {" % count)
    width = max(len(str(levels[n][0])) for n in binary_ops) + 1
    for code in range(count):
        name = by_code[code]
        level, text, lhs = levels[name]
        out.append("    %-*s  // %2d %s %s (%s)" % (width, "%d," % level, code, name, text, lhs))
    out.append("};")
    out.append("")
    out.append("}  // namespace qz05::operand_tables")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bison", default=os.environ.get("BISON", "bison"))
    parser.add_argument("-o", "--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    text = generate(args.bison)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
