// The listing: page headers and line counting for everything written to the
// listing output, the listed form of each source line, and the directives
// nolist, list, page and title. Every writer of a listing line calls
// listing_advance once after the line, so pagination covers diagnostics,
// summaries and tables as well as source lines.
//
// list_line runs for every statement with -l, so it builds the whole line in
// a local buffer and writes it with one fwrite; page headers are rare and
// use fprintf directly.
#include <climits>
#include <cstdio>
#include <cstring>

#include "driver/assembler.h"

namespace qz05 {

namespace {

// Runs of dashes are taken from the end of this.
constexpr int kDashCount = 200;
constexpr char kDashes[kDashCount + 1] =
    "----------------------------------------------------------------------------------------------------"
    "----------------------------------------------------------------------------------------------------";

const char* dash_run(int count) {
    if (count < 0) count = 0;
    if (count > kDashCount) count = kDashCount;
    return kDashes + kDashCount - count;
}

constexpr char kHex[] = "0123456789abcdef";
constexpr int kShownBytes = 7;   // a statement of more than 8 bytes shows 7 and ".."
constexpr int kCodeBytes = 8;    // positions in the code field
constexpr int kUnknownCycles = 99;

// The longest prefix is 29 characters; the cycle field of an odd count may
// add a few more. The source text is at most kLineBufferSize bytes.
constexpr int kLineRoom = 64 + kLineBufferSize;

char* put_hex(char* p, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) p[i] = kHex[value & 0xF], value >>= 4;
    return p + digits;
}

char* put_blanks(char* p, int count) {
    std::memset(p, ' ', size_t(count));
    return p + count;
}

}  // namespace

void Assembler::listing_advance() {
    st.listing_used = true;
    if (st.page_line != -1) {
        if (opt.page_length == 0) return;
        const int n = st.page_line;
        st.page_line = int16_t(n + 1);
        if (n < opt.page_length - 4) return;
    }
    st.page_line = 0;
    st.page_number = int16_t(st.page_number + 1);
    FILE* lst = st.listing;
    if (!lst) return;
    if (st.page_number != 1) std::fputc('\f', lst);
    const int banner_len = int(std::strlen(banner()));
    if (opt.listing_width <= 90) {
        std::fprintf(lst, "%s%*sPage %4d\n", banner(), opt.listing_width - banner_len - 10, "",
                     st.page_number);
    } else {
        const char* notice = copyright();
        std::fprintf(lst, "%s  %s%*sPage %4d\n", banner(), notice,
                     opt.listing_width - banner_len - int(std::strlen(notice)) - 12, "",
                     st.page_number);
    }
    print_title_line(st.listing_title.c_str());
    std::fputc('\n', lst);
}

void Assembler::print_title_line(const char* text) {
    FILE* lst = st.listing;
    if (!lst) return;
    if (*text == '\0') {
        std::fputs(dash_run(opt.listing_width), lst);
        std::fputc('\n', lst);
        return;
    }
    const int k = opt.listing_width - int(std::strlen(text)) - 3;
    // A text too long for the width leaves both runs empty.
    const int left = k < 0 ? 0 : k / 2;
    const int right = k < 0 ? 0 : (k + 1) / 2;
    std::fprintf(lst, "%s %s %s\n", dash_run(left), text, dash_run(right));
}

void Assembler::cut_line_buffer() {
    int w = opt.listing_width - opt.code_column_width;
    // With no room left the line keeps only its '\n'.
    if (w < 0) w = 0;
    if (w > kLineBufferSize - 2) w = kLineBufferSize - 2;
    reader_.cut_line(w);
}

void Assembler::list_line() {
    if (stmt.from_macro && !opt.show_macros) {
        reader_.take_line_pending();
        return;
    }
    if (!reader_.line_pending()) return;
    reader_.take_line_pending();

    char line[kLineRoom];
    char* p = line;
    const char marker = stmt.from_macro ? '>' : ' ';

    if (stmt.label_done) {
        // Value line: "%04lx =" or "%08lx =", blanks up to column 23.
        cut_line_buffer();
        const int32_t v = stmt.label_value;
        if (v >= -32768 && v <= 65535) {
            p = put_hex(p, uint32_t(v) & 0xFFFF, 4);
            std::memcpy(p, " =                 ", 19);
            p += 19;
        } else {
            p = put_hex(p, uint32_t(v), 8);
            std::memcpy(p, " =             ", 15);
            p += 15;
        }
        if (opt.show_cycles) p = put_blanks(p, 5);
    } else {
        const bool code = st.segment != SegBss;
        // Address field.
        if (stmt.byte_count != 0 || stmt.label[0] != '\0') {
            p = put_hex(p, st.location, 4);
            *p++ = ' ';
            *p++ = code ? ':' : '=';
            *p++ = ' ';
        } else {
            p = put_blanks(p, 7);
        }
        // Code field, 16 characters; the bss segment shows no bytes.
        int shown = 0;
        if (code) {
            shown = stmt.byte_count > kCodeBytes ? kShownBytes : stmt.byte_count;
            for (int i = 0; i < shown; ++i)
                p = put_hex(p, image_.byte(uint16_t(st.location + i)), 2);
            if (stmt.byte_count > kCodeBytes) {
                *p++ = '.';
                *p++ = '.';
                ++shown;
            }
        }
        p = put_blanks(p, 2 * (kCodeBytes - shown));
        cut_line_buffer();
        if (opt.show_cycles) {
            if (stmt.cycles == 0) {
                p = put_blanks(p, 5);
            } else if (stmt.cycles == kUnknownCycles) {
                std::memcpy(p, " [  ]", 5);
                p += 5;
            } else if (stmt.cycles > 0 && stmt.cycles < 100) {
                std::memcpy(p, " [", 2);
                p += 2;
                *p++ = stmt.cycles < 10 ? ' ' : char('0' + stmt.cycles / 10);
                *p++ = char('0' + stmt.cycles % 10);
                *p++ = ']';
            } else {
                p += std::snprintf(p, 16, " [%2d]", stmt.cycles);
            }
        }
    }

    *p++ = marker;
    const size_t text_len = strnlen(reader_.line(), kLineBufferSize - 1);
    std::memcpy(p, reader_.line(), text_len);
    p += text_len;
    if (st.listing) std::fwrite(line, 1, size_t(p - line), st.listing);
    listing_advance();
}

int Assembler::listing_directive(uint16_t argument) {
    switch (argument) {
    case 0:  // nolist; never wraps round to a positive level
        if (st.listing_level > INT16_MIN) --st.listing_level;
        return 0;
    case 1:  // list
        if (st.listing_level < INT16_MAX) ++st.listing_level;
        return 0;
    case 2: {  // page [n]
        int n = 99;
        if (st.addr_form == 1 && expr_top() >= 0) {
            const ExprEntry& top = expr_top_entry();
            if (top.kind == ExprNumber && (top.value < 1 || top.value > 99)) return ErrRange;
            const ExprEntry e = expr_pop();
            n = e.kind == ExprNumber ? e.value : 0;
        }
        if (st.listing_used && st.listing_level > 0 && opt.page_length != 0 &&
            st.page_line + n > opt.page_length)
            st.page_line = -1;
        return 0;
    }
    case 3:  // title "text"
        if (expr_top() >= 0 && expr_top_entry().kind == ExprString) {
            const ExprEntry e = expr_pop();
            st.listing_title = e.text;
        }
        return 0;
    default:
        return 0;
    }
}

}  // namespace qz05
