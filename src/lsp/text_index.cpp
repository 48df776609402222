// Lines and the counting of places in them (see text_index.h).
#include "lsp/text_index.h"

#include "operand/scan_tables.h"

namespace qz05::lsp {

namespace {

// The length of the UTF-8 sequence that starts at `i`, or 1 for a byte
// that starts none (or one cut short).
size_t sequence_length(std::string_view s, size_t i) {
    // Unsigned, since a plain char may be negative from 0x80 up and would fail the range tests
    // below.
    const auto c = uint8_t(s[i]);
    size_t n = 1;
    // The bytes 0xF5 to 0xFF fall through to the next test and get 1 there; 0x80 to 0xC1 match no
    // branch and keep the 1.
    if (c >= 0xF0 && c <= 0xF4) n = 4;
    else if (c >= 0xE0) n = c <= 0xEF ? 3 : 1;
    else if (c >= 0xC2) n = 2;
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// In UTF-16 a four-byte sequence is a surrogate pair, so two units; a shorter one, or a stray
// byte, is one.
size_t units_of_sequence(size_t length, Encoding encoding) {
    if (encoding == Encoding::Utf8) return length;
    return length == 4 ? 2 : 1;
}

// The lexer's own classes of characters.
bool is_name_start(char c) { return scan::kClass.c[uint8_t(c)] == scan::CName; }
bool is_name_char(char c) { return scan::kNameChar.c[uint8_t(c)]; }

}  // namespace

// Only a view is kept, so the caller's text must outlive the index. `starts_` always holds at
// least the 0, so even an empty text has one line; "a\nb" gives 0 and 2.
TextIndex::TextIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts_.push_back(i + 1);
}

std::string_view TextIndex::line(int32_t n) const {
    if (n < 0 || n >= line_count()) return {};
    const size_t begin = starts_[size_t(n)];
    size_t end = size_t(n) + 1 < starts_.size() ? starts_[size_t(n) + 1] - 1 : text_.size();
    if (end > begin && text_[end - 1] == '\r') --end;
    return text_.substr(begin, end - begin);
}

int32_t TextIndex::byte_of_column(int32_t n, int32_t column) const {
    const std::string_view l = line(n);
    int32_t counted = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        // Tested before the byte is counted: in the bytes a, 0x01, b, c, column 3 gives byte 3, as
        // 0x01 adds nothing. A column of 1 or less gives byte 0.
        if (counted + 1 >= column) return int32_t(i);
        const auto c = uint8_t(l[i]);
        if (c >= 0x20 || c == '\t') ++counted;
    }
    return int32_t(l.size());
}

size_t TextIndex::offset_of(int32_t n, int32_t byte) const {
    if (n < 0) return 0;
    if (n >= line_count()) return text_.size();
    const std::string_view l = line(n);
    // Held to the line without its line end, so the offset never runs into the next line.
    const size_t b = byte < 0 ? 0 : size_t(byte) > l.size() ? l.size() : size_t(byte);
    return starts_[size_t(n)] + b;
}

int32_t units_of_bytes(std::string_view line, int32_t byte, Encoding encoding) {
    size_t units = 0;
    const size_t end = byte < 0 ? 0 : size_t(byte) > line.size() ? line.size() : size_t(byte);
    // A `byte` inside a sequence counts that whole sequence: byte 1 of a two-byte character is
    // already one UTF-16 unit.
    for (size_t i = 0; i < end;) {
        const size_t n = sequence_length(line, i);
        units += units_of_sequence(n, encoding);
        i += n;
    }
    return int32_t(units);
}

int32_t bytes_of_units(std::string_view line, int32_t units, Encoding encoding) {
    size_t i = 0;
    // `left` may go below zero: one unit into a surrogate pair leaves 1 - 2 = -1, and the result
    // is past all four bytes.
    for (int64_t left = units; left > 0 && i < line.size();) {
        const size_t n = sequence_length(line, i);
        left -= int64_t(units_of_sequence(n, encoding));
        i += n;
    }
    return int32_t(i);
}

int32_t word_end(std::string_view line, int32_t at) {
    if (at < 0 || size_t(at) >= line.size() || !is_name_start(line[size_t(at)])) return at;
    size_t i = size_t(at);
    while (i < line.size() && is_name_char(line[i])) ++i;
    return int32_t(i);
}

int32_t find_word(std::string_view line, std::string_view word, int32_t from) {
    if (word.empty()) return -1;
    // The search resumes one byte on, not after the word, so overlapping matches are tried too.
    // For "ab" in "abab ab", places 0 and 2 fail on a neighbouring letter and 5 is returned.
    for (size_t at = line.find(word, size_t(from < 0 ? 0 : from)); at != std::string_view::npos;
         at = line.find(word, at + 1)) {
        const bool starts = at == 0 || !is_name_char(line[at - 1]);
        const bool ends = at + word.size() >= line.size() || !is_name_char(line[at + word.size()]);
        if (starts && ends) return int32_t(at);
    }
    return -1;
}

}  // namespace qz05::lsp
