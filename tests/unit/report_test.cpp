// The end-of-pass-1 report: undefined names in name order with the line of
// their first use, the debug file's symbol records, and the symbol table
// page, written through the listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "listing/debug_info.h"
#include "listing/listing.h"
#include "listing/symbol_report.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::read_all;

struct ReportTest : ::testing::Test {
    MemoryFiles files;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* lst = std::tmpfile();
    AsmOptions opt;
    AsmState st;
    Statement stmt;
    test::RecordingReporter reporter;
    test::RecordingEvents events;
    SourceReader reader{opt, st, files, reporter, events, err};
    MemoryImage image{st, stmt};
    Listing listing{opt, st, stmt, reader, image};
    SymbolTable symbols{reporter};
    DebugInfo debug{files, reporter, out};

    ReportTest() {
        listing.set_banner("QZ05 Assembler for M6805 [1.32].", "Copyright (C) 2026 The QZ05 Developers");
        listing.open(lst, false);
        listing.set_title("T.A05");
        // The first page header is out and paging is off, so no header
        // comes between the lines under test.
        opt.page_length = 0;
        listing.set_page_line(0);
        listing.set_page_number(1);
        opt.source_name = "t.a05";
    }
    ~ReportTest() override {
        debug.close();
        std::fclose(out);
        std::fclose(err);
        std::fclose(lst);
    }
    void report() { end_of_pass1_report({opt, st, symbols, listing, debug, out, false}); }
};

TEST_F(ReportTest, UndefinedLabelsReportedInNameOrder) {
    int32_t value;
    symbols.reference("zeta", value, false, 30);
    symbols.reference("alpha", value, false, 5);
    symbols.define("defined", 1, SymFixed, 0);
    st.error_count = 1;
    report();
    const char* expected =
        "File t.a05, Line 5 : Undefined label alpha\n"
        "File t.a05, Line 30 : Undefined label zeta\n";
    EXPECT_EQ(read_all(out), expected);
    EXPECT_EQ(read_all(lst), expected);
    EXPECT_EQ(st.error_count, 3u);
}

// Line numbers are kept wide: a first use past line 32,767 is reported with
// its real number.
TEST_F(ReportTest, UndefinedLineKeepsLargeLineNumbers) {
    int32_t value;
    symbols.reference("far", value, false, 40000);
    report();
    EXPECT_EQ(read_all(out), "File t.a05, Line 40000 : Undefined label far\n");
}

TEST_F(ReportTest, DebugFileGetsSymbolRecordsBetweenZeroBytes) {
    ASSERT_TRUE(debug.create("t.dbg", "t", 0, 0, "n"));
    symbols.define("b", 0x1234, SymFixed, 0x50);
    symbols.define("a", -1, SymVariable, 0x50);
    symbols.define("m", 0, SymMacro, 0);
    report();
    debug.close();
    // After the header of 31 bytes.
    const std::string bytes = files.files["t.dbg" + std::string(MemoryFiles::kPendingSuffix)].substr(31);
    const std::string expected("\x00"
                               "\x01" "a" "\xd0" "\xff\xff\xff\xff"
                               "\x01" "b" "\x50" "\x12\x34"
                               "\x00",
                               14);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(symbols.find("a")->flags, 0xd0);
    EXPECT_EQ(read_all(lst), "");  // no -t: no page
}

TEST_F(ReportTest, SymbolTablePage) {
    opt.symbol_table = true;
    symbols.define("minus_one", -1, SymFixed, 0x50);
    symbols.define("top", 65535, SymFixed, 0x50);
    symbols.define("above", 65536, SymFixed, 0x50);
    symbols.define("below", -32769, SymVariable, 0x50);
    symbols.define("low", -32768, SymFixed, 0x50);
    symbols.define("a_name_longer_than_twenty", 0x10, SymFixed, 0);
    symbols.define("mac", 0, SymMacro, 0);
    symbols.define("counter", 3, SymVariable, 0x50);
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

TEST_F(ReportTest, SymbolTableStartsANewPageAfterListedLines) {
    opt.symbol_table = true;
    opt.page_length = 65;
    listing.set_page_line(10);
    listing.set_page_number(1);
    listing.set_used(true);
    symbols.define("x1", 1, SymFixed, 0);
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
    EXPECT_EQ(listing.page_line(), 6);
}

}  // namespace
}  // namespace qz05
