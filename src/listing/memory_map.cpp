// Memory usage map: with -u the driver appends to the listing, after pass 2,
// one character per target address ('x' used, '-' unused) in rows of 64.
// Rows without a used address are left out, so a program that occupies a
// few small areas of the 64 KB space gets a short map.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "listing/memory_map.h"

#include "core/text.h"

namespace qz05 {
namespace {

constexpr uint32_t kRowAddresses = 64;
constexpr uint32_t kGroupAddresses = 16;  // a blank after every 16 characters
// "%04x : ", 64 marks, 4 blanks and the line end.
constexpr size_t kRowText = 7 + kRowAddresses + kRowAddresses / kGroupAddresses + 1;

// The marks of the eight addresses of each byte of the used bitmap, the
// lowest address (bit 0) first.
struct Marks {
    char c[256][8];
    constexpr Marks() : c{} {
        for (int b = 0; b < 256; ++b)
            for (int i = 0; i < 8; ++i) c[b][i] = (b >> i) & 1 ? 'x' : '-';
    }
};
constexpr Marks kMarks;


}  // namespace

void print_memory_map(Listing& listing, const MemoryImage& image, uint32_t size) {
    // Each write asks for the stream again: a page header that a line
    // starts may wait in the listing's block of lines.
    listing.title_line("Memory Usage Map ('x'=used, '-'=unused)");
    listing.advance();
    fputs("\n", listing.stream());
    listing.advance();

    if (size > 65536) size = 65536;
    char row[kRowText];
    for (uint32_t start = 0; start < size; start += kRowAddresses) {
        // A row is 8 bytes of the used bitmap.
        bool any = false;
        for (uint32_t i = 0; i < kRowAddresses / 8; ++i) any |= image.used_bits(start / 8 + i) != 0;
        if (!any) continue;

        char* p = row;
        p = put_hex(p, start, 4);
        *p++ = ' ';
        *p++ = ':';
        *p++ = ' ';
        for (uint32_t group = start / 8; group < (start + kRowAddresses) / 8; group += kGroupAddresses / 8) {
            for (uint32_t k = 0; k < kGroupAddresses / 8; ++k, p += 8)
                std::memcpy(p, kMarks.c[image.used_bits(group + k)], 8);
            *p++ = ' ';
        }
        *p++ = '\n';
        fwrite(row, 1, size_t(p - row), listing.stream());
        listing.advance();
    }

    fputs("\n", listing.stream());
    listing.advance();
}

}  // namespace qz05
