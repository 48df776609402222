// The listing: page headers and line counting for everything written to the
// listing output, the listed form of each source line, and the directives
// nolist, list, page and title. Every writer of a listing line calls
// listing_advance once after the line, so pagination covers diagnostics,
// summaries and tables as well as source lines.
//
// list_line runs for every statement with -l, so it builds the whole line in
// a local buffer and appends it to a block of lines that goes out with one
// fwrite when full or before anything else is written to the stream; page
// headers are rare and use fprintf directly.
#include <cassert>
#include <climits>
#include <cstdio>
#include <cstring>

#include "listing/listing.h"

#include "core/text.h"

namespace qz05 {

namespace {

// Runs of dashes are taken from the end of this.
constexpr int kDashCount = 200;
constexpr char kDashes[kDashCount + 1] =
    "----------------------------------------------------------------------------------------------------"
    "----------------------------------------------------------------------------------------------------";

// A run of `count` dashes, at most kDashCount of them.
void append_dashes(std::string& out, int count) {
    if (count < 0) count = 0;
    if (count > kDashCount) count = kDashCount;
    out.append(kDashes + kDashCount - count, size_t(count));
}

constexpr int kShownBytes = 7;  // a statement of more than 8 bytes shows 7 and ".."
constexpr int kCodeBytes = 8;   // positions in the code field
constexpr int kUnknownCycles = 99;

// The longest prefix is 29 characters; the cycle field of an odd count may
// add a few more. The source text is at most kLineBufferSize bytes.
constexpr int kLineRoom = 64 + kLineBufferSize;

// At most 16 blanks, stored as one block (a line's room has space after
// what it holds).
constexpr int kMostBlanks = 16;
// The blank address (7) and code (16) fields of a line without either.
constexpr int kBlankFields = 23;
char* put_blanks(char* p, int count) {
    std::memcpy(p, "                ", kMostBlanks);
    return p + count;
}

}  // namespace

Listing::Listing(const AsmOptions& options, const AsmState& state, const Statement& statement, SourceReader& reader,
                 const MemoryImage& image)
    : opt_(options), st_(state), stmt_(statement), reader_(reader), image_(image) {}

void Listing::start_page() {
    page_line_ = 0;
    page_number_ = int16_t(page_number_ + 1);
    if (!stream_) return;
    // The page header as printf would give it ("%*s" of an empty text
    // pads to the width, a negative one counting as its size; "%4d"),
    // formatted here and written with the lines. What stays from page to
    // page (the banner and its padding, the title line) is formatted once
    // per title.
    if (!header_parts_ready_) {
        header_head_.clear();
        const int banner_len = int(std::strlen(banner_));
        header_head_ += banner_;
        int pad;
        if (opt_.listing_width <= 90) {
            pad = opt_.listing_width - banner_len - 10;
        } else {
            header_head_ += "  ";
            header_head_ += notice_;
            pad = opt_.listing_width - banner_len - int(std::strlen(notice_)) - 12;
        }
        header_head_.append(size_t(pad < 0 ? -pad : pad), ' ');
        header_head_ += "Page ";
        header_tail_.assign(1, '\n');
        append_title_line(header_tail_, title_.c_str());
        header_tail_ += '\n';
        header_parts_ready_ = true;
    }
    // One string for every header, so that pages after the first
    // allocate nothing.
    std::string& header = header_;
    header.clear();
    if (page_number_ != 1) header += '\f';
    header += header_head_;
    char number[16];
    int digits;
    if (page_number_ < 0) {
        number[0] = '-';
        digits = 1 + format_decimal(number + 1, uint32_t(-int32_t(page_number_)), 1);
    } else {
        digits = format_decimal(number, uint32_t(page_number_), 1);
    }
    if (digits < 4) header.append(size_t(4 - digits), ' ');
    header.append(number, size_t(digits));
    header += header_tail_;
    // With the lines: whoever writes to the stream directly asks for it
    // afterwards, which writes the block first.
    write(header.data(), header.size());
}

void Listing::title_line(const char* text) {
    FILE* lst = stream();
    if (!lst) return;
    std::string line;
    append_title_line(line, text);
    std::fwrite(line.data(), 1, line.size(), lst);
}

void Listing::append_title_line(std::string& out, const char* text) const {
    if (*text == '\0') {
        append_dashes(out, opt_.listing_width);
        out += '\n';
        return;
    }
    const int k = opt_.listing_width - int(std::strlen(text)) - 3;
    // A text too long for the width leaves both runs empty.
    const int left = k < 0 ? 0 : k / 2;
    const int right = k < 0 ? 0 : (k + 1) / 2;
    append_dashes(out, left);
    out += ' ';
    out += text;
    out += ' ';
    append_dashes(out, right);
    out += '\n';
}

void Listing::cut_line() { reader_.cut_line(opt_.listing_width - opt_.code_column_width); }

// The marker and the text after the fields at `p`, then the line counted.
inline void Listing::end_line(char* line, const char* local, char* p) {
    *p++ = stmt_.from_macro ? '>' : ' ';
    // The text in whole blocks of 16: the line's room holds the last
    // block, and the reader's line is padded for it.
    static_assert(kLineRoom + kMostBlanks >= 64 + kLineBufferSize + 16, "room for the last block");
    const size_t text_len = reader_.line_length();
    assert(text_len <= size_t(kLineBufferSize) && p + text_len <= line + kLineRoom);
    const char* const text = reader_.line();
    for (size_t i = 0; i < text_len; i += 16) std::memcpy(p + i, text + i, 16);
    p += text_len;
    if (line == local) write(line, size_t(p - line));
    else lines_used_ += size_t(p - line);
    advance();
}

// Takes the reader's pending line; true when the listing shows it (lines
// of an expansion only with show_macros).
inline bool Listing::take_pending_line() {
    if (stmt_.from_macro && !opt_.show_macros) {
        reader_.take_line_pending();
        return false;
    }
    if (!reader_.line_pending()) return false;
    reader_.take_line_pending();
    return true;
}

void Listing::list_line() {
    if (!take_pending_line()) return;

    // The line is built where it goes: in the block of lines, or here
    // when the listing shares standard output.
    char local[kLineRoom + kMostBlanks];
    char* const line = line_room(local, kLineRoom + kMostBlanks);
    char* p = line;

    if (stmt_.label_done) {
        // Value line: "%04lx =" or "%08lx =", blanks up to column 23.
        cut_line();
        const int32_t v = stmt_.label_value;
        if (v >= -32768 && v <= 65535) {
            p = put_hex(p, uint32_t(v) & 0xFFFF, 4);
            std::memcpy(p, " =                 ", 19);
            p += 19;
        } else {
            p = put_hex(p, uint32_t(v), 8);
            std::memcpy(p, " =             ", 15);
            p += 15;
        }
        if (opt_.show_cycles) p = put_blanks(p, 5);
    } else {
        const bool code = st_.segment != SegBss;
        // Address field.
        if (stmt_.byte_count != 0 || stmt_.label[0] != '\0') {
            p = put_hex(p, st_.location, 4);
            *p++ = ' ';
            *p++ = code ? ':' : '=';
            *p++ = ' ';
        } else {
            p = put_blanks(p, 7);
        }
        // Code field, 16 characters; the bss segment shows no bytes.
        int shown = 0;
        if (code) {
            // The bytes from the location up to the top of memory; none
            // wraps to $0000. Bytes a data file placed below the location
            // count as more than fit.
            const int32_t room = int32_t(MemoryImage::kSize) - st_.location;
            const int32_t count = stmt_.byte_count < 0 || stmt_.byte_count > room ? room : stmt_.byte_count;
            shown = count > kCodeBytes ? kShownBytes : int(count);
            for (int i = 0; i < shown; ++i) p = put_hex(p, image_.byte(uint16_t(st_.location + i)), 2);
            if (count > kCodeBytes) {
                *p++ = '.';
                *p++ = '.';
                ++shown;
            }
        }
        p = put_blanks(p, 2 * (kCodeBytes - shown));
        cut_line();
        if (opt_.show_cycles) {
            if (stmt_.cycles == 0) {
                p = put_blanks(p, 5);
            } else if (stmt_.cycles == kUnknownCycles) {
                std::memcpy(p, " [  ]", 5);
                p += 5;
            } else if (stmt_.cycles > 0 && stmt_.cycles < 100) {
                std::memcpy(p, " [", 2);
                p += 2;
                *p++ = stmt_.cycles < 10 ? ' ' : char('0' + stmt_.cycles / 10);
                *p++ = char('0' + stmt_.cycles % 10);
                *p++ = ']';
            } else {
                p += std::snprintf(p, 16, " [%2d]", stmt_.cycles);
            }
        }
    }

    end_line(line, local, p);
}

void Listing::list_empty_statement() {
    if (!take_pending_line()) return;
    char local[kLineRoom + kMostBlanks];
    char* const line = line_room(local, kLineRoom + kMostBlanks);
    // No address, no code and no cycles: the fields are blank.
    static_assert(kLineRoom + kMostBlanks >= 2 * kMostBlanks, "room for the blank fields");
    std::memcpy(line, "                ", kMostBlanks);
    std::memcpy(line + kMostBlanks, "                ", kMostBlanks);
    cut_line();
    end_line(line, local, line + (opt_.show_cycles ? kBlankFields + 5 : kBlankFields));
}


void Listing::write(const char* text, size_t length) {
    if (!stream_) return;
    if (is_stdout_) {
        // The console shares standard output: lines go out in order.
        std::fwrite(text, 1, length, stream_);
        return;
    }
    if (!lines_) lines_.reset(new char[kLinesBuffer]);
    if (lines_used_ + length > kLinesBuffer) flush_lines();
    std::memcpy(lines_.get() + lines_used_, text, length);
    lines_used_ += length;
}

void Listing::flush_lines() {
    if (lines_used_ == 0) return;
    std::fwrite(lines_.get(), 1, lines_used_, stream_);
    lines_used_ = 0;
}

void Listing::keep_lines_together(int lines) {
    if (used_ && st_.listing_level > 0 && opt_.page_length != 0 && page_line_ + lines > opt_.page_length)
        page_line_ = -1;
}

void Listing::list_struct_line(bool with_offset, int16_t offset) {
    if (st_.listing_level <= 0 || !stream_) return;
    flush_lines();
    // Cut the text to the room beside the offset column; with no room at
    // all only the line end is left.
    cut_line();
    const char* filler = opt_.show_cycles ? "     " : "";
    if (with_offset)
        std::fprintf(stream_, "%04x =                  %s%s", unsigned(uint16_t(offset)), filler, reader_.line());
    else std::fprintf(stream_, "                        %s%s", filler, reader_.line());
    advance();
}

}  // namespace qz05
