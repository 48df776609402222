// Lexer: the token stream of source lines in both modes, with what each
// token pushes onto the expression stack. Every case runs the real source
// reader on an in-memory file (or, where a line could not come through the
// reader, on a line placed in the line buffer) and calls next_token the way
// the statement loop and the operand parser do. Also unescape_string.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/host_file.h"
#include "core/records.h"
#include "core/token.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "line_dropping_reporter.h"
#include "operand_rig.h"
#include "test_support.h"

namespace qz05 {
namespace {

constexpr LexMode kStatementMode = LexMode::Statement;
constexpr LexMode kOperandMode = LexMode::Operand;

const char* token_name(int tok) {
    static const char* const kNames[] = {"<error>",     "<number>",  "<string>",
                                         "NL",          "NL2",       "<identifier>",
                                         "<struct>",    "<cmap>",    "<expression>",
                                         "<bytelist>",  "<address>", "<wordlist>",
                                         "<immoraddr>", "<optexpr>", "<text>",
                                         "<blank>",     "<bitset>",  "<bittest>",
                                         "!",           "!=",        "#",
                                         "$",           "%",         "&",
                                         "&&",          "(",         ")",
                                         "*",           "+",         ",",
                                         "-",           "/",         ":",
                                         ";",           "<",         "<<",
                                         "<=",          "=",         ">",
                                         ">=",          ">>",        "^",
                                         "align",       "db",        "dd",
                                         "ds",          "dw",        "end",
                                         "hi",          "label",     "lo",
                                         "struct",      "x",         "|",
                                         "||",          "~"};
    if (tok == TokEof) return "EOF";
    if (tok == TokIllegal) return "ILL";
    if (tok == TokBadString) return "BAD";
    if (tok == TokAbort) return "ABORT";
    if (tok >= 0 && tok <= TokTilde) return kNames[tok];
    return "?";
}

// The records and the modules of an operand parse (test::Rig) on one
// in-memory file, read token by token.
struct Lex : test::Rig {
    explicit Lex(const std::string& source, bool ignore_case = false) : Rig(source) { opt.ignore_case = ignore_case; }

    // Pass 2 from here on, as the driver switches to it.
    void begin_pass2() {
        st.pass = 1;
        symbols.begin_pass(st.pass);
    }

    // One token, spelled with what it pushed: a Number as its value, an
    // Undefined as "U", a String as its text in quotes, an identifier as
    // "id:" and its text (followed by "+S" when its name was pushed as a
    // String), anything else by its name.
    std::string token(LexMode mode) {
        const int before = expr.top();
        const int tok = lexer.next_token(mode);
        if (tok != TokAbort) {  // an abort keeps the token it ended
            EXPECT_EQ(lexer.last_token(), tok);
        }
        std::string pushed;
        if (expr.top() > before) {
            EXPECT_EQ(expr.top(), before + 1) << "one push per token at most";
            const ExprEntry& e = expr.top_entry();
            if (e.kind == ExprNumber) pushed = std::to_string(e.value);
            else if (e.kind == ExprUndefined) pushed = "U";
            else pushed = "'" + e.text + "'";
        }
        if (tok == TokNumber) return pushed.empty() ? "<number>-nothing-pushed" : pushed;
        if (tok == TokString) return pushed.empty() ? "<string>-nothing-pushed" : pushed;
        if (tok == TokIdentifier) return "id:" + std::string(lexer.token_text()) + (pushed.empty() ? "" : "+S");
        std::string name = token_name(tok);
        return pushed.empty() ? name : name + "[" + pushed + "]";
    }

    // The tokens up to and including the first newline token (or <eof>).
    std::string line(LexMode mode) {
        std::string s;
        for (int i = 0; i < 400; ++i) {
            std::string t = token(mode);
            s += s.empty() ? t : " " + t;
            if (t == "NL" || t == "NL2" || t == "EOF") break;
        }
        return s;
    }

    // Places a line in the line buffer directly, for lines the reader
    // never delivers (longer than 251 characters, control characters).
    void place_line(const std::string& text) {
        ASSERT_LE(text.size() + 2, size_t(kLineBufferSize));
        reader.place_line(text);
        lexer.discard_line();
        lexer.continue_at(reader.line());
    }

