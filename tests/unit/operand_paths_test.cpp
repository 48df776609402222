// The direct reader and the tables give one result: every operand field
// of the test sources and the examples, and many generated ones, is read
// by the direct reader on its own (the tables reading only what it does
// not take, which it must leave untouched) and by the tables alone, for
// every start token and in both passes, and everything a parse leaves is
// compared: its result, the expression stack (kind, value and text of
// every entry), addr_form and operand_size, the codes reported and the
// lines they came on, the symbols (a first use enters a name), the last
// token (it decides what "%" means next), the text, key and length of the
// last name, struct mode, and the tokens that follow (where the scan
// stands); with and without -i, and in the operand of a conditional (where
// an unknown name reads as 0 and is not entered).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/token.h"
#include "operand/operand_tables.h"
#include "operand_rig.h"

namespace qz05 {
namespace {

using test::Rig;

// The start tokens, from the token list: the syntax classes run from
// <struct> to <bittest>.
std::vector<int> start_tokens() {
    std::vector<int> tokens;
    for (int t = TokStruct; t <= TokBittest; ++t) tokens.push_back(t);
    return tokens;
}

// Every token that the tables shift in their first state, in code order:
// the tokens an operand field can start with.
std::vector<int> first_shifts_of_the_tables() {
    namespace t = operand_tables;
    std::vector<int> tokens;
    for (int token = 0; token <= t::kMaxTokenCode; ++token) {
        const int symbol = t::yytranslate[token];
        const int i = t::yypact[0] + symbol;
        if (t::yypact[0] != t::kPactNinf && i >= 0 && i <= t::kLast && t::yycheck[i] == symbol && t::yytable[i] > 0)
            tokens.push_back(token);
    }
    return tokens;
}

TEST(OperandPaths, TheStartTokensAreTheFirstShiftsOfTheTables) {
    EXPECT_EQ(start_tokens(), first_shifts_of_the_tables());
}

// How one parse is read: by the tables alone, or by the direct reader on
// its own, with the tables reading what it does not take.
enum class Reading { TablesAlone, DirectReader };

struct Outcome {
    int result = 0;
    std::string stack;
    int addr_form = 0;
    int operand_size = 0;
    std::vector<int> codes;
    std::vector<int> lines;
    std::string symbols;
    int last_token = 0;
    std::string token_text;
    uint64_t token_key = 0;
    int token_length = 0;
    bool column1 = false;
    bool struct_mode = false;
    std::string after;
    bool taken_directly = false;  // not compared: which reader read it

