// Object file writer: after a clean pass 2 the driver hands the memory image
// to write_object, which dumps it as a raw binary image, Motorola S-records
// or Intel hex and reports what it wrote. S-records and Intel hex carry only
// the bytes the program emitted; the binary image covers the lowest to the
// highest emitted address, gaps included, and carries no address itself.
//
// The file is a pending output: it replaces the previous one only at the end
// of a run that succeeds. A failed write never passes for success: the
// partial file is dropped and the run ends with exit code 2.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/assembler.h"

namespace qz05 {
namespace {

constexpr const char* kFormatNames[] = {"binary", "s-records", "intel-hex"};
constexpr uint32_t kRecordBoundary = 32;  // a record never crosses a multiple of 32
constexpr uint16_t kNoStartAddress = 0xFFFF;
constexpr size_t kObjectBuffer = 1 << 16;
// Room for the longest record of either format: "S1" (or ':'), count,
// address, Intel's type field, 32 data bytes, checksum, '\n'.
constexpr size_t kRecordText = 2 + 2 + 4 + 2 + 2 * kRecordBoundary + 2 + 1;

const char kHexDigits[] = "0123456789ABCDEF";

char* put_hex2(char* p, unsigned v) {
    *p++ = kHexDigits[(v >> 4) & 15];
    *p++ = kHexDigits[v & 15];
    return p;
}

char* put_hex4(char* p, unsigned v) {
    p = put_hex2(p, (v >> 8) & 0xFF);
    return put_hex2(p, v & 0xFF);
}

// A data record of n bytes at the address, as text ending in '\n'; returns
// its length. Formats 1 (S1) and 2 (Intel hex type 00).
size_t format_data_record(char* text, int format, uint16_t address, const uint8_t* bytes,
                          unsigned n) {
    char* p = text;
    unsigned sum = (address >> 8) + (address & 0xFF);
    if (format == 1) {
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
    if (format != 1) {
        *p++ = '0';
        *p++ = '0';
    }
    for (unsigned i = 0; i < n; ++i) {
        p = put_hex2(p, bytes[i]);
        sum += bytes[i];
    }
    p = put_hex2(p, format == 1 ? (~sum & 0xFF) : (-sum & 0xFF));
    *p++ = '\n';
    return size_t(p - text);
}

// An open object file with its own large buffer; closes it if the writer
// leaves early.
class ObjectFile {
public:
    ObjectFile(Assembler& a, const char* name, const char* mode) : a_(a), name_(name) {
        // The console first, so that an object written to standard output
        // follows the messages printed so far.
        fflush(a.out);
        f_ = a.files->open_pending(name, mode);
        if (!f_) fail_without_file();
        buffer_ = std::make_unique<char[]>(kObjectBuffer);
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
            a_.files->discard_pending(name_);
            fail_without_file();
        }
    }

private:
    [[noreturn]] void fail_without_file() {
        a_.report_unwritable(name_);
        throw AsmExit{2};
    }

    Assembler& a_;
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
        fprintf(stream, "Wrote binary from address $%04x through $%04x.\nTotal size %ld bytes.\n",
                unsigned(low), unsigned(high), long(high - low + 1));
    }
    if (start != kNoStartAddress) print_start_address(stream, start);
}

void write_records(Assembler& a, const char* name, int format, uint32_t limit) {
    ObjectFile file(a, name, "w");
    if (a.opt.verbose) fprintf(a.out, "Writing %s file \"%s\".\n", kFormatNames[format], name);

    char text[kRecordText];
    uint8_t bytes[kRecordBoundary];
    uint16_t records = 0;
    uint32_t address = 0;
    while (address < limit) {
        // Eight unused addresses at once: sparse images scan quickly.
        if ((address & 7) == 0 && a.image_.used_bits(address >> 3) == 0) {
            address += 8;
            continue;
        }
        if (!a.image_.used(uint16_t(address))) {
            ++address;
            continue;
        }
        uint32_t stop = (address | (kRecordBoundary - 1)) + 1;
        if (stop > limit) stop = limit;
        unsigned n = 0;
        while (address + n < stop && a.image_.used(uint16_t(address + n))) {
            bytes[n] = a.image_.byte(uint16_t(address + n));
            ++n;
        }
        file.write(text, format_data_record(text, format, uint16_t(address), bytes, n));
        ++records;
        address += n;
    }

    char* p = text;
    if (format == 1) {
        // S5: the count of data records.
        unsigned sum = 0x03 + (records >> 8) + (records & 0xFF);
        memcpy(p, "S503", 4);
        p = put_hex4(p + 4, records);
        p = put_hex2(p, ~sum & 0xFF);
        *p++ = '\n';
    }

    uint16_t start = a.st.start_address;
    if (start == kNoStartAddress && a.opt.fill_value == 0) start = 0x0000;

    if (format == 2) {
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

    if (a.opt.verbose && start != kNoStartAddress) print_start_address(a.out, start);
}

void write_binary(Assembler& a, const char* name, uint32_t limit) {
    if (a.opt.verbose) {
        fputs("Checking binary file boundaries.\n", a.out);
        fflush(a.out);
    }
    uint32_t low = limit;
    uint32_t high = 0;
    for (uint32_t address = 0; address < limit; ++address) {
        if (a.image_.used(uint16_t(address))) {
            low = address;
            break;
        }
    }
    bool any = low < limit;
    if (any) {
        high = limit - 1;
        while (!a.image_.used(uint16_t(high))) --high;
    }

    // No code: no file, and an old file of the same name stays untouched.
    if (any) {
        ObjectFile file(a, name, "wb");
        if (a.opt.verbose) fprintf(a.out, "Writing %s file \"%s\".\n", kFormatNames[0], name);
        file.write(a.image_.data() + low, high - low + 1);
        file.close();
    }

    // The listing tells what was written only once the file is complete: a
    // failed write has ended the run before this.
    uint16_t start = a.st.start_address;
    if (a.listing_.stream() && !a.listing_.is_stdout()) {
        print_binary_summary(a.listing_.stream(), any, low, high, start);
        a.listing_.advance();
        fputc('\f', a.listing_.stream());
    }

    if (a.opt.verbose) print_binary_summary(a.out, any, low, high, start);
}

}  // namespace

void Assembler::write_object(const char* name, int format, uint32_t limit) {
    if (limit > 65536) limit = 65536;
    if (format == 1 || format == 2) {
        write_records(*this, name, format, limit);
    } else {
        write_binary(*this, name, limit);
    }
}

}  // namespace qz05