    const std::vector<int>& codes() const { return reporter.codes; }
};

struct LineCase {
    const char* text;  // one line of source, without its line end
    const char* tokens;
};

void expect_lines(const LineCase* begin, const LineCase* end, LexMode mode) {
    for (const LineCase* c = begin; c != end; ++c) {
        Lex lex(std::string(c->text) + "\n");
        EXPECT_EQ(lex.line(mode), c->tokens) << "source: \"" << c->text << "\"";
        EXPECT_EQ(lex.codes(), std::vector<int>{}) << "source: \"" << c->text << "\"";
    }
}

// ---------------------------------------------------------------- numbers

TEST(Lexer, NumberNotations) {
    // clang-format off
    const LineCase cases[] = {
        {" 0", "0 NL"},
        {" 1234", "1234 NL"},
        {" 4294967295", "-1 NL"},
        {" 4294967297", "1 NL"},  // 2^32 + 1: modulo 2^32, no error
        {" 4294967296", "0 NL"},
        {" 0x1F", "31 NL"},
        {" 0xffffffff", "-1 NL"},
        {" 0x", "0 NL"},            // no digit: the value 0
        {" 0xg", "0 id:g NL"},      // the x is consumed, g is no hex digit
        {" 00x10", "16 NL"},        // the run's value is 0
        {" 0b101", "5 NL"},
        {" 0b", "0 NL"},
        {" 0b12", "1 2 NL"},
        {" 0X1F", "0 id:X1F NL"},   // lower case only
        {" 0B1", "0 id:B1 NL"},
        {" 12x", "ILL x NL"},       // the letter is not consumed
        {" 12b", "ILL id:b NL"},
        {" 16#FF", "255 NL"},
        {" 16#ff", "255 NL"},
        {" 2#101", "5 NL"},
        {" 2#102", "2 2 NL"},
        {" 36#Z", "35 NL"},
        {" 36#zz", "1295 NL"},
        {" 8#", "0 NL"},
        {" 1#0", "ILL 0 NL"},       // the "#" is consumed
        {" 37#1", "ILL 1 NL"},
        {" 0#5", "ILL 5 NL"},
        {" 4294967298#11", "3 NL"},  // the base, too, wraps modulo 2^32
        {" $1f", "31 NL"},
        {" $1F", "31 NL"},
        {" $a", "10 NL"},
        {" $100000001", "1 NL"},
        {" $", "$ NL"},             // the location counter
        {" $ 1", "$ 1 NL"},
        {" $+1", "$ + 1 NL"},
        {" $G", "$ id:G NL"},
        {" $$1", "$ 1 NL"},
        {" @17", "15 NL"},
        {" @8", "0 8 NL"},
        {" @", "0 NL"},
        {" @777777777777", "-1 NL"},
        {" %101", "5 NL"},
        {" %102", "2 2 NL"},        // reading stops silently at the first non-digit
        {" % 1", "0 1 NL"},
        {" %", "0 NL"},
        {" 10h", "10 id:h NL"},     // no suffix notation
        {" 0FF", "0 id:FF NL"},
    };
    // clang-format on
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);

    // The same in operand mode, where a name is a symbol reference.
    const LineCase operand[] = {
        {" $1f+@7-%11*36#Z", "31 + 7 - 3 * 35 NL"},
        {" 0xg", "0 U NL"},
        {" 10h", "10 U NL"},
        {" 12b", "ILL U NL"},
        {" $G", "$ U NL"},
    };
    expect_lines(std::begin(operand), std::end(operand), kOperandMode);
}

TEST(Lexer, PercentIsModuloOnlyAfterAnOperand) {
    // clang-format off
    const LineCase cases[] = {
        {" 7%2", "7 % 2 NL"},
        {" 7 % 2", "7 % 2 NL"},
        {" (1)%3", "( 1 ) % 3 NL"},
        {" 'a'%3", "'a' % 3 NL"},
        {" $%3", "$ % 3 NL"},
        {" a%3", "id:a % 3 NL"},      // statement mode: an identifier
        {" +%11", "+ 3 NL"},          // after an operator: a binary prefix
        {" (%11", "( 3 NL"},
        {" ,%11", ", 3 NL"},
        {" %11%11", "3 % 11 NL"},
        {" x%11", "x 3 NL"},          // x is a keyword, not an operand
        {" hi%11", "hi 3 NL"},
        // "*" where a value is expected is the location, and "%" after it
        // the remainder; "*" after a value is the product, and "%" after
        // that a binary prefix.
        {" *%256", "* % 256 NL"},
        {" * % 2", "* % 2 NL"},
        {" 2*%101", "2 * 5 NL"},
        {" **%101", "* * 5 NL"},
        {" ***%11", "* * * % 11 NL"},
        {" (*)%11", "( * ) % 11 NL"},
        {" -*%11", "- * % 11 NL"},
        {" #*%11", "# * % 11 NL"},
        {" hi *%11", "hi * % 11 NL"},
        {" *%%11", "* % 3 NL"},
        {" 1,*%11", "1 , * % 11 NL"},
        {" ) *%11", ") * 3 NL"},      // after ")" the "*" is a product
    };
    // clang-format on
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);

