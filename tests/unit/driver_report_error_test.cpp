// The driver's report of an error in the source, as the lexer sees it: the
// error is counted, the rest of the line is dropped (the lexer reads the
// next line without a second newline) and the diagnostic names the line.
// The run's lexer is driven on an in-memory file, as the operand parser
// drives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "assembler_probe.h"
#include "test_support.h"

namespace qz05 {
namespace {

constexpr LexMode kOperandMode = LexMode::Operand;

using test::read_all;

// A token by its number, its name, or what it pushed.
std::string spell(ExprStack& expr, int before, int tok) {
    if (expr.top() > before) {
        const ExprEntry& e = expr.top_entry();
        if (e.kind == ExprNumber) return std::to_string(e.value);
        if (e.kind == ExprUndefined) return "U";
        return "'" + e.text + "'";
    }
    if (tok == TokNewline) return "NL";
    if (tok == TokNewline2) return "NL2";
    if (tok == TokEof) return "EOF";
    return "tok" + std::to_string(tok);
}

struct Lex {
    MemoryFiles files;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    std::unique_ptr<Assembler> a;

    explicit Lex(const std::string& source) {
        files.files["t.a05"] = source;
        a = std::make_unique<Assembler>(out, err, files);
        EXPECT_EQ(probe().reader().open_file("t.a05"), 0);
    }
    ~Lex() {
        a.reset();
        std::fclose(out);
        std::fclose(err);
    }

    AssemblerProbe probe() { return AssemblerProbe(*a); }

    std::string token(LexMode mode) {
        const int before = probe().expr().top();
        const int tok = probe().lexer().next_token(mode);
        return spell(probe().expr(), before, tok);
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

    std::string console() { return read_all(out); }
};

TEST(DriverReportError, AnErrorDiscardsTheRestOfTheLine) {
    Lex lex(" 1 2 3\n 4\n");
    AssemblerProbe p(*lex.a);
    EXPECT_EQ(lex.token(kOperandMode), "1");
    p.reporter().error(ErrSyntax);
    // No second newline: the next call reads the next line.
    EXPECT_EQ(lex.line(kOperandMode), "4 NL");
    EXPECT_EQ(lex.console(), "1: 1 2 3\n\"t.a05\",1 : Syntax error.\n");
    EXPECT_EQ(p.st().error_count, 1u);
}

}  // namespace
}  // namespace qz05
