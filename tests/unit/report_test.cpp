// The end-of-pass-1 report: undefined names in name order with the line of
// their first use, the debug file's symbol records, and the symbol table
// page, written through the listing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "listing/debug_info.h"
#include "listing/listing.h"
#include "listing/symbol_report.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "listing_rig.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::read_all;

struct ReportTest : ::testing::Test, test::ListingRig<>, UndefinedNames {
    FILE* out = std::tmpfile();
    FILE* lst = std::tmpfile();
    SymbolTable symbols{reporter};
    // Declared after out because its initializer copies that stream pointer; members are built in
    // declaration order.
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
        std::fclose(lst);
    }
    // The names reported undefined, each with its first use's line.
    std::vector<std::string> undefined;
    void undefined_name(const Symbol& symbol) override {
        undefined.push_back(symbol.name + ":" + std::to_string(symbol.value));
    }
    void report() { end_of_pass1_report({opt, symbols, listing, debug, *this}); }
};

// The report hands each undefined name to the driver, in name order, with
// the line of its first use (kept wide: past line 32,767 it is the real
// number); it writes nothing of its own for them.
TEST_F(ReportTest, UndefinedLabelsReportedInNameOrder) {
    int32_t value;
    symbols.reference("zeta", value, false, 30);
    symbols.reference("alpha", value, false, 5);
    symbols.reference("far", value, false, 40000);
    symbols.define("defined", 1, SymFixed, 0);
    report();
    EXPECT_EQ(undefined, (std::vector<std::string>{"alpha:5", "far:40000", "zeta:30"}));
    EXPECT_EQ(read_all(out), "");
    EXPECT_EQ(read_all(listing.stream()), "");
}

// A pass cut short reports none: they may be defined in what it did not
// read.
TEST_F(ReportTest, NoUndefinedNamesAfterAPassCutShort) {
    int32_t value;
    symbols.reference("zeta", value, false, 30);
    end_of_pass1_report({opt, symbols, listing, debug, *this, false});
    EXPECT_TRUE(undefined.empty());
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
    const std::string expected(
        "\x00"
        "\x01"
        "a"
        "\xd0"
        "\xff\xff\xff\xff"
        "\x01"
        "b"
        "\x50"
        "\x12\x34"
        "\x00",
        14);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(symbols.find("a")->flags, 0xd0);
    EXPECT_EQ(read_all(listing.stream()), "");  // no -t: no page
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
    const std::string expected = dashes + " Symbol Table " + dashes + "\n" +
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
    EXPECT_EQ(read_all(listing.stream()), expected);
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
        "QZ05 Assembler for M6805 [1.32]." +
        std::string(37, ' ') + "Page    2\n" + std::string(35, '-') + " T.A05 " + std::string(36, '-') + "\n" + "\n" +
        title +
        "\n"
        "              Symbol   Value        Decimal\n"
        "\n"
        "                  x1 : $0001              1\n"
        "\n1 labels used\n\n";
    EXPECT_EQ(read_all(listing.stream()), expected);
    // Header lines are not counted: title, blank, column header, blank,
    // one symbol and the summary.
    EXPECT_EQ(listing.page_line(), 6);
}

TEST(SymbolLine, MatchesThePrintfFormats) {
    // Edge values and random ones, names short, exactly 20 and longer, of
    // every type the page shows.
    std::vector<int32_t> values = {0,     1,      -1,        9,          10,        -32768,    -32769,        65535,
                                   65536, 99999,  -9999,     1000000000, INT32_MAX, INT32_MIN, INT32_MIN + 1, -100000,
                                   4095,  0x7FFF, -123456789};
    std::mt19937 random(1224u);
    for (int i = 0; i < 2000; ++i) values.push_back(int32_t(random()) >> (random() % 32));
    const std::vector<std::string> names = {"",
                                            "a",
                                            "L00000",
                                            std::string(19, 'n'),
                                            std::string(20, 'n'),
                                            std::string(21, 'n'),
                                            std::string(31, 'x') + "?_."};
    std::vector<char> out;
    size_t index = 0;
    for (int32_t value : values) {
        for (SymbolType type : {SymFixed, SymVariable, SymMacro}) {
            Symbol sym;
            sym.name = names[index++ % names.size()];
            sym.type = type;
            sym.value = value;
            char expected[128];
            const long v = value;
            if (type == SymMacro) std::snprintf(expected, sizeof expected, "%20s : <macro>\n", sym.name.c_str());
            else if (v >= -32768 && v <= 65535)
                std::snprintf(expected, sizeof expected, "%20s : $%04lx     %10ld%s\n", sym.name.c_str(),
                              static_cast<unsigned long>(v & 0xFFFF), v, type == SymVariable ? "   *" : "");
            else
                std::snprintf(expected, sizeof expected, "%20s : $%08lx %10ld%s\n", sym.name.c_str(),
                              static_cast<unsigned long>(uint32_t(value)), v, type == SymVariable ? "   *" : "");
            out.assign(sym.name.size() + kSymbolLineRoom, '#');
            const size_t n = format_symbol_line(sym, out.data());
            ASSERT_EQ(std::string(out.data(), n), std::string(expected)) << value;
        }
    }
}

}  // namespace
}  // namespace qz05