    // In operand mode a symbol reference is a <number>.
    Lex sym(" a%3\n");
    EXPECT_EQ(sym.line(kOperandMode), "U % 3 NL");

    // At the start of a line the token before is a newline: a prefix.
    Lex next(" 5\n%11\n");
    EXPECT_EQ(next.line(kStatementMode), "5 NL");
    EXPECT_EQ(next.line(kStatementMode), "NL");
    EXPECT_EQ(next.line(kStatementMode), "3 NL");

    // A start token is the token before, too.
    Lex start(" %11\n");
    start.lexer.set_pending_token(TokExpression);
    EXPECT_EQ(start.line(kOperandMode), "<expression> 3 NL");
    // The "*" right after a start token is the location.
    Lex location(" *%11\n");
    location.lexer.set_pending_token(TokExpression);
    EXPECT_EQ(location.line(kOperandMode), "<expression> * % 11 NL");
    // A "*" that is a value stays one to the next token only.
    Lex again(" *\n %11\n");
    EXPECT_EQ(again.line(kStatementMode), "* NL");
    EXPECT_EQ(again.line(kStatementMode), "NL");
    EXPECT_EQ(again.line(kStatementMode), "3 NL");
}

// ---------------------------------------------------------------- strings

TEST(Lexer, Strings) {
    // clang-format off
    const LineCase cases[] = {
        {" 'abc'", "'abc' NL"},
        {" \"abc\"", "'abc' NL"},
        {" \"it's\"", "'it's' NL"},     // the other quote is text
        {" 'say \"hi\"'", "'say \"hi\"' NL"},
        {" ''", "'' NL"},                // empty is valid
        {" ''''", "'' '' NL"},           // doubling does not embed the quote
        {" 'a''b'", "'a' 'b' NL"},
        {" 'a\\'", "'a\\' NL"},          // a backslash is ordinary here
        {" 'a\\n;b'", "'a\\n;b' NL"},    // no comment inside a string
        {" 'abc", "BAD NL"},             // the cursor stays on the line feed
        {" 'abc\"", "BAD NL"},
        {" 'x',\"", "'x' , BAD NL"},
        {" '\t'", "'\t' NL"},
    };
    // clang-format on
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);
    expect_lines(std::begin(cases), std::end(cases), kOperandMode);
}

TEST(Lexer, StringOf250CharactersAtMost) {
    // Such lines exceed what the reader delivers; they are placed directly.
    const std::string s250(250, 'q');
    Lex ok("");
    ok.place_line("'" + s250 + "'");
    EXPECT_EQ(ok.line(kStatementMode), "'" + s250 + "' NL");

    // 251 characters: <badstring>, with the cursor on the 251st; then that
    // character and an unterminated string.
    Lex bad("");
    bad.place_line("'" + s250 + "a'");
    EXPECT_EQ(bad.line(kStatementMode), "BAD id:a BAD NL");

    // Through the reader: the longest string a 251-character line holds.
    const std::string s249(249, 'q');
    Lex read("'" + s249 + "'\n");
    EXPECT_EQ(read.line(kStatementMode), "'" + s249 + "' NL");
}

// ---------------------------------------------------------------- identifiers

TEST(Lexer, IdentifiersAreCutAfter31Characters) {
    const std::string a31(31, 'a');
    const LineCase cases[] = {
        {" _a.b?9Z", "id:_a.b?9Z NL"},
        {" .L1:", "id:.L1 : NL"},
        {" 9abc", "9 id:abc NL"},
    };
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);

    Lex exact(" " + a31 + "\n");
    EXPECT_EQ(exact.line(kStatementMode), "id:" + a31 + " NL");

    // 40 characters: 31, then the remaining 9 as a token of their own.
    Lex forty(" " + a31 + "bbbbbbbbb\n");
    EXPECT_EQ(forty.line(kStatementMode), "id:" + a31 + " id:bbbbbbbbb NL");

    // A cut that leaves digits gives a number.
    Lex digits(" " + a31 + "12 \n");
    EXPECT_EQ(digits.line(kStatementMode), "id:" + a31 + " 12 NL");
}

