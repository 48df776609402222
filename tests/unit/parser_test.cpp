// Operand parser: what a parse leaves (expression stack, addr_form,
// operand_size) for every start token, operator precedence, the errors and
// their order (an action's error before a later bad token, a bad token read
// right after a shift before any reduction), the 50-state limit, struct
// definitions across lines, and that a parse never reads into the next line.
// Each case runs the real lexer, expression stack, symbol table,
// structures and source reader on an in-memory file whose first line is the
// operand field; an error is checked by the code reported and the line it
// came on.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "core/token.h"
#include "listing/listing.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/parser.h"
#include "operand/structures.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "line_dropping_reporter.h"
#include "operand_rig.h"
#include "test_support.h"

namespace qz05 {
namespace {

constexpr int kUnchanged = 77;  // preset form and size, to see what a parse keeps

// One entry as the handlers see it: N(v) a Number, S(text) a String, U an
// Undefined value.
struct Entry {
    ExprKind kind;
    int32_t value;
    std::string text;
    bool operator==(const Entry& o) const {
        return kind == o.kind && (kind == ExprString ? text == o.text : value == o.value);
    }
};
Entry N(int32_t v) { return {ExprNumber, v, ""}; }
Entry S(const char* t) { return {ExprString, 0, t}; }
const Entry U{ExprUndefined, 0, ""};

void PrintTo(const Entry& e, std::ostream* os) {
    if (e.kind == ExprNumber) *os << "N(" << e.value << ")";
    else if (e.kind == ExprString) *os << "S(\"" << e.text << "\")";
    else *os << "U";
}

using test::LineDroppingReporter;

using test::Rig;

// The stack as the handlers see it.
std::vector<Entry> stack_of(Rig& rig) {
    std::vector<Entry> v;
    for (int i = 0; i <= rig.expr.top(); ++i) {
        const ExprEntry& e = rig.expr.entry(i);
        v.push_back({e.kind, e.value, e.text});
    }
    return v;
}

struct Parse : Rig {
    int result = -1;

