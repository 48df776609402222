// The object file writers: S-records and Intel hex record by record, the
// binary image in one piece.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "output/object_writer.h"

#include "core/error_code.h"
#include "core/text.h"

namespace qz05 {
namespace {

constexpr const char* kFormatNames[kObjectFormats] = {"binary", "s-records", "intel-hex"};
constexpr uint32_t kRecordBoundary = 32;  // a record never crosses a multiple of 32
constexpr size_t kObjectBuffer = 1 << 16;
// Room for the longest record of either format: "S1" (or ':'), count,
// address, Intel's type field, 32 data bytes, checksum, '\n'.
constexpr size_t kRecordText = 2 + 2 + 4 + 2 + 2 * kRecordBoundary + 2 + 1;


char* put_hex2(char* p, unsigned v) {
    std::memcpy(p, kHexPairsUpper.c[v & 0xFF], 2);
    return p + 2;
}

char* put_hex4(char* p, unsigned v) {
    p = put_hex2(p, (v >> 8) & 0xFF);
    return put_hex2(p, v & 0xFF);
}

// A data record of n bytes at the address, as text ending in '\n'; returns
// its length. Formats 1 (S1) and 2 (Intel hex type 00).
size_t format_data_record(char* text, ObjectFormat format, uint16_t address, const uint8_t* bytes, unsigned n) {
    char* p = text;
    unsigned sum = (address >> 8) + (address & 0xFF);
    if (format == FormatSRecords) {
        *p++ = 'S';
        *p++ = '1';
        p = put_hex2(p, n + 3);
        sum += n + 3;
    } else {
        *p++ = ':';
        p = put_hex2(p, n);
        sum += n;
    }
    p = put_hex4(p, address);
    if (format != FormatSRecords) {
        *p++ = '0';
        *p++ = '0';
    }
    for (unsigned i = 0; i < n; ++i) {
        p = put_hex2(p, bytes[i]);
        sum += bytes[i];
    }
    p = put_hex2(p, format == FormatSRecords ? (~sum & 0xFF) : (-sum & 0xFF));
    *p++ = '\n';
    return size_t(p - text);
}

// An open object file with its own large buffer; closes it if the writer
// leaves early.
class ObjectFile {
public:
    ObjectFile(const ObjectOutput& a, const char* name, const char* mode) : a_(a), name_(name) {
        // The console first, so that an object written to standard output
        // follows the messages printed so far.
        fflush(a.console);
        f_ = a.files.open_pending(name, mode);
        if (!f_) fail_without_file();
        // Left uninitialised: the stream fills it (new, for C++ libraries
        // without make_unique_for_overwrite, such as Emscripten's).
        buffer_.reset(new char[kObjectBuffer]);
        setvbuf(f_, buffer_.get(), _IOFBF, kObjectBuffer);
    }
    ~ObjectFile() {
        if (f_) fclose(f_);
    }
    ObjectFile(const ObjectFile&) = delete;
    ObjectFile& operator=(const ObjectFile&) = delete;

    void write(const void* data, size_t n) {
        if (ok_ && n != 0 && fwrite(data, 1, n, f_) != n) ok_ = false;
    }
    void write(const char* text) { write(text, strlen(text)); }

    // Closes the file; any failure so far drops it and ends the run.
    void close() {
        if (ferror(f_)) ok_ = false;
        if (fclose(f_) != 0) ok_ = false;
        f_ = nullptr;
        if (!ok_) {
            a_.files.discard_pending(name_);
            fail_without_file();
        }
    }

private:
    [[noreturn]] void fail_without_file() {
        print_unwritable(a_.console, name_);
        throw AsmExit{2};
    }