TEST(Lexer, SymbolReferencesInOperandMode) {
    Lex lex(" one+two\nmacname\n");
    ASSERT_EQ(lex.symbols.define("one", 5, SymFixed, 0), 0);
    ASSERT_EQ(lex.symbols.define("mac", 0, SymMacro, 0), 0);
    // A known name pushes its value, an unknown one (a forward reference)
    // and a macro name an Undefined; all are <number> in pass 1.
    EXPECT_EQ(lex.line(kOperandMode), "5 + U NL");
    Symbol* two = lex.symbols.find("two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->type, SymUnresolved);

    // In the first column a name is never a reference, in either mode.
    lex.token(kOperandMode);  // the second newline
    EXPECT_EQ(lex.token(kOperandMode), "id:macname");
    EXPECT_TRUE(lex.lexer.ident_at_column1());

    Lex m(" mac\n");
    ASSERT_EQ(m.symbols.define("mac", 0, SymMacro, 0), 0);
    EXPECT_EQ(m.line(kOperandMode), "U NL");
    EXPECT_FALSE(m.lexer.ident_at_column1());
}

TEST(Lexer, SymbolReferencesInPass2) {
    Lex lex(" one mac\n");
    ASSERT_EQ(lex.symbols.define("one", -3, SymVariable, 0), 0);
    ASSERT_EQ(lex.symbols.define("mac", 0, SymMacro, 0), 0);
    lex.begin_pass2();
    // A macro name in an expression is <illegal> in pass 2, its Undefined
    // entry still pushed.
    EXPECT_EQ(lex.line(kOperandMode), "-3 ILL[U] NL");
    EXPECT_EQ(lex.codes(), std::vector<int>{});

    // A name first met in pass 2 (its line was skipped in pass 1) is an
    // undefined label on its line; the line is dropped.
    Lex undefined(" 1+nowhere 2\n 3\n");
    undefined.begin_pass2();
    EXPECT_EQ(undefined.token(kOperandMode), "1");
    EXPECT_EQ(undefined.token(kOperandMode), "+");
    EXPECT_EQ(undefined.token(kOperandMode), "ABORT");
    EXPECT_EQ(undefined.lexer.last_token(), TokIllegal);
    EXPECT_EQ(undefined.codes(), std::vector<int>{ErrUndefinedLabel});
    EXPECT_EQ(undefined.reporter.lines, std::vector<int>{1});
    EXPECT_EQ(undefined.line(kOperandMode), "3 NL");
    EXPECT_EQ(undefined.codes().size(), 1u);
}

// ---------------------------------------------------------------- keywords

TEST(Lexer, Keywords) {
    const LineCase cases[] = {
        {" hi lo x", "hi lo x NL"},
        {" align db dd ds dw end label struct", "id:align id:db id:dd id:ds id:dw id:end id:label id:struct NL"},
        {" HI Lo X DB", "id:HI id:Lo id:X id:DB NL"},
        {" hix xlo", "id:hix id:xlo NL"},
        {"x hi", "x hi NL"},  // also in the first column
    };
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);

    // Outside struct mode the struct keywords are identifiers that push
    // nothing, even in operand mode.
    Lex op(" db,x\n align+label,struct\n");
    EXPECT_EQ(op.line(kOperandMode), "id:db , x NL");
    EXPECT_EQ(op.line(kOperandMode), "NL");  // the line's newline, repeated
    EXPECT_EQ(op.line(kOperandMode), "id:align + id:label , id:struct NL");

    // -i: every spelling of a keyword is the keyword.
    Lex ci(" HI Lo X Db eNd hI\n", true);
    EXPECT_EQ(ci.line(kStatementMode), "hi lo x id:Db id:eNd hi NL");
}