    bool operator==(const Outcome& o) const {
        return result == o.result && stack == o.stack && addr_form == o.addr_form && operand_size == o.operand_size &&
               codes == o.codes && lines == o.lines && symbols == o.symbols && last_token == o.last_token &&
               token_text == o.token_text && token_key == o.token_key && token_length == o.token_length &&
               column1 == o.column1 && struct_mode == o.struct_mode && after == o.after;
    }
};

std::string describe(const Outcome& o) {
    std::ostringstream s;
    s << "result " << o.result << ", stack [" << o.stack << "], form " << o.addr_form << ", size " << o.operand_size
      << ", codes";
    for (size_t i = 0; i < o.codes.size(); ++i) s << ' ' << o.codes[i] << '@' << o.lines[i];
    s << ", last token " << o.last_token << " after '" << o.token_text << "' (key " << o.token_key << ", length "
      << o.token_length << (o.column1 ? ", column 1)" : ")") << (o.struct_mode ? ", struct mode" : "") << ", symbols {"
      << o.symbols << "}, then [" << o.after << "]" << (o.taken_directly ? " (taken by the direct reader)" : "");
    return s.str();
}

// What the parse has left so far in the modules, but for the tokens that
// follow.
Outcome state_of(Rig& rig) {
    Outcome o;
    for (int i = 0; i <= rig.expr.top(); ++i) {
        const ExprEntry& e = rig.expr.entry(i);
        o.stack += std::to_string(int(e.kind)) + ":" + std::to_string(e.value) + ":" + e.text + ";";
    }
    o.addr_form = rig.st.addr_form;
    o.operand_size = rig.st.operand_size;
    o.codes = rig.reporter.codes;
    o.lines = rig.reporter.lines;
    for (const Symbol* s : rig.symbols.in_order())
        o.symbols += s->name + "=" + std::to_string(int(s->type)) + ":" + std::to_string(s->value) + " ";
    o.last_token = rig.lexer.last_token();
    o.token_text = rig.lexer.token_text();
    o.token_key = rig.lexer.token_key();
    o.token_length = rig.lexer.token_length();
    o.column1 = rig.lexer.ident_at_column1();
    o.struct_mode = rig.lexer.struct_mode();
    return o;
}

// One parse of `field` (after a mnemonic and a blank, read as the
// statement loop reads them) with start token `start`, followed by one
// more line.
Outcome parse_once(int start, const std::string& field, int16_t pass, Reading reading, bool ignore_case,
                   bool in_condition) {
    Rig rig(" op " + field + "\nnext 1,x\n");
    rig.opt.ignore_case = ignore_case;
    rig.stmt.cond_control = in_condition;
    rig.st.pass = pass;
    rig.symbols.begin_pass(pass);
    rig.st.location = 0x1234;
    rig.st.addr_form = 77;
    rig.st.operand_size = 77;
    rig.symbols.define("one", 1, SymFixed, 0);
    rig.symbols.define("big", 0x12345, SymFixed, 0);
    rig.symbols.define("neg", -5, SymFixed, 0);
    rig.symbols.define("var", 300, SymVariable, 0);
    rig.symbols.define("mac", 0, SymMacro, 0);
    rig.symbols.define("x1", 11, SymFixed, 0);
    rig.symbols.define(std::string(30, 'n').c_str(), 30, SymFixed, 0);
    rig.symbols.define(std::string(31, 'n').c_str(), 31, SymFixed, 0);
    rig.parser.set_field_reader(FieldReader::TablesOnly);
    EXPECT_EQ(rig.next_statement_token(), TokIdentifier);

    bool taken = false;
    if (reading == Reading::DirectReader) {
        // As the parser hands the field over.
        if (start == TokStruct) rig.lexer.set_struct_mode(true);
        rig.lexer.take_start_token(start);
        const Outcome before = state_of(rig);
        const char* const rest = rig.lexer.rest_of_line();
        const LineEndState line_end = rig.lexer.line_end_state();
        taken = rig.direct.read_field(start);
        if (!taken) {
            EXPECT_TRUE(state_of(rig) == before && rig.lexer.rest_of_line() == rest &&
                        rig.lexer.line_end_state() == line_end)
                << "the direct reader refused \"" << field << "\" (start token " << start
                << ") but changed something:\n  before: " << describe(before)
                << "\n  after:  " << describe(state_of(rig));
        }
    }
    const int result = taken ? 0 : rig.parse(start);
    Outcome o = state_of(rig);
    o.result = result;
    o.taken_directly = taken;
    rig.lexer.set_struct_mode(false);
    for (int i = 0; i < 64; ++i) {
        const int tok = rig.lexer.next_token(LexMode::Statement);
        o.after += std::to_string(tok);
        if (tok == TokIdentifier) o.after += std::string("'") + rig.lexer.token_text() + "'";
        o.after += ' ';
        if (tok == TokEof) break;
    }
    return o;
}

// Compares both readings on every field for every start token and pass;
// reports the first few differences and how many there were. Returns how
// many parses the direct reader took.
int expect_same(const std::vector<std::string>& fields) {
    int differences = 0;
    int taken = 0;
    for (const std::string& field : fields) {
        for (int start : start_tokens()) {
            for (int16_t pass = 0; pass < 2; ++pass) {
                for (int variant = 0; variant < 3; ++variant) {
                    const bool ignore_case = variant == 1;
                    const bool in_condition = variant == 2;
                    const Outcome direct = parse_once(start, field, pass, Reading::DirectReader, ignore_case,
                                                      in_condition);
                    const Outcome tables = parse_once(start, field, pass, Reading::TablesAlone, ignore_case,
                                                      in_condition);
                    taken += direct.taken_directly;
                    if (direct == tables) continue;
                    if (++differences <= 10) {
                        ADD_FAILURE() << "field \"" << field << "\", start token " << start << ", pass " << pass + 1
                                      << (ignore_case ? ", -i" : "") << (in_condition ? ", in a condition" : "")
                                      << "\n  direct reader: " << describe(direct)
                                      << "\n  tables alone:  " << describe(tables);
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences, 0) << "of " << fields.size() << " fields";
    return taken;
}

// The operand field of a source line: what follows the label (a word in
// the first column) and the mnemonic.
std::string field_of(const std::string& line) {
    size_t i = 0;
    auto blank = [&](size_t k) { return k < line.size() && (line[k] == ' ' || line[k] == '\t'); };
    auto word = [&](size_t k) { return k < line.size() && !blank(k); };
    while (word(i)) ++i;  // the label, if any
    while (blank(i)) ++i;
    while (word(i)) ++i;  // the mnemonic
    return line.substr(std::min(i, line.size()));
}

TEST(OperandPaths, EveryFieldOfTheTestSourcesAndExamples) {
    std::set<std::string> unique;
    namespace fs = std::filesystem;
    for (const char* folder : {"tests/asm", "examples"}) {
        const fs::path root = fs::path(QZ05_SOURCE_DIR) / folder;
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".a05" && ext != ".inc" && ext != ".asm" && ext != ".s") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                unique.insert(field_of(line));
            }
        }
    }
    const std::vector<std::string> fields(unique.begin(), unique.end());
    ASSERT_GT(fields.size(), 500u);
    EXPECT_GT(expect_same(fields), 0) << "the direct reader took none";
}

// Random operand fields built from the pieces of the common shapes and of
// every other: numbers in every notation and at the edges of their range,
// names known, unknown and macro, strings good and bad, every operator,
// blanks, comments and characters the lexer refuses.
std::vector<std::string> generated_fields(unsigned seed, int count) {
    // clang-format off
    const std::vector<std::string> values = {
        "0",      "1",        "7",     "255",   "256",       "65535",      "65536",    "2147483647", "4294967295",
        "99999999999", "$1F",  "$",     "$ffff", "$10000",    "%1010",      "%",        "@17",        "@",
        "0x1F",   "0x",       "0b101", "0b",    "16#FF",     "2#11",       "37#1",     "1#0",        "'A'",
        "'AB'",   "'ABC'",    "'ABCD'", "''",   "'\\n'",     "\"x\"",      "'open",    "\"open",     "one",
        "big",    "neg",      "var",   "mac",   "later",     "other",      "*",        "x",          "X",
        "db",     "end",      "label", "hi",    "lo",        "10x",        "0x1F0x2",  "a.b?_9",
        "$1fG",   "12ab",     "007",   "$0",    "x1",        "DB",         "Hi",
        std::string(30, 'n'), std::string(31, 'n'), std::string(32, 'n'),
    };
    // clang-format on
    // clang-format off
    const std::vector<std::string> operators = {
        "+", "-", "*", "/", "%", ",", "#", "<", "<<", ">", ">>", "(", ")", "!", "~", "&", "&&", "|", "||",
        "^", "=", "!=", "<=", ">=", ":", ";", ";c", "`", "\\", ",x", ",X", ", x", "{", "@",
    };
    // clang-format on
    const std::vector<std::string> prefixes = {"", "", "", "#", "<", "<<", ">", ">>", "-", "+", "hi ", "lo ", "# -"};
    const std::vector<std::string> joins = {"+", "-", "+", "-", ",", ",", "*", "/", "<<", "&", " + ", " - ", "+-"};
    const std::vector<std::string> blanks = {"", "", "", " ", "\t", "  "};

    std::mt19937 random(seed);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<std::string> fields;
    for (int n = 0; n < count; ++n) {
        std::string f;
        switch (random() % 4) {
        case 0:
        case 1: {
            // A common shape, sometimes with a piece that is not.
            f = pick(prefixes) + pick(values);
            const int terms = int(random() % 4);
            for (int t = 0; t < terms; ++t) f += pick(blanks) + pick(joins) + pick(blanks) + pick(values);
            if (random() % 4 == 0)
                f += pick(random() % 2 ? std::vector<std::string>{",x", ",X", ", x", ",y"} : operators);
            break;
        }
        case 2: {
            // Anything.
            const int pieces = int(random() % 8);
            for (int p = 0; p < pieces; ++p) f += pick(blanks) + pick(random() % 2 ? values : operators);
            break;
        }
        default: {
            // Lists and bit operands.
            const int items = 1 + int(random() % 5);
            for (int i = 0; i < items; ++i) f += (i ? "," + pick(blanks) : "") + pick(prefixes) + pick(values);
            break;
        }
        }
        if (random() % 8 == 0) f += pick(blanks) + "; comment";
        fields.push_back(f);
    }
    // Fields longer than a line holds, cut inside a term and inside a list.
    fields.push_back(std::string(260, '1'));
    std::string list;
    while (list.size() < 300) list += "one+1,";
    fields.push_back(list);
    std::string sum = "1";
    while (sum.size() < 300) sum += "+one";
    fields.push_back(sum);
    return fields;
}

// The shapes read straight from the text, at their edges: Strings with a
// ';' or the other quote inside, unclosed or followed by an operator,
// signs and blanks between terms, lists, bit operands, names the scan
// cuts or enters (one used twice, more than the direct reader enters at
// once), hi and lo, the size prefixes and the operators they look like,
// and binary and octal numbers.
TEST(OperandPaths, FieldsAtTheEdgesOfTheDirectShapes) {
    // clang-format off
    std::vector<std::string> fields = {
        "'a;b',1",          "\"x\" ,2 ; c",     "\"it's\",0",          "'open,1",         "'A'+1",
        "1,'A'-1",          "'',''",             "\"\\\"\",1",          "one+-neg , x",    "- one ,x",
        "+ 5",              "$ff-one+big",       "5,one,later",         "#3,one",          "# 3 , one , 7",
        "1 , 2 , 3",        "1,,2",              "1,",                  ",x ; c",          ", X",
        "one,x1",           "one,xx",            "one , x , x",         "neg-mac",         "mac+1",
        "later+1",          "1+later",           "4294967295+1",        "0-2147483648",    "9 ;",
        "$1F\t;\tc",        "one\t",             "1-",                  "1+ +2",           "one+'A'",
        "later,later+1",    "later+other,x",    "1,later,other",       "a,b,c,d,e,f,g,h,i,j", "-later",
        "hi big",           "lo big+1",         "hi -neg",             "HI big",          "hi later",
        "hi 'AB'",          "1,hi,2",           "hi+1",                "hix",             "lo\tbig , x",
        "-hi big",          "- lo 300",         "+hi big",             "1+hi big",        "hi lo big",
        ">one",             ">>one,x",          "<one",                "<< one , x",      "<=one",
        ">=one",            "<<=one",           "> ,x",                ">hi big",         "#>one",
        "%101",             "%",                "%12",                 "@17",             "@8",
        "%1x",              "@ 7",              "1+%11-@7",            "#%1010",          "one%2",
        "'\\x41\\x42'",     "'\\101'+1",        "-'A'+'B'",            "'a' ,x",          "\"text\" ; c",
        "'\xC3\xA9'",       "'\xE9'",           "'AB',\"AB\"+1",        "'A''B'",          "'ABC',1",
        "\"a\" \"b\"",        "'x'%2",            "hi 'AB',lo 'AB'",     "'x',",            "'\\'",
    };
    // clang-format on
    fields.push_back("'" + std::string(16, 'q') + "'");
    fields.push_back("'" + std::string(17, 'q') + "'+0");
    std::string many;
    for (int i = 0; i < 20; ++i) many += (i ? "," : "") + std::to_string(i);
    fields.push_back(many);
    fields.push_back(std::string(31, 'n') + "+1");
    fields.push_back(std::string(32, 'n') + ",x");
    EXPECT_GT(expect_same(fields), 0) << "the direct reader took none";
}

// Fields with the other operators, which the direct reader reads in full:
// every level of precedence and its mixes, parentheses (also around hi
// and lo, and nested up to the depth it takes and past it), "!" and "~",
// shifts at and past 32, Undefined operands, Strings as operands, in lists
// and bit operands and before ",x", "*", "/" and "%" among them, and what
// it leaves to the tables (a division by zero, unbalanced parentheses,
// operators cut short).
const std::vector<std::string>& operator_fields() {
    // clang-format off
    static const std::vector<std::string> fields = {
        "(1)",           "((one))",        "(one+1)&$FF",    "#(one+4)&$FF",   "one>big",        "one<big",
        "neg<one",       "neg>=neg",       "1<=2",           "one=1",          "one!=1",         "1!=",
        "!one",          "!!one",          "~neg",           "~~1",            "!~0",            "-(one)",
        "+(big)",        "-(-neg)",        "- (neg)",        "1|2^3&4",        "1||0&&1",        "0&&later",
        "later|1",       "later&0",        "(later)",        "hi (big)",       "(hi big)",       "lo(big+1)",
        "hi(big)&$F",    "(lo big)+1",     "1<<31",          "1<<32",          "neg>>40",        "neg>>1",
        "big>>4<<4",     "1<<3+1",         "1+1<<3",         "(1<2)+(2<1)",    "one=1=1",        "1<2<3",
        "((((((((1))))))))",               "(((((((((1)))))))))",              "!!!!!!!!1",      "!!!!!!!!!1",
        "1|1|1|1|1|1|1|1|1|1|1|1",         "1+(2+(3+(4+(5+(6+(7+(8+9)))))))", "1|2^3&4=5<6<<7+8",
        "'A'&$7F",       "'A'|1,2",        "1,(2)",          "(1),2",          "5,(one)",        "#(1),one,2",
        "one&1,x",       "(one),x",        "<(one)",         ">one&1",         "<<(0),x",        "1&&",
        "(1",            "1)",             "()",             "(,x)",           "1 & 2",          "1 &  2",
        "1 < 2",         "1 <= 2",         "1 << 2",         "1<< 2",          "1&2;c",          "(1)\t;c",
        "x&1",           "(x)",            "one&*",          "*&1",            "1*2&3",          "1&2*3",
        "1&2/1",         "1%2&3",          "1&%101",         "(%101)",         "1&@7",           "1&$",
        "$&1",           "one&mac",        "mac&1",          "later&&1",       "(later+1)&$FF",  "1&later&other",
        "later<other",   "1<<=2",          "1=<2",           "1==2",           "1&&&2",          "1|||2",
        "!=1",           "~",              "(hi)",           "hi(1)|hi(2)",    "(1)(2)",         "1 (2)",
        "'AB'>>8",       "('A')",          "\"x\"=120",      "-'A'&$FF",       "(db)",           "1&db",
        "neg>>31",       "neg<<1>>1",      "4294967295>1",   "0-1<0",          "(0-1)>>32",      "1<<65535",
    };
    // clang-format on
    return fields;
}

TEST(OperandPaths, FieldsWithTheOtherOperators) {
    EXPECT_GT(expect_same(operator_fields()), 0) << "the direct reader took none";
}

// `count` items `item` joined by ",", then `last` when it is not empty.
std::string list_of(int count, const std::string& item, const std::string& last = "") {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + item;
    if (!last.empty()) list += (count ? "," : "") + last;
    return list;
}

// The location ("*" and "$"), "*", "/" and "%" next to it and among the
// other operators, a "%" after "*" (the remainder after the location, a
// binary number after the product),
// divisions by zero, and lists at the size of the stack, where what an
// item holds while it is read decides whether the tables report a full
// stack.
TEST(OperandPaths, FieldsWithTheLocationAndLongLists) {
    // clang-format off
    std::vector<std::string> fields = {
        "*",           "$",          "*+1",         "*-one",       "-*",          "hi *",       "lo $+1",
        "*,x",         "#*",         ">*",          "*,$,*+1",     "**",          "***",        "**2",
        "2**",         "* *",        "*%101",       "* %1",        "*%",          "(*)%16",     "$%16",
        "1*%101",      "one%%1",     "231*256+ 88", "one*4,one",   "-7/2",        "-7%2",       "7%-2",
        "7 % - 2",     "1/0",        "1%0",         "one/(1-1)",   "later/0",     "0/later",    "later%0",
        "0-2147483648/-1",           "(0-2147483648)%-1",          "1+2*3-4/2%3", "1<<2*3",     "(1|2)*3",
        "'A'*2",       "'AB'/256",   "#'A'%32",     "*/2,x",       "1/one,x",     "*&$FF00",    "* = $1234",
        "*%256",       "#*%256",     "*%256,*%7",   "**%101",      "***%11",     "-*%16",      "hi *%256",
        "lo(*%256)",   "*%%11",      "* %later",    "*%one,x",     "2*%101",     "(2)*%101",   "*%0",
    };
    // clang-format on
    for (int n : {15, 16, 17, 98, 99, 100, 101}) fields.push_back(list_of(n, "1"));
    for (int n : {97, 98, 99}) {
        fields.push_back(list_of(n, "1", "1+2"));    // held one while the 2 is pushed
        fields.push_back(list_of(n, "1", "1|2+3"));  // held two while the 3 is pushed
        fields.push_back(list_of(n, "1", "'AB'"));   // a whole String
        fields.push_back(list_of(n, "1", "(1)"));
    }
    fields.push_back(list_of(20, "*"));
    fields.push_back(list_of(30, "'a'"));
    fields.push_back(list_of(40, "one+1"));
    EXPECT_GT(expect_same(fields), 0) << "the direct reader took none";
}

// Which fields the direct reader takes straight from the text, and what it
// leaves on the stack: the other operators, the location and long lists
// are among them. A division by zero (which the tables report) and a list
// that the stack cannot hold are left to the tables.
TEST(OperandPaths, WhatTheDirectReaderTakes) {
    const struct {
        int start;
        std::string field;
        bool taken;
        std::vector<int32_t> values;
    } cases[] = {
        {TokExpression, "one>neg", true, {1}},
        {TokExpression, "1&3|4", true, {5}},
        {TokImmOrAddr, "#(one+79)&$FF", true, {80}},
        {TokExpression, "!one || ~neg = 4", true, {1}},
        {TokAddress, "(big>>8)&$FF,x", true, {0x23}},
        {TokExpression, "hi (big+1)", true, {0x23}},
        {TokBytelist, "'A'|$20", true, {'a'}},
        {TokExpression, "1<<3+1", true, {16}},
        {TokExpression, "*", true, {0x1234}},
        {TokAddress, "$-2", true, {0x1232}},
        {TokWordlist, "*,$+1,**2,2**", true, {0x1234, 0x1235, 0x2468, 0x2468}},
        {TokWordlist, "231*256+ 88", true, {231 * 256 + 88}},
        {TokBytelist, "one*4,one,-7/2,-7%2,7%-2", true, {4, 1, -3, -1, 1}},
        {TokExpression, "1*%101", true, {5}},
        {TokExpression, "(*)%16", true, {4}},
        {TokExpression, "*%16", true, {4}},
        {TokExpression, "*%256", true, {0x34}},
        {TokImmOrAddr, "#*%256", true, {0x34}},
        {TokBytelist, "*%256,2*%101,**%101", true, {0x34, 10, 0x1234 * 5}},
        {TokExpression, "*%1", true, {0}},
        {TokExpression, "*%0", false, {}},
        {TokExpression, "$%16", true, {4}},
        {TokBytelist, list_of(100, "1"), true, std::vector<int32_t>(100, 1)},
        {TokBytelist, list_of(98, "1", "1+2"), true,
         [] {
             std::vector<int32_t> v(98, 1);
             v.push_back(3);
             return v;
         }()},
        {TokBytelist, list_of(97, "1", "1|2+3"), true,
         [] {
             std::vector<int32_t> v(97, 1);
             v.push_back(5);
             return v;
         }()},
        {TokExpression, "1/0", false, {}},
        {TokExpression, "one%(1-1)", false, {}},
        {TokBytelist, list_of(101, "1"), false, {}},
        {TokBytelist, list_of(99, "1", "1+2"), false, {}},
        {TokBytelist, list_of(98, "1", "1|2+3"), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Rig rig(" op " + c.field + "\n");
        rig.st.location = 0x1234;
        rig.symbols.define("one", 1, SymFixed, 0);
        rig.symbols.define("neg", -5, SymFixed, 0);
        rig.symbols.define("big", 0x12345, SymFixed, 0);
        ASSERT_EQ(rig.next_statement_token(), TokIdentifier);
        rig.lexer.take_start_token(c.start);
        ASSERT_EQ(rig.direct.read_field(c.start), c.taken);
        std::vector<int32_t> values;
        for (int i = 0; i <= rig.expr.top(); ++i) {
            EXPECT_EQ(rig.expr.entry(i).kind, ExprNumber) << "entry " << i;
            values.push_back(rig.expr.entry(i).value);
        }
        EXPECT_EQ(values, c.values);
    }
}

// A "*" in the first column starts a comment, also where the scan is made
// to stand at the start of a line: the direct reader leaves such a field
// to the tables, for which the operand is missing.
TEST(OperandPaths, AStarInTheFirstColumnIsNoLocation) {
    Rig rig("*+1\n");
    // The comment line (the operand mode reads it, where the statement
    // loop's reading would pass over it).
    ASSERT_EQ(rig.lexer.next_token(LexMode::Operand), TokNewline);
    ASSERT_STREQ(rig.reader.line(), "*+1\n");
    rig.lexer.discard_line();
    rig.lexer.continue_at(rig.reader.line());
    rig.lexer.take_start_token(TokExpression);
    EXPECT_FALSE(rig.direct.read_field(TokExpression));
    EXPECT_EQ(rig.parse(TokExpression), 1);
    EXPECT_EQ(rig.codes(), std::vector<int>{ErrSyntax});
}

TEST(OperandPaths, GeneratedFields) {
    EXPECT_GT(expect_same(generated_fields(20261224u, 3000)), 0) << "the direct reader took none";
}

}  // namespace
}  // namespace qz05
