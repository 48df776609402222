// The listing as the driver runs it: the notice that heads wide pages is
// the run's copyright, and the nolist/list/page/title directives move the
// listing level, break the page and set the title through the listing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "assembler_probe.h"
#include "test_support.h"

namespace qz05 {
namespace {

constexpr const char* kBanner = "QZ05 Assembler for M6805 [1.32].";
constexpr const char* kNotice = "Copyright (C) 2026 The QZ05 Developers";

using test::read_all;
using test::split;

struct DriverListingTest : ::testing::Test {
    MemoryFiles files;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* lst = std::tmpfile();
    Assembler a{out, err, files};
    AssemblerProbe p{a};

    DriverListingTest() {
        p.listing().set_banner(kBanner, kNotice);
        p.listing().open(lst, false);
        p.listing().set_title("DEMO.A05");
        // Mid-page with paging off; tests of headers start a fresh listing.
        p.opt().page_length = 0;
        p.listing().set_page_line(0);
        p.listing().set_page_number(1);
    }

    void fresh_listing(int16_t page_length) {
        p.opt().page_length = page_length;
        p.listing().set_page_line(-1);
        p.listing().set_page_number(0);
    }
    ~DriverListingTest() override {
        // The run object closes what it holds; these streams are the test's.
        p.listing().open(nullptr, false);
        std::fclose(out);
        std::fclose(err);
        std::fclose(lst);
    }
};

// ---------------------------------------------------------------- headers

TEST_F(DriverListingTest, HeaderAtWidth132CarriesTheNotice) {
    ASSERT_STREQ(CommandLine::copyright(), kNotice);
    fresh_listing(65);
    p.opt().listing_width = 132;
    p.listing().set_page_number(11);  // the next page is 12 and starts with a form feed
    p.listing().advance();
    const std::string header = "\f" + std::string(kBanner) + "  " + kNotice + std::string(50, ' ') + "Page   12";
    EXPECT_EQ(header.size(), 1u + 131u);
    EXPECT_EQ(read_all(p.listing().stream()),
              header + "\n" + std::string(60, '-') + " DEMO.A05 " + std::string(61, '-') + "\n\n");
}

// ---------------------------------------------------------------- directives

TEST_F(DriverListingTest, ListAndNolistMoveTheLevel) {
    p.st().listing_level = 1;
    EXPECT_EQ(p.listing_directive(0), 0);
    EXPECT_EQ(p.st().listing_level, 0);
    EXPECT_EQ(p.listing_directive(1), 0);
    EXPECT_EQ(p.listing_directive(1), 0);
    EXPECT_EQ(p.st().listing_level, 2);
    // A level kept off by the command line never wraps round to positive.
    p.st().listing_level = -12345;
    for (int i = 0; i < 40000; ++i) p.listing_directive(0);
    EXPECT_EQ(p.st().listing_level, INT16_MIN);
    p.st().listing_level = INT16_MAX;
    p.listing_directive(1);
    EXPECT_EQ(p.st().listing_level, INT16_MAX);
}

TEST_F(DriverListingTest, PageDirective) {
    RecordingSink sink;
    a.install_sink(sink);
    struct Case {
        bool operand;
        ExprKind kind;
        int32_t n;
        int16_t page_line;
        int result;
        int16_t page_line_after;
        int top_after;
    };
    // page_length 65: room for 61 counted lines after the header.
    // clang-format off
    const Case cases[] = {
        {true, ExprNumber, 5, 50, 0, 50, -1},    // 10 lines still fit
        {true, ExprNumber, 50, 50, 0, -1, -1},   // they do not
        {true, ExprNumber, 15, 50, 0, 50, -1},   // 50 + 15 is not above 65
        {true, ExprNumber, 16, 50, 0, -1, -1},
        // refused, and reported: with no source open, in one listing line
        {true, ExprNumber, 0, 50, ErrRange, 51, 0},
        {true, ExprNumber, 100, 0, ErrRange, 1, 0},
        {true, ExprNumber, -3, 0, ErrRange, 1, 0},
        {true, ExprUndefined, 0, 50, 0, 50, -1},  // reads as 0
        {false, ExprNumber, 0, 0, 0, -1, -1},     // 99 lines never fit in 65
    };
    // clang-format on
    for (const Case& c : cases) {
        p.opt().page_length = 65;
        p.listing().set_used(true);
        p.st().listing_level = 1;
        p.listing().set_page_line(c.page_line);
        p.st().addr_form = c.operand ? 1 : 0;
        p.expr().reset();
        if (c.operand) p.expr().push(c.kind, c.n);
        EXPECT_EQ(sink.outcome(p.listing_directive(2)), c.result) << c.n;
        EXPECT_EQ(p.listing().page_line(), c.page_line_after) << c.n;
        EXPECT_EQ(p.expr().top(), c.top_after) << c.n;
    }

    // No page break when nothing is listed or paging is off.
    for (int variant = 0; variant < 3; ++variant) {
        p.opt().page_length = variant == 0 ? 0 : 65;
        p.listing().set_used(variant != 1);
        p.st().listing_level = variant == 2 ? 0 : 1;
        p.listing().set_page_line(60);
        p.st().addr_form = 0;
        p.expr().reset();
        EXPECT_EQ(p.listing_directive(2), 0);
        EXPECT_EQ(p.listing().page_line(), 60) << variant;
    }
}

TEST_F(DriverListingTest, TitleDirectiveShowsFromTheNextPage) {
    fresh_listing(20);
    p.listing().advance();
    p.expr().push_string("Main loop", 9);
    EXPECT_EQ(p.listing_directive(3), 0);
    EXPECT_EQ(p.listing().title(), "Main loop");
    EXPECT_EQ(p.expr().top(), -1);
    p.listing().set_page_line(-1);
    p.listing().advance();
    const std::vector<std::string> pages = split(read_all(p.listing().stream()), '\f');
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(split(pages[0], '\n')[1], std::string(34, '-') + " DEMO.A05 " + std::string(34, '-'));
    EXPECT_EQ(split(pages[1], '\n')[1], std::string(33, '-') + " Main loop " + std::string(34, '-'));
}

}  // namespace
}  // namespace qz05
