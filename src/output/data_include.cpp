// The data file readers: raw bytes, and S1 and Intel hex records.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "output/data_include.h"

#include "core/error_code.h"
#include "core/text.h"

namespace qz05 {
namespace {

constexpr size_t kDataLimit = 16384;  // data bytes taken from one file
constexpr int kHexLineBuffer = 128;   // longer lines come in pieces
constexpr int kMinRecordBytes = 1;
constexpr int kMaxRecordBytes = 56;  // the longest record still fits the buffer

// The value of two hexadecimal digits, or -1.
int hex_pair(const char* p) {
    int high = hex_digit_value(p[0]);
    if (high < 0) return -1;
    int low = hex_digit_value(p[1]);
    if (low < 0) return -1;
    return high * 16 + low;
}

class InputFile {
public:
    explicit InputFile(FILE* f) : f_(f) {}
    ~InputFile() {
        if (f_) fclose(f_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    FILE* get() const { return f_; }

private:
    FILE* f_;
};

}  // namespace

int DataReader::read_binary_file(const char* path) {
    InputFile file(files_.open_stream(path, "rb"));
    if (!file.get()) return ErrFileNotFound;
    // One byte more than the limit tells whether the file holds more.
    unsigned char buffer[kDataLimit + 1];
    size_t n = fread(buffer, 1, sizeof buffer, file.get());
    const bool too_long = n > kDataLimit;
    if (too_long) n = kDataLimit;
    for (size_t i = 0; i < n; ++i) image_.emit_byte(buffer[i]);
    return too_long ? int(ErrRange) : stmt_.pending_error;
}

int DataReader::read_hex_file(const char* path) {
    InputFile file(files_.open_stream(path, "r"));
    if (!file.get()) return ErrFileNotFound;

    size_t budget = kDataLimit;
    int32_t line_count = 0;
    bool have_expected = false;
    int32_t expected = 0;  // the address after the last data byte, not wrapped at $FFFF
    char line[kHexLineBuffer];

    for (;;) {
        // Cleared, so fields past the end of a short line read as NUL (never
        // a hex digit) instead of an earlier line's text.
        memset(line, 0, sizeof line);
        if (!fgets(line, sizeof line, file.get())) break;
        ++line_count;
        print_progress(progress_, opt_, line_count);

        int count;
        int high;
        int low;
        unsigned sum;
        int pos;
        bool motorola;
        switch (line[0]) {
        case '\n':
        case ';':
            continue;
        case '\r':
            // A CR LF empty line, as text mode on a DOS host would read it.
            if (line[1] == '\n') continue;
            return ErrHexLine;
        case 'S': {
            if (line[1] != '1') continue;  // S0, S5, S9 and the rest carry no data
            int c = hex_pair(line + 2);
            count = c - 3;
            if (c < 0 || count < kMinRecordBytes || count > kMaxRecordBytes) return ErrHexLine;
            high = hex_pair(line + 4);
            low = hex_pair(line + 6);
            if (high < 0 || low < 0) return ErrHexLine;
            sum = unsigned(c + high + low);
            pos = 8;
            motorola = true;
            break;
        }
        case ':': {
            int type = hex_pair(line + 7);
            if (type < 0) return ErrHexLine;
            if (type != 0) continue;
            count = hex_pair(line + 1);
            if (count < kMinRecordBytes || count > kMaxRecordBytes) return ErrHexLine;
            high = hex_pair(line + 3);
            low = hex_pair(line + 5);
            if (high < 0 || low < 0) return ErrHexLine;
            sum = unsigned(count + high + low);
            pos = 9;
            motorola = false;
            break;
        }
        default:
            return ErrHexLine;
        }

        // Later records keep their distance from the first one.
        uint16_t address = uint16_t(high * 256 + low);
        if (have_expected)
            stmt_.byte_count += address - expected;
        have_expected = true;
        expected = address;

        for (int i = 0; i < count; ++i) {
            if (budget == 0) return ErrRange;  // more data than the limit
            --budget;
            int b = hex_pair(line + pos);
            if (b < 0) return ErrHexLine;
            pos += 2;
            sum += unsigned(b);
            ++expected;
            image_.emit_byte(b);
        }

        int checksum = hex_pair(line + pos);
        unsigned wanted = motorola ? (~sum & 0xFF) : (-sum & 0xFF);
        if (checksum < 0 || unsigned(checksum) != wanted) return ErrHexLine;
    }
    return stmt_.pending_error;
}

}  // namespace qz05
