// The lines of a text and the three ways a place in a line is counted:
// the assembler's columns (bytes from 1, the control characters that its
// reader drops not counted), bytes from 0, and the client's units (UTF-16
// code units, the protocol's default, or UTF-8 bytes when the client
// takes them). The language server converts every position it sends or
// reads through here; the text is the one the assembler read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz05::lsp {

// How the client counts the characters of a line.
enum class Encoding : uint8_t { Utf16, Utf8 };

class TextIndex {
public:
    explicit TextIndex(std::string_view text);

    // The count of lines (a text that ends with a line end has an empty
    // last line after it).
    int32_t line_count() const { return int32_t(starts_.size()); }
    // Line `n` (from 0) without its line end (and a carriage return
    // before it); empty past the last line.
    std::string_view line(int32_t n) const;
    // The byte offset in line `n` of the assembler's `column` (from 1),
    // which does not count the control characters other than tab; the end
    // of the line when the column is past it.
    int32_t byte_of_column(int32_t n, int32_t column) const;
    // The offset of a byte of line `n` in the whole text, and back.
    size_t offset_of(int32_t n, int32_t byte) const;

private:
    std::string_view text_;
    std::vector<size_t> starts_;
};

// The client's units of the first `byte` bytes of `line` (a byte that
// starts no valid UTF-8 sequence counts as one unit).
int32_t units_of_bytes(std::string_view line, int32_t byte, Encoding encoding);
// The bytes of `line` that `units` of the client's units cover (up to
// the line's end; never inside a UTF-8 sequence).
int32_t bytes_of_units(std::string_view line, int32_t units, Encoding encoding);

// The range of the word (a name of the assembler's language) that starts
// at byte `at` of `line`: its end, or `at` when none starts there.
int32_t word_end(std::string_view line, int32_t at);
// Where `word` stands whole in `line` (not inside a longer name), from
// byte `from` on; -1 when it does not.
int32_t find_word(std::string_view line, std::string_view word, int32_t from = 0);

}  // namespace qz05::lsp
