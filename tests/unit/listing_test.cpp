// Listing: page headers, title lines, pagination, the listed form of a
// statement (checked both as exact lines and against snprintf of the
// printf formats the lines are defined by), the cut of long source text,
// the page break that keeps lines together, and a title that shows from
// the next page. The rig wires the records, a reader over in-memory files
// and an image to the listing as the driver does; the directives that
// drive the listing are tested with the driver.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "listing/listing.h"
#include "source/source_reader.h"
#include "listing_rig.h"
#include "test_support.h"

namespace qz05 {
namespace {

constexpr const char* kBanner = "QZ05 Assembler for M6805 [1.32].";
constexpr const char* kNotice = "Copyright (C) 2026 The QZ05 Developers";

using test::read_all;
using test::split;

int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

struct ListingTest : ::testing::Test, test::ListingRig<> {
    FILE* lst = std::tmpfile();

    ListingTest() {
        listing.set_banner(kBanner, kNotice);
        listing.open(lst, false);
        listing.set_title("DEMO.A05");
        image.alloc(-1);
        for (int i = 0; i < 65536; ++i) image.store(uint16_t(i), uint8_t(i * 7 + 1));
        // Mid-page with paging off, so single lines come out alone;
        // tests of headers start a fresh listing.
        opt.page_length = 0;
        listing.set_page_line(0);
        listing.set_page_number(1);
    }

    void fresh_listing(int16_t page_length) {
        opt.page_length = page_length;
        listing.set_page_line(-1);
        listing.set_page_number(0);
    }
    ~ListingTest() override {
        reader.close_all();
        // Delivering lines reports nothing.
        EXPECT_TRUE(reporter.codes.empty());
        std::fclose(lst);
    }

    // Makes `text` the reader's current line, delivered while listing is
    // on, so that it is pending.
    void deliver(const std::string& text) {
        reader.close_all();
        files.files["line.a05"] = text;
        const int16_t level = st.listing_level;
        st.listing_level = 1;
        ASSERT_EQ(reader.open_file("line.a05"), 0);
        ASSERT_EQ(reader.read_line(), 0);
        st.listing_level = level;
    }

    // Sets up one statement and lists it; returns what was written.
    std::string list(const char* text) {
        deliver(text);
        std::fflush(listing.stream());
        const long before = std::ftell(lst);
        listing.list_line();
        std::fflush(listing.stream());
        std::fseek(lst, before, SEEK_SET);
        std::string written;
        char buf[1024];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, lst)) > 0) written.append(buf, n);
        std::fseek(lst, 0, SEEK_END);
        return written;
    }
};

// ---------------------------------------------------------------- headers

TEST_F(ListingTest, HeaderAtWidth79) {
    fresh_listing(65);
    opt.listing_width = 79;
    listing.advance();
    const std::string header = std::string(kBanner) + std::string(37, ' ') + "Page    1";
    EXPECT_EQ(header.size(), 78u);
    EXPECT_EQ(read_all(listing.stream()),
              header + "\n" + std::string(34, '-') + " DEMO.A05 " + std::string(34, '-') + "\n\n");
    EXPECT_EQ(listing.page_line(), 0);
    EXPECT_EQ(listing.page_number(), 1);
    EXPECT_TRUE(listing.used());
}

TEST_F(ListingTest, HeaderAtWidth132CarriesTheNotice) {
    fresh_listing(65);
    opt.listing_width = 132;
    listing.set_page_number(11);  // the next page is 12 and starts with a form feed
    listing.advance();
    const std::string header = "\f" + std::string(kBanner) + "  " + kNotice + std::string(50, ' ') + "Page   12";
    EXPECT_EQ(header.size(), 1u + 131u);
    EXPECT_EQ(read_all(listing.stream()),
              header + "\n" + std::string(60, '-') + " DEMO.A05 " + std::string(61, '-') + "\n\n");
}

TEST_F(ListingTest, HeaderAtWidth91UsesTheWideForm) {
    fresh_listing(65);
    opt.listing_width = 91;
    listing.advance();
    const std::string first = split(read_all(listing.stream()), '\n')[0];
    EXPECT_EQ(first, std::string(kBanner) + "  " + kNotice + std::string(9, ' ') + "Page    1");
}

