// Symbol table: collation order, the results of symbol_define across the two
// passes, references to unknown names, node blocks, sorted input at scale,
// and the end-of-pass-1 report and symbol table page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/assembler.h"
#include "listing/symbol_report.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::read_all;

struct SymbolsTest : ::testing::Test {
    MemoryFiles files;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* lst = std::tmpfile();
    Assembler a{out, err, files};

    SymbolsTest() {
        a.listing_.set_banner("QZ05 Assembler for M6805 [1.32].", "Copyright (C) 2026 The QZ05 Developers");
        a.listing_.open(lst, false);
        a.listing_.set_title("T.A05");
        // The first page header is out and paging is off, so no header
        // comes between the lines under test.
        a.opt.page_length = 0;
        a.listing_.set_page_line(0);
        a.listing_.set_page_number(1);
        a.opt.source_name = "t.a05";
    }
    ~SymbolsTest() override {
        // The run object closes what it holds; these streams are the test's.
        a.listing_.open(nullptr, false);
                std::fclose(out);
        std::fclose(err);
        std::fclose(lst);
    }

    std::vector<std::string> names_in_order() {
        std::vector<std::string> v;
        for (Symbol* s : a.symbols_.in_order()) v.push_back(s->name);
        return v;
    }
    void report() { end_of_pass1_report({a.opt, a.st, a.symbols_, a.listing_, a.debug_, out, false}); }
};

// The table alone, with a reporter that records what it is told.
struct SymbolTableTest : ::testing::Test {
    test::RecordingReporter reporter;
    SymbolTable t{reporter};

    std::vector<std::string> names_in_order() {
        std::vector<std::string> v;
        for (Symbol* s : t.in_order()) v.push_back(s->name);
        return v;
    }
};

TEST_F(SymbolTableTest, UpperCaseSortsJustBeforeLowerCase) {
    for (const char* n : {"a", "B", "A", "b"}) EXPECT_EQ(t.define(n, 0, SymFixed, 0), 0);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"A", "a", "B", "b"}));
}

TEST_F(SymbolTableTest, CollationOfNameCharacters) {
    struct Case {
        const char* first;
        const char* second;
    };
    // Each pair in collation order: '.' before letters, letters before
    // digits, digits before '?', '?' before '_', a prefix before the longer name.
    const Case cases[] = {
        {".L", "A"}, {"Z9", "_X"}, {"aa", "a1"}, {"z", "0"},   {"9", "?"},
        {"?", "_"},  {"ab", "abc"}, {"Abc", "abc"}, {"azz", "B"}, {"a_", "b"},
    };
    for (const Case& c : cases) {
        EXPECT_LT(SymbolTable::compare(c.first, c.second), 0) << c.first << " " << c.second;
        EXPECT_GT(SymbolTable::compare(c.second, c.first), 0) << c.first << " " << c.second;
    }
    EXPECT_EQ(SymbolTable::compare("abc", "abc"), 0);
    // Weights are compared as ints: 0xFF (weight 255) sorts after 'a'
    // (weight 49), where a signed 8-bit difference would flip the sign.
    EXPECT_GT(SymbolTable::compare("\xff", "a"), 0);
    EXPECT_LT(SymbolTable::compare("a", "\xff"), 0);

    for (const char* n : {"_X", "a1", "Z9", "aa", ".L", "A", "?q", "abc", "Abc"})
        t.define(n, 0, SymFixed, 0);
    EXPECT_EQ(names_in_order(),
              (std::vector<std::string>{".L", "A", "Abc", "aa", "abc", "a1", "Z9", "?q", "_X"}));
}

TEST_F(SymbolTableTest, NamesDifferingInCaseAreDifferentSymbols) {
    EXPECT_EQ(t.define("Abc", 1, SymFixed, 0), 0);
    EXPECT_EQ(t.define("abc", 2, SymFixed, 0), 0);
    ASSERT_NE(t.find("Abc"), nullptr);
    ASSERT_NE(t.find("abc"), nullptr);
    EXPECT_EQ(t.find("Abc")->value, 1);
    EXPECT_EQ(t.find("abc")->value, 2);
    EXPECT_EQ(t.find("ABC"), nullptr);
}