    const ObjectOutput& a_;
    const char* name_;
    FILE* f_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    bool ok_ = true;
};

void print_start_address(FILE* stream, uint16_t start) {
    fprintf(stream, "Program start address is at $%04x (%u).\n", start, unsigned(start));
}

// The binary summary: "No code generated." or the range and size, then the
// start address when one was given.
void print_binary_summary(FILE* stream, bool any, uint32_t low, uint32_t high, uint16_t start) {
    if (!any) {
        fputs("No code generated.\n", stream);
    } else {
        fprintf(stream, "Wrote binary from address $%04x through $%04x.\nTotal size %ld bytes.\n", unsigned(low),
                unsigned(high), long(high - low + 1));
    }
    if (start != kNoStartAddress) print_start_address(stream, start);
}

void write_records(const ObjectOutput& a, const char* name, ObjectFormat format, uint32_t limit) {
    ObjectFile file(a, name, "w");
    if (a.options.verbose) fprintf(a.console, "Writing %s file \"%s\".\n", kFormatNames[format], name);

    char text[kRecordText];
    uint8_t bytes[kRecordBoundary];
    // The data records are collected and written in pieces of many.
    char block[64 * kRecordText];
    size_t used = 0;
    uint16_t records = 0;
    uint32_t address = 0;
    while (address < limit) {
        // Eight unused addresses at once: sparse images scan quickly.
        if ((address & 7) == 0 && a.image.used_bits(address >> 3) == 0) {
            address += 8;
            continue;
        }
        if (!a.image.used(uint16_t(address))) {
            ++address;
            continue;
        }
        uint32_t stop = (address | (kRecordBoundary - 1)) + 1;
        if (stop > limit) stop = limit;
        // The run of used addresses, eight at a time where all eight are.
        unsigned n = 0;
        while (address + n < stop) {
            const uint32_t at = address + n;
            if ((at & 7) == 0 && stop - at >= 8 && a.image.used_bits(at >> 3) == 0xFF) {
                std::memcpy(bytes + n, a.image.data() + at, 8);
                n += 8;
                continue;
            }
            if (!a.image.used(uint16_t(at))) break;
            bytes[n] = a.image.byte(uint16_t(at));
            ++n;
        }
        if (used + kRecordText > sizeof block) {
            file.write(block, used);
            used = 0;
        }
        used += format_data_record(block + used, format, uint16_t(address), bytes, n);
        ++records;
        address += n;
    }
    file.write(block, used);

    char* p = text;
    if (format == FormatSRecords) {
        // S5: the count of data records.
        unsigned sum = 0x03 + (records >> 8) + (records & 0xFF);
        memcpy(p, "S503", 4);
        p = put_hex4(p + 4, records);
        p = put_hex2(p, ~sum & 0xFF);
        *p++ = '\n';
    }

    uint16_t start = a.start_address;
    if (start == kNoStartAddress && a.options.fill_value == FillZeros) start = 0x0000;

    if (format == FormatIntelHex) {
        uint16_t end_address = start == kNoStartAddress ? 0x0000 : start;
        unsigned sum = (end_address >> 8) + (end_address & 0xFF) + 0x01;
        memcpy(p, ":00", 3);
        p = put_hex4(p + 3, end_address);
        *p++ = '0';
        *p++ = '1';
        p = put_hex2(p, -sum & 0xFF);
        *p++ = '\n';
    } else if (start != kNoStartAddress) {
        unsigned sum = 0x03 + (start >> 8) + (start & 0xFF);
        memcpy(p, "S903", 4);
        p = put_hex4(p + 4, start);
        p = put_hex2(p, ~sum & 0xFF);
        *p++ = '\n';
    }
    file.write(text, size_t(p - text));
    file.close();

    if (a.options.verbose && start != kNoStartAddress) print_start_address(a.console, start);
}

void write_binary(const ObjectOutput& a, const char* name, uint32_t limit) {
    if (a.options.verbose) {
        fputs("Checking binary file boundaries.\n", a.console);
        fflush(a.console);
    }
    // The used range, eight addresses at a time where none is used.
    uint32_t low = 0;
    while (low < limit) {
        if ((low & 7) == 0 && low + 8 <= limit && a.image.used_bits(low >> 3) == 0) low += 8;
        else if (a.image.used(uint16_t(low))) break;
        else ++low;
    }
    const bool any = low < limit;
    uint32_t high = 0;
    if (any) {
        high = limit - 1;
        while (!a.image.used(uint16_t(high))) {
            if ((high & 7) == 7 && high >= 8 && a.image.used_bits(high >> 3) == 0) high -= 8;
            else --high;
        }
    }

    // No code: no file, and none of an earlier run is left under its name.
    if (!any) a.files.remove_pending(name);
    if (any) {
        ObjectFile file(a, name, "wb");
        if (a.options.verbose) fprintf(a.console, "Writing %s file \"%s\".\n", kFormatNames[0], name);
        file.write(a.image.data() + low, high - low + 1);
        file.close();
    }

    // The listing tells what was written only once the file is complete: a
    // failed write has ended the run before this.
    uint16_t start = a.start_address;
    if (a.listing.is_file()) {
        print_binary_summary(a.listing.stream(), any, low, high, start);
        a.listing.advance();
        fputc('\f', a.listing.stream());
    }

    if (a.options.verbose) print_binary_summary(a.console, any, low, high, start);
}

}  // namespace

void write_object(const ObjectOutput& output, const char* name, ObjectFormat format, uint32_t limit) {
    if (limit > 65536) limit = 65536;
    if (format == FormatSRecords || format == FormatIntelHex) {
        write_records(output, name, format, limit);
    } else {
        write_binary(output, name, limit);
    }
}

}  // namespace qz05