TEST_F(ListingTest, TitleLineCentring) {
    struct Case {
        int width;
        std::string text;
        std::string expected;
    };
    const std::string long77(77, 'T');
    const std::string long150(150, 'L');
    const Case cases[] = {
        {79, "AB", std::string(37, '-') + " AB " + std::string(37, '-') + "\n"},
        {79, "ABC", std::string(36, '-') + " ABC " + std::string(37, '-') + "\n"},
        {60, "Symbol Table", std::string(22, '-') + " Symbol Table " + std::string(23, '-') + "\n"},
        {79, std::string(76, 'T'), " " + std::string(76, 'T') + " \n"},  // k = 0
        {79, long77, " " + long77 + " \n"},                              // k = -1
        {79, long150, " " + long150 + " \n"},
        {79, "", std::string(79, '-') + "\n"},
        {200, "", std::string(200, '-') + "\n"},
        {200, "X", std::string(98, '-') + " X " + std::string(98, '-') + "\n"},
    };
    for (const Case& c : cases) {
        std::FILE* f = std::tmpfile();
        listing.open(f, false);
        opt.listing_width = int16_t(c.width);
        listing.title_line(c.text.c_str());
        EXPECT_EQ(read_all(f), c.expected) << c.width << " '" << c.text << "'";
        std::fclose(f);
    }
    listing.open(lst, false);
}

// ---------------------------------------------------------------- pagination

TEST_F(ListingTest, PageBreakAtExactlyPageLength) {
    fresh_listing(20);
    listing.advance();
    for (int i = 1; i <= 40; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "line %d\n", i);
        list(text);
    }
    const std::vector<std::string> pages = split(read_all(listing.stream()), '\f');
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(count_lines(pages[0]), 20);
    EXPECT_EQ(count_lines(pages[1]), 20);
    EXPECT_EQ(count_lines(pages[2]), 3 + 6);
    // The 17th line closes page 1; the 18th opens page 2 after its header.
    EXPECT_NE(pages[0].find(" line 17\n"), std::string::npos);
    EXPECT_EQ(pages[0].find(" line 18\n"), std::string::npos);
    EXPECT_EQ(pages[1].rfind(kBanner, 0), 0u);
    EXPECT_NE(pages[1].find("Page    2\n"), std::string::npos);
    EXPECT_NE(pages[2].find("Page    3\n"), std::string::npos);
    EXPECT_EQ(split(pages[1], '\n')[3], std::string(24, ' ') + "line 18");
}

TEST_F(ListingTest, NoPagingWithZeroPageLength) {
    fresh_listing(0);
    listing.advance();
    for (int i = 0; i < 500; ++i) list("x\n");
    std::string all = read_all(listing.stream());
    EXPECT_EQ(all.find('\f'), std::string::npos);
    EXPECT_EQ(count_lines(all), 3 + 500);
    // A forced page still gets its header.
    listing.set_page_line(-1);
    listing.advance();
    all = read_all(listing.stream());
    ASSERT_NE(all.find('\f'), std::string::npos);
    EXPECT_EQ(all.substr(all.find('\f') + 1, 32), kBanner);
    EXPECT_NE(all.find("Page    2\n"), std::string::npos);
}

// ---------------------------------------------------------------- listed lines

