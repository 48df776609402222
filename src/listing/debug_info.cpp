// The debug information file's records and its line table; see
// debug_info.h for the stages in which it grows.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "listing/debug_info.h"

#include "core/error_code.h"
#include "core/text.h"

namespace qz05 {
namespace {

constexpr unsigned kMaxVersion = 999;
constexpr uint8_t kWideValueFlag = 0x80;  // the symbol's value takes 4 bytes
constexpr uint8_t kLongRecord = 0x80;
constexpr int32_t kMaxLineStep = 127;
constexpr uint16_t kMaxAddressStep = 255;
constexpr size_t kMaxNameLength = 255;  // the record's length byte
constexpr size_t kStreamBuffer = 1 << 16;


}  // namespace

DebugInfo::DebugInfo(HostFiles& files, Reporter& reporter, FILE* console)
    : files_(files), reporter_(reporter), console_(console) {}

DebugInfo::~DebugInfo() {
    if (f_) fclose(f_);
}

uint16_t DebugInfo::header_checksum(const uint8_t* bytes, size_t n) {
    uint16_t c = 0;
    for (size_t i = 0; i < n; ++i) c = uint16_t(((c << 1) | (c >> 15)) + bytes[i]);
    return c;
}

bool DebugInfo::create(const std::string& name, const char* title, unsigned version, unsigned type,
                       const char* notice) {
    name_ = name;
    if (version > kMaxVersion) return false;
    FILE* f = files_.open_pending(name.c_str(), "wb");
    if (!f) return false;
    // Large writes; without a buffer of its own the stream keeps its
    // default one.
    stream_buffer_.reset(new (std::nothrow) char[kStreamBuffer]);
    if (stream_buffer_) setvbuf(f, stream_buffer_.get(), _IOFBF, kStreamBuffer);

    static const char kHeaderFormat[] = "INFOxx\b\b\b\b\b\b%s [%u.%02u]\r\n%s\r\n\x1A";
    int text_length = snprintf(nullptr, 0, kHeaderFormat, title, version / 100, version % 100, notice);
    if (text_length < 0) {
        fclose(f);
        files_.discard_pending(name.c_str());
        return false;
    }
    size_t t = size_t(text_length);
    size_t b = t + 5;
    std::vector<uint8_t> block(b + 1);
    snprintf(reinterpret_cast<char*>(block.data()), t + 1, kHeaderFormat, title, version / 100, version % 100, notice);
    unsigned type_word = (type | 1u) & 0xFFFF;
    block[t] = 0x00;
    block[t + 1] = uint8_t(type_word >> 8);
    block[t + 2] = uint8_t(type_word);
    block[4] = uint8_t('0' + (b >> 6));
    block[5] = uint8_t('0' + (b & 63));
    uint16_t checksum = header_checksum(block.data(), b - 2);
    block[b - 2] = uint8_t(checksum >> 8);
    block[b - 1] = uint8_t(checksum);

    // Flushed at once, so that a file that cannot take the header fails here.
    if (fwrite(block.data(), 1, b, f) != b || fflush(f) != 0) {
        fclose(f);
        files_.discard_pending(name.c_str());
        return false;
    }
    f_ = f;
    return true;
}

bool DebugInfo::close() {
    if (!f_) return true;
    flush_symbols();
    bool ok = ferror(f_) == 0;
    if (fclose(f_) != 0) ok = false;
    f_ = nullptr;
    return ok;
}

void DebugInfo::flush_symbols() {
    if (symbol_bytes_ != 0) fwrite(symbol_records_, 1, symbol_bytes_, f_);
    symbol_bytes_ = 0;
}

void DebugInfo::add_file_name(const char* name) {
    if (!f_) return;
    flush_symbols();
    size_t n = std::strlen(name);
    if (n > kMaxNameLength) n = kMaxNameLength;
    fputc(int(n), f_);
    fwrite(name, 1, n, f_);
}

void DebugInfo::end_records() {
    if (!f_) return;
    flush_symbols();
    fputc(0, f_);
}

void DebugInfo::write_be16(uint16_t value) {
    flush_symbols();
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    fwrite(bytes, 1, sizeof bytes, f_);
}

void DebugInfo::write_be32(uint32_t value) {
    if (!f_) return;
    flush_symbols();
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    fwrite(bytes, 1, sizeof bytes, f_);
}

void DebugInfo::write_symbol(Symbol& symbol) {
    if ((uint32_t(symbol.value) >> 16) != 0) symbol.flags |= kWideValueFlag;
    if (!f_) return;
    size_t length = symbol.name.size();
    if (length > kMaxNameLength) length = kMaxNameLength;
    // The record whole, after the ones before it: length, name, flags,
    // value.
    if (symbol_bytes_ + kMaxNameLength + 8 > sizeof symbol_records_) flush_symbols();
    uint8_t* const record = symbol_records_ + symbol_bytes_;
    size_t n = 0;
    record[n++] = uint8_t(length);
    std::memcpy(record + n, symbol.name.data(), length);
    n += length;
    record[n++] = symbol.flags;
    const uint32_t value = uint32_t(symbol.value);
    if (symbol.flags & kWideValueFlag) {
        record[n++] = uint8_t(value >> 24);
        record[n++] = uint8_t(value >> 16);
    }
    record[n++] = uint8_t(value >> 8);
    record[n++] = uint8_t(value);
    symbol_bytes_ += n;
}

void DebugInfo::add_line(uint16_t address, int32_t file_number, int32_t line) {
    if (!lines_) {
        Lines* lines = new (std::nothrow) Lines;
        if (!lines) report_no_memory(reporter_);
        lines_.reset(lines);
    }
    Lines& d = *lines_;
    if (d.has(address)) return;  // the first statement at an address wins
    d.present[address >> 3] |= uint8_t(1u << (address & 7));
    d.file_number[address] = int16_t(file_number);  // the file keeps 16 bits
    d.line[address] = line;
}

void DebugInfo::write_lines() {
    FILE* f = f_;
    if (!f) return;
    flush_symbols();
    {
        // The records are collected here and handed to the stream in large
        // pieces; the count is a local of its own, so that the stores of
        // the record bytes need not load it again.
        uint8_t records[4096];
        size_t used = 0;
        auto room = [&](size_t n) {
            if (used + n > sizeof records) {
                fwrite(records, 1, used, f);
                used = 0;
            }
            uint8_t* const r = records + used;
            used += n;
            return r;
        };
        if (lines_) {
            const Lines& d = *lines_;
            int32_t prev_file = -1;
            int32_t prev_line = 0;
            uint16_t prev_address = 0;
            for (uint32_t slot = 0; slot < Lines::kAddresses / 8; ++slot) {
                // The addresses of the slot that have a line, lowest first.
                for (unsigned bits = d.present[slot]; bits != 0; bits &= bits - 1) {
                    const uint32_t address = slot * 8 + unsigned(__builtin_ctz(bits));
                    int32_t file = d.file_number[address];
                    int32_t line = d.line[address];
                    if (file == prev_file && line == prev_line) continue;
                    if (file == prev_file && line > prev_line && line <= prev_line + kMaxLineStep &&
                        address <= uint16_t(prev_address + kMaxAddressStep)) {
                        uint8_t* const r = room(2);
                        r[0] = uint8_t(line - prev_line);
                        r[1] = uint8_t(address - prev_address);
                    } else {
                        // The file keeps 16-bit lines and 7-bit file numbers.
                        uint8_t* const r = room(5);
                        r[0] = uint8_t(kLongRecord | (file & 0x7F));
                        r[1] = uint8_t(line >> 8);
                        r[2] = uint8_t(line);
                        r[3] = uint8_t(address >> 8);
                        r[4] = uint8_t(address);
                    }
                    prev_file = file;
                    prev_line = line;
                    prev_address = uint16_t(address);
                }
            }
        }
        *room(1) = 0x00;
        fwrite(records, 1, used, f);
    }
    // The file is complete now: a write that failed on the way (a full
    // disk) must not pass for a good debug file.
    if (fflush(f) != 0 || ferror(f)) {
        fclose(f);
        f_ = nullptr;
        files_.discard_pending(name_.c_str());
        print_unwritable(console_, name_.c_str());
        throw AsmExit{2};
    }
}

}  // namespace qz05