    // Parses `source`'s first line as an operand field with start token
    // `start`; the rest of `source` is what follows in the file. The field
    // gets a blank in front, as after a mnemonic: a name in the first
    // column is a label and a "*" there starts a comment.
    Parse(int start, const std::string& source) : Rig(" " + source) {
        st.addr_form = kUnchanged;
        st.operand_size = kUnchanged;
        result = parse(start);
    }
};

// ---------------------------------------------------------------- accepted fields

struct FieldCase {
    int start;
    const char* text;
    std::vector<Entry> stack;
    int addr_form;
    int operand_size;
};

TEST(Parser, WhatEachOperandFieldLeaves) {
    const FieldCase cases[] = {
        {TokExpression, "5", {N(5)}, 0, kUnchanged},
        {TokExpression, "later", {U}, 0, kUnchanged},  // a forward reference in pass 1
        {TokAddress, "$40", {N(0x40)}, 0, 0},
        {TokAddress, "<$40", {N(0x40)}, 0, -1},
        {TokAddress, "<<$40", {N(0x40)}, 0, -2},
        {TokAddress, ">$40", {N(0x40)}, 0, 1},
        {TokAddress, ">>$40", {N(0x40)}, 0, 2},
        {TokAddress, ",x", {}, 1, kUnchanged},
        {TokAddress, "3,x", {N(3)}, 2, 0},
        {TokAddress, ">>3,x", {N(3)}, 2, 2},
        {TokImmOrAddr, "#7", {N(7)}, -1, kUnchanged},
        {TokImmOrAddr, "<9", {N(9)}, 0, -1},
        {TokImmOrAddr, ",x", {}, 1, kUnchanged},
        {TokImmOrAddr, "<<2,x", {N(2)}, 2, -2},
        {TokOptExpr, "", {}, 0, kUnchanged},
        {TokOptExpr, "4", {N(4)}, 1, kUnchanged},
        {TokCmap, "", {}, 0, kUnchanged},
        {TokCmap, "65", {N(65)}, 1, kUnchanged},
        {TokCmap, "65,'ab',2", {N(65), S("ab"), N(2)}, 2, kUnchanged},
        {TokBytelist, "1", {N(1)}, kUnchanged, kUnchanged},
        {TokBytelist, "'ab'", {S("ab")}, kUnchanged, kUnchanged},
        {TokBytelist, "'ab',1,'c'", {S("ab"), N(1), S("c")}, kUnchanged, kUnchanged},
        // A string followed by an operator is a number: 0x6162 + 1.
        {TokBytelist, "'ab'+1,'c'*2", {N(0x6163), N(0xC6)}, kUnchanged, kUnchanged},
        {TokBytelist, "('a')", {N(0x61)}, kUnchanged, kUnchanged},
        {TokWordlist, "'ab',3", {N(0x6162), N(3)}, kUnchanged, kUnchanged},
        {TokText, "\"a;b\"", {S("a;b")}, kUnchanged, kUnchanged},
        {TokBlank, "", {}, kUnchanged, kUnchanged},
        {TokBlank, "   ; a comment", {}, kUnchanged, kUnchanged},
        {TokBitset, "#3,$10", {N(3), N(16)}, kUnchanged, kUnchanged},
        {TokBitset, "3,$10", {N(3), N(16)}, kUnchanged, kUnchanged},
        {TokBittest, "#1,2,3", {N(1), N(2), N(3)}, kUnchanged, kUnchanged},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string("start ") + std::to_string(c.start) + " \"" + c.text + "\"");
        Parse p(c.start, std::string(c.text) + "\nnext\n");
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(stack_of(p), c.stack);
        EXPECT_EQ(p.st.addr_form, c.addr_form);
        EXPECT_EQ(p.st.operand_size, c.operand_size);
        EXPECT_EQ(p.codes(), std::vector<int>{});
        // The parse took its look-ahead from this line only.
        EXPECT_EQ(p.reader.current_line(), 1);
        EXPECT_EQ(p.next_statement_token(), TokIdentifier);
        EXPECT_STREQ(p.lexer.token_text(), "next");
    }
}

TEST(Parser, PrecedenceAndAssociativity) {
    const struct {
        const char* text;
        int32_t value;
        // clang-format off
    } cases[] = {
        {"1+2*3", 7},
        {"10-3-2", 5},         // left-associative
        {"100/10/5", 2},
        {"1<<2+1", 8},         // shift binds weaker than +
        {"1|2^3&1", 3},        // & before ^ before |
        {"2=2&&3>2||0", 1},
        {"1<2=1", 1},          // relational before equality
        {"7%4*2", 6},
        {"-(2+3)", -5},
        {"~!0", -2},           // ! and ~ nest
        {"!~-1", 1},           // and may precede a unary minus
        {"+3-1", 2},
        {"hi $1234+1", 0x12},  // hi takes the whole expression
        {"lo $1234", 0x34},
        {"(hi $1234)+1", 0x13},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parse p(TokExpression, std::string(c.text) + "\n");
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(stack_of(p), std::vector<Entry>{N(c.value)});
    }
}

TEST(Parser, LocationCounterOperand) {
    for (const char* text : {"*+1", "$+1"}) {
        Rig r(std::string(" ") + text + "\n");
        r.st.location = 0x1234;
        EXPECT_EQ(r.parse(TokExpression), 0) << text;
        EXPECT_EQ(stack_of(r), std::vector<Entry>{N(0x1235)}) << text;
        EXPECT_EQ(r.codes(), std::vector<int>{}) << text;
    }
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
    int start;
    const char* text;
    int code;
};

TEST(Parser, ErrorsAndTheirOrder) {
    // clang-format off
    const ErrorCase cases[] = {
        {TokExpression, "", ErrSyntax},     // a required operand is missing
        {TokExpression, "1 2", ErrSyntax},  // something after the field
        {TokExpression, "10h", ErrSyntax},
        {TokExpression, "hi lo 1", ErrSyntax},
        {TokExpression, "--1", ErrSyntax},
        {TokExpression, "-~1", ErrSyntax},
        {TokExpression, "db", ErrSyntax},   // a struct keyword outside a structure
        {TokBlank, "1", ErrSyntax},
        {TokText, "1", ErrSyntax},
        {TokAddress, "x", ErrSyntax},
        {TokAddress, "#1", ErrSyntax},
        {TokBitset, "1", ErrSyntax},
        {TokExpression, "[", ErrInvalidFormat},
        {TokExpression, "1+'abc", ErrInvalidFormat},  // no closing quote
        {TokExpression, "12x", ErrInvalidFormat},
        {TokExpression, "1/0", ErrDivisionByZero},
        {TokExpression, "(1/0)", ErrDivisionByZero},
        // The action runs as soon as its rule is reduced, before a later
        // token turns out to be wrong.
        {TokExpression, "1/0)", ErrDivisionByZero},
        {TokExpression, "1/0+[", ErrDivisionByZero},
        // A number as the look-ahead is pushed before the division is
        // reduced, so the division takes 0 and 2 and only the syntax is
        // wrong.
        {TokExpression, "1/0 2", ErrSyntax},
        // The token after a shift is read and examined before any reduction:
        // the illegal token comes before the division is reduced.
        {TokExpression, "1/0[", ErrInvalidFormat},
        {TokWordlist, "'abc'", ErrRange},
        {TokBytelist, "1,'abc'+1", ErrRange},
    };
    // clang-format on
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string("start ") + std::to_string(c.start) + " \"" + c.text + "\"");
        Parse p(c.start, std::string(c.text) + "\nnext\n");
        EXPECT_EQ(p.result, 1);
        // One report, made on the line of the field.
        EXPECT_EQ(p.codes(), std::vector<int>{c.code});
        EXPECT_EQ(p.reporter.lines, std::vector<int>{1});
        // The rest of the line is dropped and the next line is untouched.
        EXPECT_EQ(p.reader.current_line(), 1);
        EXPECT_EQ(p.next_statement_token(), TokIdentifier);
        EXPECT_STREQ(p.lexer.token_text(), "next");
    }
}