TEST_F(ListingTest, CodeLines) {
    opt.listing_width = 79;
    image.store(0x100, 0xa6);
    image.store(0x101, 0x01);
    image.store(0x102, 0xb7);
    st.location = 0x100;
    stmt.byte_count = 3;
    EXPECT_EQ(list(" lda #1\n"), "0100 : a601b7" + std::string(10, ' ') + "  lda #1\n");

    // A label alone shows its address and no bytes; bss marks '='.
    stmt.byte_count = 0;
    std::strcpy(stmt.label, "here");
    EXPECT_EQ(list("here\n"), "0100 : " + std::string(16, ' ') + " here\n");
    st.segment = SegBss;
    st.location = 0x80;
    stmt.byte_count = 2;
    EXPECT_EQ(list("buf ds 2\n"), "0080 = " + std::string(16, ' ') + " buf ds 2\n");

    // Blank and comment lines have blank address and code fields.
    st.segment = SegCode;
    stmt.byte_count = 0;
    stmt.label[0] = '\0';
    EXPECT_EQ(list("; note\n"), std::string(23, ' ') + " ; note\n");

    // 12 bytes show as 7 and "..", 8 bytes show all of them.
    for (int i = 0; i < 12; ++i) image.store(uint16_t(0x200 + i), uint8_t(0x10 + i));
    st.location = 0x200;
    stmt.byte_count = 12;
    EXPECT_EQ(list(" db 1\n"), "0200 : 10111213141516..  db 1\n");
    stmt.byte_count = 8;
    EXPECT_EQ(list(" db 2\n"), "0200 : 1011121314151617  db 2\n");

    // Only the bytes up to the top of memory show: none wraps to $0000.
    image.store(0xffff, 0xee);
    image.store(0x0000, 0x9d);
    st.location = 0xffff;
    stmt.byte_count = 2;
    EXPECT_EQ(list(" wrap\n"), "ffff : ee" + std::string(14, ' ') + "  wrap\n");
    for (int i = 0; i < 16; ++i) image.store(uint16_t(0xfff0 + i), uint8_t(0x20 + i));
    st.location = 0xfffa;
    stmt.byte_count = 12;
    EXPECT_EQ(list(" ds 12\n"), "fffa : 2a2b2c2d2e2f" + std::string(4, ' ') + "  ds 12\n");
    st.location = 0xfff0;
    stmt.byte_count = 20;
    EXPECT_EQ(list(" ds 20\n"), "fff0 : 20212223242526..  ds 20\n");
    // A data file whose later records lie below its first one.
    stmt.byte_count = -14;
    EXPECT_EQ(list(" include\n"), "fff0 : 20212223242526..  include\n");
    st.location = 0xfffc;
    EXPECT_EQ(list(" include\n"), "fffc : 2c2d2e2f" + std::string(8, ' ') + "  include\n");

    // Nothing pending, nothing written.
    reader.take_line_pending();
    const std::string before = read_all(listing.stream());
    listing.list_line();
    EXPECT_EQ(read_all(listing.stream()), before);
}

TEST_F(ListingTest, CycleField) {
    opt.show_cycles = true;
    opt.code_column_width = 30;
    st.location = 0x10;
    image.store(0x10, 0x9d);
    stmt.byte_count = 1;
    struct Case {
        int cycles;
        const char* field;
    };
    const Case cases[] = {{0, "     "}, {2, " [ 2]"}, {10, " [10]"}, {98, " [98]"}, {99, " [  ]"}};
    for (const Case& c : cases) {
        stmt.cycles = c.cycles;
        EXPECT_EQ(list(" nop\n"), "0010 : 9d" + std::string(14, ' ') + c.field + "  nop\n") << c.cycles;
    }
}

TEST_F(ListingTest, ValueLines) {
    struct Case {
        int32_t value;
        bool cycles;
        std::string expected;
    };
    const std::string text = "k equ 1\n";
    const Case cases[] = {
        {-1, false, "ffff =" + std::string(17, ' ') + " " + text},
        {0x1234, false, "1234 =" + std::string(17, ' ') + " " + text},
        {65535, false, "ffff =" + std::string(17, ' ') + " " + text},
        {-32768, false, "8000 =" + std::string(17, ' ') + " " + text},
        {65536, false, "00010000 =" + std::string(13, ' ') + " " + text},
        {-32769, false, "ffff7fff =" + std::string(13, ' ') + " " + text},
        {-1, true, "ffff =" + std::string(17 + 5, ' ') + " " + text},
        {65536, true, "00010000 =" + std::string(13 + 5, ' ') + " " + text},
    };
    stmt.label_done = true;
    std::strcpy(stmt.label, "k");
    for (const Case& c : cases) {
        stmt.label_value = c.value;
        opt.show_cycles = c.cycles;
        opt.code_column_width = c.cycles ? 30 : 25;
        EXPECT_EQ(list(text.c_str()), c.expected) << c.value;
    }
}

TEST_F(ListingTest, MacroLines) {
    stmt.from_macro = true;
    st.location = 0x40;
    image.store(0x40, 0x4f);
    stmt.byte_count = 1;
    // Without -m expansion lines vanish and the pending line is dropped.
    EXPECT_EQ(list(" clra\n"), "");
    EXPECT_FALSE(reader.line_pending());
    opt.show_macros = true;
    EXPECT_EQ(list(" clra\n"), "0040 : 4f" + std::string(14, ' ') + "> clra\n");
    stmt.label_done = true;
    stmt.label_value = 5;
    EXPECT_EQ(list("n set 5\n"), "0005 =" + std::string(17, ' ') + ">n set 5\n");
}

