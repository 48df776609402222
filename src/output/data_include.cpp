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
const char kTooMuchData[] = "a data file gives at most 16384 bytes";
static_assert(kDataLimit == 16384, "the message names the limit");
constexpr int kHexLineBuffer = 128;  // longer lines come in pieces
constexpr int kMinRecordBytes = 1;
constexpr int kMaxRecordBytes = 56;  // the longest record still fits the buffer
// Intel hex records that set the upper part of the addresses that follow.
constexpr int kExtendedSegment = 2;
constexpr int kExtendedLinear = 4;

// The value of two hexadecimal digits, or -1.
int hex_pair(const char* p) {
    int high = hex_digit_value(p[0]);
    if (high < 0) return -1;
    int low = hex_digit_value(p[1]);
    if (low < 0) return -1;
    return high * 16 + low;
}

// A data file open for raw reading, read in chunks; closes it on every way
// out. A read that fails ends the run.
class InputFile {
public:
    InputFile(HostFiles& files, Reporter& reporter, const char* path)
        : files_(files), reporter_(reporter), path_(path), handle_(files.open_raw(path)) {}
    ~InputFile() {
        if (handle_ >= 0) files_.close_raw(handle_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    bool is_open() const { return handle_ >= 0; }

    // Up to n bytes, fewer only at the end of the file.
    size_t read(char* buffer, size_t n) {
        if (ended_) return 0;
        const long got = files_.read_raw(handle_, buffer, n);
        if (got < 0) reporter_.read_failed(path_, int(-got));
        ended_ = size_t(got) < n;
        return size_t(got);
    }
    // The next line, as a text stream's fgets into `size` bytes gives it:
    // at most size - 1 characters, through its line end; false at the end
    // of the file.
    bool read_line(char* line, size_t size) {
        size_t n = 0;
        while (n + 1 < size) {
            if (pos_ == end_) {
                end_ = read(chunk_, sizeof chunk_);
                pos_ = 0;
                if (end_ == 0) break;
            }
            const char c = chunk_[pos_++];
            line[n++] = c;
            if (c == '\n') break;
        }
        line[n] = '\0';
        return n > 0;
    }

private:
    HostFiles& files_;
    Reporter& reporter_;
    const char* path_;
    int handle_;
    bool ended_ = false;
    char chunk_[8192];
    size_t pos_ = 0;
    size_t end_ = 0;
};

}  // namespace

int DataReader::read_binary_file(const char* path) {
    InputFile file(files_, reporter_, path);
    if (!file.is_open()) return reporter_.error(ErrFileNotFound, about(Where::Operand, path));
    // One byte more than the limit tells whether the file holds more.
    char buffer[kDataLimit + 1];
    size_t n = file.read(buffer, sizeof buffer);
    const bool too_long = n > kDataLimit;
    if (too_long) n = kDataLimit;
    for (size_t i = 0; i < n; ++i) image_.emit_byte(uint8_t(buffer[i]));
    if (too_long) return reporter_.error(ErrRange, because(Where::Operand, kTooMuchData));
    return stmt_.pending_error;
}

namespace {

// The head of a data record: its data count, address and the sum so far,
// where its data start and which checksum it carries.
struct RecordHead {
    int count = 0;
    uint16_t address = 0;
    unsigned sum = 0;
    int data = 0;
    bool motorola = false;
};

constexpr int kSkipLine = -1;

// Reads the head of an S1 record (the line starts with 'S'): 0, kSkipLine
// for the records that carry no data, or ErrHexLine.
int s_record_head(const char* line, RecordHead& r) {
    // Data at addresses beyond 16 bits cannot be placed.
    if (line[1] == '2' || line[1] == '3') return ErrHexLine;
    if (line[1] != '1') return kSkipLine;  // S0, S5, S9 and the rest carry no data
    const int c = hex_pair(line + 2);
    r.count = c - 3;
    if (c < 0 || r.count < kMinRecordBytes || r.count > kMaxRecordBytes) return ErrHexLine;
    const int high = hex_pair(line + 4);
    const int low = hex_pair(line + 6);
    if (high < 0 || low < 0) return ErrHexLine;
    r.address = uint16_t(high * 256 + low);
    r.sum = unsigned(c + high + low);
    r.data = 8;
    r.motorola = true;
    return 0;
}

// The same for an Intel hex record (the line starts with ':').
int intel_record_head(const char* line, RecordHead& r) {
    const int type = hex_pair(line + 7);
    if (type < 0) return ErrHexLine;
    if (type == kExtendedSegment || type == kExtendedLinear) {
        // The data after it would belong elsewhere, unless the extension
        // is zero.
        if (hex_pair(line + 9) != 0 || hex_pair(line + 11) != 0) return ErrHexLine;
        return kSkipLine;
    }
    if (type != 0) return kSkipLine;
    r.count = hex_pair(line + 1);
    if (r.count < kMinRecordBytes || r.count > kMaxRecordBytes) return ErrHexLine;
    const int high = hex_pair(line + 3);
    const int low = hex_pair(line + 5);
    if (high < 0 || low < 0) return ErrHexLine;
    r.address = uint16_t(high * 256 + low);
    r.sum = unsigned(r.count + high + low);
    r.data = 9;
    r.motorola = false;
    return 0;
}

// The head of the record on a line, by its first character: 0, kSkipLine
// (an empty line, a comment, a record without data) or ErrHexLine.
int record_head(const char* line, RecordHead& r) {
    switch (line[0]) {
    case '\n':
    case ';': return kSkipLine;
    case '\r':
        // A CR LF empty line, as text mode on a DOS host would read it.
        return line[1] == '\n' ? kSkipLine : int(ErrHexLine);
    case 'S': return s_record_head(line, r);
    case ':': return intel_record_head(line, r);
    default: return ErrHexLine;
    }
}

// Emits the data of one record and checks its checksum: 0, ErrRange past
// the data budget or ErrHexLine.
int emit_record(MemoryImage& image, const char* line, const RecordHead& r, size_t& budget) {
    unsigned sum = r.sum;
    int pos = r.data;
    for (int i = 0; i < r.count; ++i) {
        if (budget == 0) return ErrRange;  // more data than the limit
        --budget;
        const int b = hex_pair(line + pos);
        if (b < 0) return ErrHexLine;
        pos += 2;
        sum += unsigned(b);
        image.emit_byte(b);
    }
    const int checksum = hex_pair(line + pos);
    const unsigned wanted = r.motorola ? (~sum & 0xFF) : (-sum & 0xFF);
    return checksum < 0 || unsigned(checksum) != wanted ? int(ErrHexLine) : 0;
}

}  // namespace

int DataReader::read_hex_file(const char* path) {
    InputFile file(files_, reporter_, path);
    if (!file.is_open()) return reporter_.error(ErrFileNotFound, about(Where::Operand, path));

    size_t budget = kDataLimit;
    int32_t line_count = 0;
    bool have_expected = false;
    int32_t expected = 0;  // the address after the last data byte, not wrapped at $FFFF
    char line[kHexLineBuffer];
    for (;;) {
        // Cleared, so fields past the end of a short line read as NUL (never
        // a hex digit) instead of an earlier line's text.
        memset(line, 0, sizeof line);
        if (!file.read_line(line, sizeof line)) break;
        ++line_count;
        print_progress(progress_, opt_, line_count);

        RecordHead head;
        int r = record_head(line, head);
        if (r == kSkipLine) continue;
        if (r == 0) {
            // Later records keep their distance from the first one.
            if (have_expected) stmt_.byte_count += head.address - expected;
            have_expected = true;
            expected = head.address + head.count;
            r = emit_record(image_, line, head, budget);
        }
        if (r == ErrRange) return reporter_.error(r, because(Where::Operand, kTooMuchData));
        if (r != 0) return bad_line(path, line_count);
    }
    return stmt_.pending_error;
}

int DataReader::bad_line(const char* path, int32_t line) {
    ErrorDetail d = about(Where::Operand, path);
    d.has_value = true;
    d.value = line;
    return reporter_.error(ErrHexLine, d);
}

}  // namespace qz05