TEST(Parser, FiftyStackedStatesAtMost) {
    // The start token, 47 "(" and the number stack 49 states; with 48 "("
    // the first ")" finds 50 stacked and cannot be shifted.
    auto nested = [](int n) { return std::string(size_t(n), '(') + "7" + std::string(size_t(n), ')'); };

    Parse ok(TokExpression, nested(47) + "\n");
    EXPECT_EQ(ok.result, 0);
    EXPECT_EQ(stack_of(ok), std::vector<Entry>{N(7)});

    Parse over(TokExpression, nested(48) + "\n");
    EXPECT_EQ(over.result, 1);
    EXPECT_EQ(over.codes(), std::vector<int>{ErrStackOverflow});
    EXPECT_EQ(over.reporter.lines, std::vector<int>{1});
}

TEST(Parser, ExpressionStackOverflowEndsTheParseOnItsLine) {
    // 101 values: the stack reports the overflow itself, once, and the parse
    // stops without reading the next line.
    std::string items = "1";
    for (int i = 1; i < 101; ++i) items += ",1";
    Parse p(TokBytelist, items + "\nnext\n");
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.codes(), std::vector<int>{ErrStackOverflow});
    EXPECT_EQ(p.reporter.lines, std::vector<int>{1});
    EXPECT_EQ(p.reader.current_line(), 1);
    EXPECT_EQ(p.next_statement_token(), TokIdentifier);
    EXPECT_STREQ(p.lexer.token_text(), "next");
}

// ---------------------------------------------------------------- structures

int32_t value_of(Rig& r, const char* name) {
    Symbol* s = r.symbols.find(name);
    EXPECT_NE(s, nullptr) << name;
    return s ? s->value : -99999;
}

TEST(Parser, StructDefinitionSpansLines) {
    // The head line's operand field, then the body, the closing line and
    // one more statement.
    Parse p(TokStruct,
            "rec\n"
            " db a\n"
            "\n"
            " dw b ; comment\n"
            " ds c,3\n"
            " align\n"
            " ds 2\n"
            " dd d\n"
            " label e\n"
            " end struct\n"
            "next\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.codes(), std::vector<int>{});
    EXPECT_FALSE(p.lexer.struct_mode());
    EXPECT_EQ(value_of(p, "a"), 0);
    EXPECT_EQ(value_of(p, "b"), 1);
    EXPECT_EQ(value_of(p, "c"), 3);
    EXPECT_EQ(value_of(p, "d"), 8);  // 6, aligned to even, plus 2
    EXPECT_EQ(value_of(p, "e"), 12);
    EXPECT_EQ(p.structures.offset(), 12);
    EXPECT_EQ(p.structures.name(), "rec");
    EXPECT_EQ(stack_of(p), std::vector<Entry>{});
    EXPECT_EQ(p.reader.current_line(), 10);
    EXPECT_EQ(p.next_statement_token(), TokIdentifier);
    EXPECT_STREQ(p.lexer.token_text(), "next");
}

TEST(Parser, StructStartOffset) {
    Parse p(TokStruct, "rec,4\n db a\n end struct\n");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(value_of(p, "a"), 4);
    EXPECT_EQ(p.structures.offset(), 5);
}

TEST(Parser, StructErrorsKeepTheMembersBefore) {
    // The member defined before the bad line stays defined.
    Parse bad(TokStruct, "rec\n db a\n dw 1\n db b\n end struct\n");
    EXPECT_EQ(bad.result, 1);
    EXPECT_EQ(bad.codes(), std::vector<int>{ErrSyntax});
    EXPECT_EQ(bad.reporter.lines, std::vector<int>{3});
    EXPECT_EQ(value_of(bad, "a"), 0);
    EXPECT_EQ(bad.symbols.find("b"), nullptr);

    Parse size(TokStruct, "rec\n db a\n ds 0\n end struct\n");
    EXPECT_EQ(size.result, 1);
    EXPECT_EQ(size.codes(), std::vector<int>{ErrRange});
    EXPECT_EQ(size.reporter.lines, std::vector<int>{3});

    // The input ends inside the definition: <eof> is no terminal of the
    // grammar.
    Parse eof(TokStruct, "rec\n db a\n");
    EXPECT_EQ(eof.result, 1);
    // The report comes when no source is open any more.
    EXPECT_EQ(eof.codes(), std::vector<int>{ErrSyntax});
    EXPECT_EQ(eof.reporter.lines, std::vector<int>{0});
    EXPECT_TRUE(eof.reader.empty());
}

}  // namespace
}  // namespace qz05