// The hand formatter against snprintf of the printf formats, over the
// combinations that change the layout.
std::string reference_line(const AsmOptions& opt, const AsmState& st, const Statement& stmt, const MemoryImage& image,
                           const std::string& text) {
    char buf[512];
    std::string s;
    const char marker = stmt.from_macro ? '>' : ' ';
    // The cut, as the listing defines it.
    std::string t = text;
    const int w = opt.listing_width - opt.code_column_width;
    if (int(t.size()) > w) t = t.substr(0, size_t(w < 0 ? 0 : w)) + "\n";
    if (stmt.label_done) {
        const long v = stmt.label_value;
        if (v >= -32768 && v <= 65535)
            std::snprintf(buf, sizeof buf, "%04lx =                 %s%c%s", static_cast<unsigned long>(v & 0xFFFF),
                          opt.show_cycles ? "     " : "", marker, t.c_str());
        else
            std::snprintf(buf, sizeof buf, "%08lx =             %s%c%s", static_cast<unsigned long>(uint32_t(v)),
                          opt.show_cycles ? "     " : "", marker, t.c_str());
        return buf;
    }
    if (stmt.byte_count != 0 || stmt.label[0] != '\0') {
        std::snprintf(buf, sizeof buf, "%04x %c ", unsigned(st.location), st.segment == 2 ? '=' : ':');
        s += buf;
    } else {
        s += "       ";
    }
    int positions = 0;
    if (st.segment != 2) {
        const int shown = stmt.byte_count > 8 ? 7 : stmt.byte_count;
        for (int i = 0; i < shown; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", image.byte(uint16_t(st.location + i)));
            s += buf;
        }
        positions = shown;
        if (stmt.byte_count > 8) s += "..", ++positions;
    }
    for (; positions < 8; ++positions) s += "  ";
    if (opt.show_cycles) {
        if (stmt.cycles == 0) {
            s += "     ";
        } else if (stmt.cycles == 99) {
            s += " [  ]";
        } else {
            std::snprintf(buf, sizeof buf, " [%2d]", stmt.cycles);
            s += buf;
        }
    }
    std::snprintf(buf, sizeof buf, "%c%s", marker, t.c_str());
    return s + buf;
}

