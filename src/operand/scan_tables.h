// The character tables of the operand language, shared by the lexer's scan
// and the direct reader so that both read the text alike: the class of
// every character, the characters that continue a name, digit values and
// the reading of a run of digits, and the keywords with their perfect hash.
// All of it is constant.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/token.h"

namespace qz05::scan {

// The class of every character code, as the scan sorts them; the
// terminator (0) is a class of its own.
enum CharClass : uint8_t {
    CIllegal,
    CBlank,
    CDigit,
    CName,
    CDollar,
    CQuote,
    CNewline,
    CAt,
    COperator,
    CTerminator,
};

struct ClassTable {
    uint8_t c[256];
    constexpr ClassTable() : c{} {
        for (int i = 0; i < 256; ++i) c[i] = CIllegal;
        c[0] = CTerminator;
        for (const char* p = "\t "; *p; ++p) c[uint8_t(*p)] = CBlank;
        for (int i = '0'; i <= '9'; ++i) c[i] = CDigit;
        for (int i = 'A'; i <= 'Z'; ++i) c[i] = CName;
        for (int i = 'a'; i <= 'z'; ++i) c[i] = CName;
        for (const char* p = "_.?"; *p; ++p) c[uint8_t(*p)] = CName;
        c[uint8_t('$')] = CDollar;
        for (const char* p = "'\""; *p; ++p) c[uint8_t(*p)] = CQuote;
        c[uint8_t('\n')] = CNewline;
        c[uint8_t('@')] = CAt;
        for (const char* p = "!#%&()*+,-/:;<=>^|~"; *p; ++p) c[uint8_t(*p)] = COperator;
    }
};
inline constexpr ClassTable kClass;

// 0..35 for digits and letters, -1 otherwise.
struct DigitTable {
    int8_t v[256];
    constexpr DigitTable() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        for (int i = '0'; i <= '9'; ++i) v[i] = int8_t(i - '0');
        for (int i = 'A'; i <= 'Z'; ++i) v[i] = int8_t(i - 'A' + 10);
        for (int i = 'a'; i <= 'z'; ++i) v[i] = int8_t(i - 'a' + 10);
    }
};
inline constexpr DigitTable kDigit;

inline constexpr const char* kKeywords[] = {"align", "db", "dd", "ds", "dw", "end", "hi", "label", "lo", "struct", "x"};
inline constexpr int kKeywordCount = 11;
inline constexpr int kFirstKeyword = TokAlign;

// A perfect hash of the packed keywords into 32 slots: the multiplier is
// the first that gives every keyword a slot of its own. A packed name
// holds its length (its bytes are never zero), and one of more than 8
// characters fills all 8 bytes, which no keyword does, so one comparison of
// keys decides.
inline constexpr int kKeywordSlotBits = 5;

constexpr unsigned keyword_slot(uint64_t key, uint64_t multiplier) {
    return unsigned((key * multiplier) >> (64 - kKeywordSlotBits));
}

struct KeywordIndex {
    uint64_t multiplier = 0;
    uint64_t key[1 << kKeywordSlotBits] = {};
    int8_t token[1 << kKeywordSlotBits] = {};
    constexpr KeywordIndex() {
        for (uint64_t m = 0x9E3779B97F4A7C15ull;; m += 0x2545F4914F6CDD1Dull) {
            bool taken[1 << kKeywordSlotBits] = {};
            bool unique = true;
            for (int i = 0; i < kKeywordCount && unique; ++i) {
                const unsigned h = keyword_slot(pack_name(kKeywords[i]), m);
                unique = !taken[h];
                taken[h] = true;
            }
            if (!unique) continue;
            multiplier = m;
            for (int i = 0; i < kKeywordCount; ++i) {
                const unsigned h = keyword_slot(pack_name(kKeywords[i]), m);
                key[h] = pack_name(kKeywords[i]);
                token[h] = int8_t(kFirstKeyword + i);
            }
            return;
        }
    }
};
inline constexpr KeywordIndex kKeywordIndex;

// The keyword token of an identifier packed into `key`, or -1. Every
// identifier is checked; under -i upper-case letters fold, which is
// name_compare's case-insensitive rule for these lower-case keywords.
inline int find_keyword(uint64_t key, bool ignore_case) {
    if (ignore_case) key = fold_packed_name(key);
    const unsigned h = keyword_slot(key, kKeywordIndex.multiplier);
    return kKeywordIndex.key[h] == key ? kKeywordIndex.token[h] : -1;
}

inline bool is_hex_digit(char c) { return kDigit.v[uint8_t(c)] >= 0 && kDigit.v[uint8_t(c)] < 16; }

// Characters that continue a name: name characters and digits.
struct NameTable {
    bool c[256];
    constexpr NameTable() : c{} {
        for (int i = 0; i < 256; ++i) c[i] = kClass.c[i] == CName || kClass.c[i] == CDigit;
    }
};
inline constexpr NameTable kNameChar;

// The digits of `base` at p, as a value that wraps at 32 bits; p moves
// past them.
inline uint32_t scan_digits(const char*& p, uint32_t base) {
    uint32_t value = 0;
    for (;;) {
        const int d = kDigit.v[uint8_t(*p)];
        if (d < 0 || uint32_t(d) >= base) break;
        value = value * base + uint32_t(d);
        ++p;
    }
    return value;
}

}  // namespace qz05::scan
