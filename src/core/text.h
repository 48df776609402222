// Small text helpers that several modules share: the hexadecimal digits,
// the value of a hexadecimal digit, a name packed into one word for table
// lookups and name comparisons, the decimal formatter, and the two console
// lines that more than one module prints (the progress line and "Can't
// create output file").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/records.h"

namespace qz05 {

inline constexpr char kHexUpper[] = "0123456789ABCDEF";  // object records
inline constexpr char kHexLower[] = "0123456789abcdef";  // the listing and the memory map

// Every byte's two hexadecimal digits, of the given set.
struct HexPairs {
    char c[256][2];
    constexpr explicit HexPairs(const char* digits) : c{} {
        for (int i = 0; i < 256; ++i) {
            c[i][0] = digits[i >> 4];
            c[i][1] = digits[i & 0xF];
        }
    }
};
inline constexpr HexPairs kHexPairs{kHexLower};
inline constexpr HexPairs kHexPairsUpper{kHexUpper};

// `value` as `digits` lower-case hexadecimal digits (its low bits); returns
// the position after them. An even count is written a byte at a time.
inline char* put_hex(char* p, uint32_t value, int digits) {
    int i = digits;
    for (; i >= 2; i -= 2, value >>= 8) std::memcpy(p + i - 2, kHexPairs.c[value & 0xFF], 2);
    if (i == 1) p[0] = kHexLower[value & 0xF];
    return p + digits;
}

// The decimal digits of `value`, at least `min_digits` of them (zeros in
// front, as "%0*u" writes them), into `out` (room for 10); returns how many.
inline int format_decimal(char* out, uint32_t value, int min_digits) {
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < min_digits);
    for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    return n;
}

// The value of a hexadecimal digit (either case), or -1.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Up to 8 characters of a name as one little-endian word (the first
// character in the low byte), for the tables of mnemonics and keywords.
constexpr uint64_t pack_name(const char* s) {
    uint64_t key = 0;
    for (int i = 0; i < 8 && s[i]; ++i) key |= uint64_t(uint8_t(s[i])) << (8 * i);
    return key;
}

// The same, read as one word from a buffer with 8 readable bytes at `s`
// (the lexer's copy of a name, the line): the first min(length, 8) bytes,
// the rest cleared.
inline uint64_t pack_padded_name(const char* s, size_t length) {
    uint64_t key;
    std::memcpy(&key, s, 8);
    return length < 8 ? key & ~(~uint64_t(0) << (8 * length)) : key;
}

// A packed name with its upper-case letters made lower-case (the
// case-insensitive key of names compared with lower-case ones).
constexpr uint64_t fold_packed_name(uint64_t key) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t high = ones * 0x80;
    const uint64_t low7 = key & ~high;
    const uint64_t upper = (low7 + ones * (0x80 - 'A')) & ~(low7 + ones * (0x80 - 'Z' - 1)) & ~key & high;
    return key | (upper >> 2);
}


// "Reading line %5d\r" for line n: every 100th line, or every 25th with
// -v; never with -q, nor with --error-format=gnu.
inline void print_progress(FILE* progress, const AsmOptions& options, int32_t n) {
    // The gnu form's errors go to the same stream, where a progress line
    // (which ends with a carriage return, not a line end) would begin the
    // next error's line for every program that reads them.
    if (options.quiet || options.gnu_errors) return;
    if (n % 100 == 0 || (options.verbose && n % 25 == 0)) std::fprintf(progress, "Reading line %5d\r", int(n));
}

// "Can't create output file NAME." on the console.
inline void print_unwritable(FILE* console, const char* name) {
    std::fprintf(console, "Can't create output file %s.\n", name);
}

}  // namespace qz05