TEST_F(ListingTest, MatchesThePrintfFormats) {
    opt.show_macros = true;
    const std::string texts[] = {"\n", " lda #1 ; load\n", std::string(251, 'w') + "\n", std::string(60, 'q') + "\n"};
    const int32_t values[] = {0, 7, -1, 65535, 65536, -32768, -32769, INT32_MIN, INT32_MAX};
    int checked = 0;
    for (int width : {60, 79, 132, 200}) {
        for (int c = 0; c <= 2; ++c) {
            opt.listing_width = int16_t(width);
            opt.show_cycles = c > 0;
            opt.code_column_width = int16_t(25 + 5 * c);
            for (int seg : {0, 2}) {
                for (int bytes : {0, 1, 3, 8, 9, 12, 255}) {
                    for (int cycles : {0, 3, 42, 99, 100, -5}) {
                        for (bool label : {false, true}) {
                            for (bool macro : {false, true}) {
                                for (const std::string& text : texts) {
                                    st.segment = int16_t(seg);
                                    st.location = uint16_t(0xfff8 + bytes);
                                    stmt.byte_count = uint16_t(bytes);
                                    stmt.cycles = cycles;
                                    std::strcpy(stmt.label, label ? "lbl" : "");
                                    stmt.from_macro = macro;
                                    stmt.label_done = false;
                                    const std::string expected = reference_line(opt, st, stmt, image, text);
                                    ASSERT_EQ(list(text.c_str()), expected) << width << " c" << c << " seg" << seg
                                                                            << " bytes" << bytes << " cycles" << cycles;
                                    ++checked;
                                }
                            }
                        }
                    }
                }
            }
            stmt.label_done = true;
            for (int32_t v : values) {
                for (const std::string& text : texts) {
                    stmt.label_value = v;
                    stmt.from_macro = v & 1;
                    const std::string expected = reference_line(opt, st, stmt, image, text);
                    ASSERT_EQ(list(text.c_str()), expected) << width << " value " << v;
                    ++checked;
                }
            }
            stmt.label_done = false;
        }
    }
    EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------- the cut

TEST_F(ListingTest, CutKeepsTheLineInsideTheWidth) {
    struct Case {
        int width;
        int column;
        size_t text_len;  // characters before the '\n' after the cut
    };
    const std::string text(251, 'a');
    // clang-format off
    const Case cases[] = {
        {79, 25, 54},  {79, 30, 49},  {79, 35, 44},  {60, 25, 35},
        {200, 25, 175}, {79, 79, 0},  {79, 80, 0},   {60, 85, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        opt.listing_width = int16_t(c.width);
        opt.code_column_width = int16_t(c.column);
        reader.place_line(text);
        reader.cut_line(opt.listing_width - opt.code_column_width);
        EXPECT_EQ(std::string(reader.line()), std::string(c.text_len, 'a') + "\n") << c.width << " " << c.column;
    }
    // A short line is left alone.
    opt.listing_width = 79;
    opt.code_column_width = 25;
    reader.place_line(" nop");
    reader.cut_line(opt.listing_width - opt.code_column_width);
    EXPECT_STREQ(reader.line(), " nop\n");
    // Exactly the room: 53 characters and the '\n' fit in 54.
    reader.place_line(std::string(53, 'b'));
    reader.cut_line(opt.listing_width - opt.code_column_width);
    EXPECT_EQ(std::string(reader.line()), std::string(53, 'b') + "\n");
}

TEST_F(ListingTest, ManyCycleOptionsLeaveNoSourceText) {
    // -c given twelve times: the column is 85, beyond the width.
    opt.show_cycles = true;
    opt.code_column_width = 25 + 5 * 12;
    st.location = 0x100;
    stmt.byte_count = 1;
    stmt.cycles = 3;
    image.store(0x100, 0x9d);
    EXPECT_EQ(list((" nop" + std::string(240, ' ') + "; c\n").c_str()),
              "0100 : 9d" + std::string(14, ' ') + " [ 3] \n");
    stmt.label_done = true;
    stmt.label_value = 65536;
    EXPECT_EQ(list("big equ $10000\n"), "00010000 =" + std::string(18, ' ') + " \n");
}

// ---------------------------------------------------------------- page breaks and titles

TEST_F(ListingTest, KeepLinesTogether) {
    struct Case {
        int16_t page_length;
        bool used;
        int16_t listing_level;
        int16_t page_line;
        int lines;
        int16_t page_line_after;
    };
    // page_length 65: a new page when the lines would end past line 65.
    // clang-format off
    const Case cases[] = {
        {65, true, 1, 50, 5, 50},    // they still fit
        {65, true, 1, 50, 50, -1},   // they do not
        {65, true, 1, 50, 15, 50},   // 50 + 15 is not above 65
        {65, true, 1, 50, 16, -1},
        {65, true, 1, 0, 99, -1},    // 99 lines never fit in 65
        {65, true, 1, 0, 65, 0},
        {65, true, 2, 60, 10, -1},
        {0, true, 1, 60, 99, 60},    // paging off
        {65, false, 1, 60, 99, 60},  // nothing listed yet
        {65, true, 0, 60, 99, 60},   // listing off
        {65, true, -1, 60, 99, 60},
    };
    // clang-format on
    for (const Case& c : cases) {
        opt.page_length = c.page_length;
        listing.set_used(c.used);
        st.listing_level = c.listing_level;
        listing.set_page_line(c.page_line);
        listing.keep_lines_together(c.lines);
        EXPECT_EQ(listing.page_line(), c.page_line_after)
            << c.page_length << " used " << c.used << " level " << c.listing_level << " line " << c.page_line
            << " lines " << c.lines;
    }
}

TEST_F(ListingTest, TitleShowsFromTheNextPage) {
    fresh_listing(20);
    listing.advance();
    listing.set_title("Main loop");
    EXPECT_EQ(listing.title(), "Main loop");
    listing.break_page();
    EXPECT_EQ(listing.page_line(), -1);
    listing.advance();
    const std::vector<std::string> pages = split(read_all(listing.stream()), '\f');
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(split(pages[0], '\n')[1], std::string(34, '-') + " DEMO.A05 " + std::string(34, '-'));
    EXPECT_EQ(split(pages[1], '\n')[1], std::string(33, '-') + " Main loop " + std::string(34, '-'));
    EXPECT_EQ(listing.page_number(), 2);
}

}  // namespace
}  // namespace qz05