TEST_F(SymbolTableTest, DefineResultsInPassOne) {
    t.begin_pass(0);
    // A label twice: the second is a redefinition and the first value stays.
    EXPECT_EQ(t.define("lbl", 0x100, SymFixed, 0x05), 0);
    EXPECT_EQ(t.define("lbl", 0x200, SymFixed, 0x05), 4);
    EXPECT_EQ(t.find("lbl")->value, 0x100);

    // set twice, then equ, then set again.
    EXPECT_EQ(t.define("v", 1, SymVariable, 0x50), 0);
    EXPECT_EQ(t.define("v", 2, SymVariable, 0x50), 0);
    EXPECT_EQ(t.find("v")->type, SymVariable);
    EXPECT_EQ(t.define("v", 3, SymFixed, 0x50), 0);
    EXPECT_EQ(t.find("v")->type, SymFixed);
    EXPECT_TRUE(t.find("v")->fixed_from_variable);
    EXPECT_EQ(t.define("v", 4, SymVariable, 0x50), 4);
    EXPECT_EQ(t.find("v")->value, 3);

    // A use before the definition is overwritten by it, flags included.
    int32_t value = 0;
    EXPECT_EQ(t.reference("fwd", value, false, 12), SymUnresolved);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(t.define("fwd", 0x300, SymFixed, 0x15), 0);
    Symbol* fwd = t.find("fwd");
    EXPECT_EQ(fwd->type, SymFixed);
    EXPECT_EQ(fwd->value, 0x300);
    EXPECT_EQ(fwd->flags, 0x15);
    EXPECT_FALSE(fwd->fixed_from_variable);

    // A later label overwrites a macro entry.
    EXPECT_EQ(t.define("m", 0, SymMacro, 0), 0);
    EXPECT_EQ(t.define("m", 0x10, SymFixed, 0), 0);
    EXPECT_EQ(t.find("m")->type, SymFixed);
}

TEST_F(SymbolTableTest, DefineResultsInPassTwo) {
    t.define("lbl", 0x100, SymFixed, 0);
    t.begin_pass(1);
    EXPECT_EQ(t.define("lbl", 0x100, SymFixed, 0), 0);
    EXPECT_EQ(t.define("lbl", 0x102, SymFixed, 0), 18);
    EXPECT_EQ(t.find("lbl")->value, 0x100);
    // A set on a plain constant is still checked against pass 1.
    EXPECT_EQ(t.define("lbl", 0x103, SymVariable, 0x50), 18);
    EXPECT_EQ(t.find("lbl")->type, SymFixed);
    // A name pass 1 never met is added.
    EXPECT_EQ(t.define("late", 7, SymFixed, 0), 0);
    EXPECT_EQ(t.find("late")->value, 7);
}

TEST_F(SymbolTableTest, SetThenEquRunsTheSameInBothPasses) {
    // "v set 1 / v set 2 / v equ 5" in both passes.
    for (int16_t pass : {0, 1}) {
        t.begin_pass(pass);
        EXPECT_EQ(t.define("v", 1, SymVariable, 0x50), 0) << pass;
        EXPECT_EQ(t.find("v")->type, SymVariable) << pass;
        EXPECT_EQ(t.find("v")->value, 1) << pass;
        EXPECT_EQ(t.define("v", 2, SymVariable, 0x50), 0) << pass;
        EXPECT_EQ(t.define("v", 5, SymFixed, 0x50), 0) << pass;
        EXPECT_EQ(t.find("v")->type, SymFixed) << pass;
        EXPECT_EQ(t.find("v")->value, 5) << pass;
    }
    // A name that was never a set stays fixed against a pass-2 set.
    t.begin_pass(0);
    t.define("k", 5, SymFixed, 0x50);
    t.begin_pass(1);
    EXPECT_EQ(t.define("k", 1, SymVariable, 0x50), 18);
    EXPECT_EQ(t.find("k")->type, SymFixed);
}

TEST_F(SymbolTableTest, ReferenceToUnknownNames) {
    int32_t value = -1;
    t.define("known", 42, SymVariable, 0x50);
    EXPECT_EQ(t.reference("known", value, false, 1), SymVariable);
    EXPECT_EQ(value, 42);

    // In a condition an unknown name reads as 0 and is not entered.
    EXPECT_EQ(t.reference("nowhere", value, true, 1), SymFixed);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(t.find("nowhere"), nullptr);

    // Elsewhere it is entered with the line given (the main file's).
    EXPECT_EQ(t.reference("later", value, false, 30), SymUnresolved);
    EXPECT_EQ(value, 30);
    Symbol* s = t.find("later");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SymUnresolved);
    EXPECT_EQ(s->value, 30);
    EXPECT_EQ(s->flags, 0);
    // The second use keeps the line of the first.
    EXPECT_EQ(t.reference("later", value, false, 40), SymUnresolved);
    EXPECT_EQ(value, 30);
}

TEST_F(SymbolTableTest, NodesComeInBlocksOfHundredAndNeverMove) {
    char name[16];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        t.define(name, i, SymFixed, 0);
    }
    EXPECT_EQ(t.block_count(), 1u);
    EXPECT_EQ(t.free_in_block(), 0);
    Symbol* first = t.find("n0");
    t.define("n100", 100, SymFixed, 0);
    EXPECT_EQ(t.block_count(), 2u);
    EXPECT_EQ(t.free_in_block(), 99);
    for (int i = 101; i < 5000; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        t.define(name, i, SymFixed, 0);
    }
    EXPECT_EQ(t.find("n0"), first);
    EXPECT_EQ(first->name, "n0");
    for (int i = 0; i < 5000; i += 97) {
        std::snprintf(name, sizeof name, "n%d", i);
        ASSERT_NE(t.find(name), nullptr) << name;
        EXPECT_EQ(t.find(name)->value, i);
    }
    EXPECT_EQ(t.in_order().size(), 5000u);
}

