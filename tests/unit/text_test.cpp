// The text helpers: packing and case-folding names, hex digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/text.h"

namespace qz05 {
namespace {

TEST(Text, FoldPackedNameLowersExactlyTheUpperCaseLetters) {
    // Every byte value in every position, among neighbours that must not
    // change (a carry or borrow between bytes would show there).
    const uint8_t neighbours[] = {0x00, 0x40, 0x41, 0x5A, 0x5B, 0x60, 0x7F, 0x80, 0xC1, 0xFF};
    for (uint8_t around : neighbours) {
        for (int position = 0; position < 8; ++position) {
            for (int c = 0; c < 256; ++c) {
                uint64_t key = 0, expected = 0;
                for (int i = 0; i < 8; ++i) {
                    const uint8_t b = i == position ? uint8_t(c) : around;
                    const uint8_t lower = b >= 'A' && b <= 'Z' ? uint8_t(b + 0x20) : b;
                    key |= uint64_t(b) << (8 * i);
                    expected |= uint64_t(lower) << (8 * i);
                }
                ASSERT_EQ(fold_packed_name(key), expected) << "byte " << c << " at " << position;
            }
        }
    }
}

TEST(Text, PackName) {
    EXPECT_EQ(pack_name(""), 0u);
    EXPECT_EQ(pack_name("lda"), 0x61646Cu);
    // Only the first 8 characters count.
    EXPECT_EQ(pack_name("abcdefghij"), pack_name("abcdefgh"));
    EXPECT_EQ(fold_packed_name(pack_name("BrSeT")), pack_name("brset"));
}

// The hexadecimal writer against printf's "%0*x" (the low `digits` digits
// of the value), for every count of digits and values at the edges.
TEST(Text, PutHexWritesWhatPrintfWrites) {
    const uint32_t values[] = {0,     1,      0x9,     0xA,        0xF,         0x10,        0xFF,       0x100,
                               0xABC, 0xFFFF, 0x12345, 0x7FFFFFFF, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu};
    for (int digits = 1; digits <= 8; ++digits) {
        for (uint32_t v : values) {
            char got[16] = {};
            char* end = put_hex(got, v, digits);
            EXPECT_EQ(end - got, digits);
            const uint32_t low = digits == 8 ? v : v & ((1u << (4 * digits)) - 1);
            char want[16];
            std::snprintf(want, sizeof want, "%0*x", digits, unsigned(low));
            EXPECT_EQ(std::string(got, size_t(digits)), std::string(want)) << digits << " digits of " << v;
        }
    }
}

}  // namespace
}  // namespace qz05