TEST(Lexer, StructMode) {
    // The struct keywords are tokens; other names are pushed as Strings;
    // the newline is <newline2>.
    Lex lex(" rec\n db a\n align label struct end dd ds dw\n");
    lex.lexer.set_pending_token(TokStruct);
    EXPECT_EQ(lex.line(kOperandMode), "<struct> id:rec+S NL2");
    EXPECT_TRUE(lex.lexer.struct_mode());
    EXPECT_EQ(lex.line(kOperandMode), "NL2");
    EXPECT_EQ(lex.line(kOperandMode), "db id:a+S NL2");
    lex.token(kOperandMode);
    EXPECT_EQ(lex.line(kOperandMode), "align label struct end dd ds dw NL2");
    EXPECT_EQ(lex.symbols.find("a"), nullptr);  // no reference was made

    // Identifiers in the first column are not pushed.
    Lex col1("rec\n");
    col1.lexer.set_struct_mode(true);
    EXPECT_EQ(col1.line(kOperandMode), "id:rec NL2");
}

TEST(Lexer, HiLoXInStructModeAreInvalid) {
    const char* const words[] = {"hi", "lo", "x", "X"};
    for (const char* w : words) {
        const bool ignore_case = w[0] == 'X';
        Lex lex(std::string(" db ") + w + " 1\nnext\n", ignore_case);
        lex.lexer.set_struct_mode(true);
        EXPECT_EQ(lex.token(kOperandMode), "db");
        // ErrorCode 7, struct mode off, and a plain newline; the rest of
        // the line is gone, so the next call reads the next line.
        EXPECT_EQ(lex.token(kOperandMode), "NL") << w;
        EXPECT_FALSE(lex.lexer.struct_mode());
        EXPECT_EQ(lex.codes(), std::vector<int>{ErrInvalidMnemonic}) << w;
        EXPECT_EQ(lex.reporter.lines, std::vector<int>{1}) << w;
        EXPECT_EQ(lex.token(kOperandMode), "id:next");
    }
}

// ---------------------------------------------------------------- operators

TEST(Lexer, Operators) {
    // clang-format off
    const LineCase cases[] = {
        {" ! != & && < << <= > >> >= | ||", "! != & && < << <= > >> >= | || NL"},
        {" # ( ) * + , - / : = ^ ~", "# ( ) * + , - / : = ^ ~ NL"},
        {" !!=&&&<<=<=<>>=>>>|||", "! != && & << = <= < >> = >> > || | NL"},
        {" ==", "= = NL"},  // equality is "="
        {" <>", "< > NL"},
        {" 5*3", "5 * 3 NL"},
        {" *", "* NL"},     // an asterisk after column 1 is a token
    };
    // clang-format on
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);
}

TEST(Lexer, IllegalCharacterRuns) {
    // clang-format off
    const LineCase cases[] = {
        {" [", "ILL NL"},
        {" [\\]`{}", "ILL NL"},     // one run, one token
        {" a[b", "id:a ILL id:b NL"},
        {" 1 \x7f\x80\xff 2", "1 ILL 2 NL"},
        {" 'x'\xe4", "'x' ILL NL"},
    };
    // clang-format on
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);

    // Control characters never come through the reader; placed directly,
    // they are illegal too, and a run of them stops at the line end.
    Lex ctl("");
    ctl.place_line(" 1\r\x01\x1b 2\x1f");
    EXPECT_EQ(ctl.line(kStatementMode), "1 ILL 2 ILL NL");
}

// ---------------------------------------------------------------- lines

TEST(Lexer, CommentsEndTheLine) {
    const LineCase cases[] = {
        {"; all comment", "NL"},
        {"   ; indented", "NL"},
        {"* in column 1", "NL"},
        {"*", "NL"},
        {" 5 ; text 'x", "5 NL"},
        {" 5;", "5 NL"},
        {" 1 * ; 2", "1 * NL"},
        {"lbl ;x", "id:lbl NL"},
        {"", "NL"},
        {" \t ", "NL"},
    };
    expect_lines(std::begin(cases), std::end(cases), kStatementMode);
    expect_lines(std::begin(cases), std::end(cases), kOperandMode);
}