TEST_F(SymbolTableTest, FiftyThousandSortedNamesStayLinear) {
    constexpr int kCount = 50000;
    char name[16];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(name, sizeof name, "L%05d", i);
        ASSERT_EQ(t.define(name, i, SymFixed, 0), 0);
    }
    int32_t value = 0;
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(name, sizeof name, "L%05d", i);
        ASSERT_EQ(t.reference(name, value, false, 1), SymFixed);
        ASSERT_EQ(value, i);
    }
    std::vector<Symbol*> in_order = t.in_order();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(in_order.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(in_order[i]->value, i);
    // A chain of 50,000 nodes needs over a billion comparisons.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

TEST_F(SymbolsTest, UndefinedLabelsReportedInNameOrder) {
    int32_t value;
    a.symbols_.reference("zeta", value, false, 30);
    a.symbols_.reference("alpha", value, false, 5);
    a.symbols_.define("defined", 1, SymFixed, 0);
    a.st.error_count = 1;
    report();
    const char* expected =
        "File t.a05, Line 5 : Undefined label alpha\n"
        "File t.a05, Line 30 : Undefined label zeta\n";
    EXPECT_EQ(read_all(out), expected);
    EXPECT_EQ(read_all(lst), expected);
    EXPECT_EQ(a.st.error_count, 3u);
}

// Line numbers are kept wide: a first use past line 32,767 is reported with
// its real number.
TEST_F(SymbolsTest, UndefinedLineKeepsLargeLineNumbers) {
    int32_t value;
    a.symbols_.reference("far", value, false, 40000);
    report();
    EXPECT_EQ(read_all(out), "File t.a05, Line 40000 : Undefined label far\n");
}

TEST_F(SymbolsTest, DebugFileGetsSymbolRecordsBetweenZeroBytes) {
    ASSERT_TRUE(a.debug_.create("t.dbg", "t", 0, 0, "n"));
    a.symbols_.define("b", 0x1234, SymFixed, 0x50);
    a.symbols_.define("a", -1, SymVariable, 0x50);
    a.symbols_.define("m", 0, SymMacro, 0);
    report();
    a.debug_.close();
    // After the header of 31 bytes.
    const std::string bytes = files.files["t.dbg" + std::string(MemoryFiles::kPendingSuffix)].substr(31);
    const std::string expected("\x00"
                               "\x01" "a" "\xd0" "\xff\xff\xff\xff"
                               "\x01" "b" "\x50" "\x12\x34"
                               "\x00",
                               14);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(a.symbols_.find("a")->flags, 0xd0);
    EXPECT_EQ(read_all(lst), "");  // no -t: no page
}

TEST_F(SymbolsTest, SymbolTablePage) {
    a.opt.symbol_table = true;
    a.symbols_.define("minus_one", -1, SymFixed, 0x50);
    a.symbols_.define("top", 65535, SymFixed, 0x50);
    a.symbols_.define("above", 65536, SymFixed, 0x50);
    a.symbols_.define("below", -32769, SymVariable, 0x50);
    a.symbols_.define("low", -32768, SymFixed, 0x50);
    a.symbols_.define("a_name_longer_than_twenty", 0x10, SymFixed, 0);
    a.symbols_.define("mac", 0, SymMacro, 0);
    a.symbols_.define("counter", 3, SymVariable, 0x50);
    report();
    const std::string dashes(32, '-');
    const std::string expected =
        dashes + " Symbol Table " + dashes + "\n" +
        "\n"
        "              Symbol   Value        Decimal\n"
        "\n"
        "               above : $00010000      65536\n"
        "a_name_longer_than_twenty : $0010             16\n"
        "               below : $ffff7fff     -32769   *\n"
        "             counter : $0003              3   *\n"
        "                 low : $8000         -32768\n"
        "                 mac : <macro>\n"
        "           minus_one : $ffff             -1\n"
        "                 top : $ffff          65535\n"
        "\n7 labels used\n\n";
    EXPECT_EQ(read_all(lst), expected);
}

TEST_F(SymbolsTest, SymbolTableStartsANewPageAfterListedLines) {
    a.opt.symbol_table = true;
    a.opt.page_length = 65;
    a.listing_.set_page_line(10);
    a.listing_.set_page_number(1);
    a.listing_.set_used(true);
    a.symbols_.define("x1", 1, SymFixed, 0);
    report();
    const std::string title = std::string(32, '-') + " Symbol Table " + std::string(32, '-') + "\n";
    const std::string expected =
        "\n\f"
        "QZ05 Assembler for M6805 [1.32]." + std::string(37, ' ') + "Page    2\n" +
        std::string(35, '-') + " T.A05 " + std::string(36, '-') + "\n" +
        "\n" + title +
        "\n"
        "              Symbol   Value        Decimal\n"
        "\n"
        "                  x1 : $0001              1\n"
        "\n1 labels used\n\n";
    EXPECT_EQ(read_all(lst), expected);
    // Header lines are not counted: title, blank, column header, blank,
    // one symbol and the summary.
    EXPECT_EQ(a.listing_.page_line(), 6);
}

}  // namespace
}  // namespace qz05