TEST(Lexer, NewlineTwicePerLineAndEofAtTheEnd) {
    Lex lex(" 1\n; c\n\n* star\n 2");
    EXPECT_EQ(lex.line(kOperandMode), "1 NL");
    EXPECT_EQ(lex.reader.current_line(), 1);
    // The second newline does not read the next line.
    EXPECT_EQ(lex.token(kOperandMode), "NL");
    EXPECT_EQ(lex.reader.current_line(), 1);
    EXPECT_EQ(lex.token(kOperandMode), "NL");  // the comment line
    EXPECT_EQ(lex.reader.current_line(), 2);
    EXPECT_EQ(lex.token(kOperandMode), "NL");
    EXPECT_EQ(lex.token(kOperandMode), "NL");  // the empty line
    EXPECT_EQ(lex.token(kOperandMode), "NL");
    EXPECT_EQ(lex.token(kOperandMode), "NL");  // the "*" line
    EXPECT_EQ(lex.token(kOperandMode), "NL");
    // The last line has no line end and still comes, with its own number.
    EXPECT_EQ(lex.line(kOperandMode), "2 NL");
    EXPECT_EQ(lex.reader.current_line(), 5);
    EXPECT_EQ(lex.token(kOperandMode), "NL");
    // The end of the input: one newline, then <eof> on every call.
    EXPECT_EQ(lex.token(kOperandMode), "NL");
    EXPECT_EQ(lex.lexer.line_end_state(), LineEndState::InputEnded);
    EXPECT_EQ(lex.token(kOperandMode), "EOF");
    EXPECT_EQ(lex.token(kStatementMode), "EOF");
    EXPECT_EQ(lex.token(kOperandMode), "EOF");

    // In struct mode every one of them is <newline2>.
    Lex empty("");
    empty.lexer.set_struct_mode(true);
    EXPECT_EQ(empty.token(kOperandMode), "NL2");
    EXPECT_EQ(empty.token(kOperandMode), "EOF");
}

TEST(Lexer, DiscardLineDropsTheRestOfTheLine) {
    // What a report of an error does to the line being read.
    Lex lex(" 1 2 3\n 4\n");
    EXPECT_EQ(lex.token(kOperandMode), "1");
    lex.lexer.discard_line();
    // No second newline: the next call reads the next line.
    EXPECT_EQ(lex.line(kOperandMode), "4 NL");
    EXPECT_EQ(lex.reader.current_line(), 2);
}

TEST(Lexer, PendingStartToken) {
    Lex lex(" 1\n");
    lex.lexer.set_pending_token(TokBytelist);
    EXPECT_EQ(lex.line(kOperandMode), "<bytelist> 1 NL");
    EXPECT_FALSE(lex.lexer.struct_mode());
    // Taken once: the next line starts without it.
    EXPECT_EQ(lex.line(kOperandMode), "NL");
}

// ---------------------------------------------------------------- unescape_string

struct EscapeCase {
    std::string in;
    std::string out;
};

TEST(Lexer, UnescapeString) {
    using namespace std::string_literals;
    // clang-format off
    const EscapeCase cases[] = {
        {"", ""},
        {"plain 'text'", "plain 'text'"},
        {"\\a\\b\\e\\f\\n\\r\\t\\v", "\x07\x08\x1b\x0c\x0a\x0d\x09\x0b"},
        {"\\x41", "A"},
        {"\\x4a\\x4A", "JJ"},
        {"\\xff", "\xff"},
        {"\\x414", "A4"},             // two hex digits at most
        {"a\\x4", "a\x04"},
        {"\\x", "\0"s},               // no digit: 0, only the backslash and x consumed
        {"\\xg1", "\0g1"s},
        {"\\x\\x", "\0\0"s},
        {"\\65", "A"},                // decimal, not octal
        {"\\065", "A"},
        {"\\08", "\x08"},
        {"\\0", "\0"s},
        {"\\0A", "\0A"s},
        {"\\300", ","},               // 300 kept to its low 8 bits: 44
        {"\\256", "\0"s},
        {"\\1234", "{4"},             // three digits at most
        {"\\\\", "\\"},
        {"\\'\\\"", "'\""},
        {"\\q\\X\\ ", "qX "},
        {"\\", ""},                   // a trailing backslash is dropped
        {"ab\\", "ab"},
        {"\\\\\\", "\\"},
    };
    // clang-format on
    for (const EscapeCase& c : cases) {
        char buf[300];
        std::memcpy(buf, c.in.data(), c.in.size());
        buf[c.in.size()] = 0;
        const int n = Lexer::unescape_string(buf, int(c.in.size()));
        EXPECT_EQ(std::string(buf, size_t(n < 0 ? 0 : n)), c.out) << "input: " << c.in;
    }
}

}  // namespace
}  // namespace qz05
