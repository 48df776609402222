// Debug information file (-g): a binary file that tells a debugger which
// source files took part, the value of every symbol and which source line
// produced the code at each address. It grows in four stages: the header
// block and CPU identifier before pass 1 (the driver), a file-name record
// per source opened in pass 1 (the source reader), the symbol records after
// pass 1 (the symbol report) and the line table after pass 2 (here, from the
// lines the statement loop collected). Multi-byte numbers are big-endian.
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "driver/assembler.h"
#include "listing/debug_lines.h"

namespace qz05 {
namespace {

constexpr unsigned kMaxVersion = 999;
constexpr uint8_t kWideValueFlag = 0x80;  // the symbol's value takes 4 bytes
constexpr uint8_t kLongRecord = 0x80;
constexpr int32_t kMaxLineStep = 127;
constexpr uint16_t kMaxAddressStep = 255;
constexpr size_t kMaxNameLength = 255;  // the record's length byte

// Collects line records and hands them to the stream in large pieces.
class RecordBuffer {
public:
    explicit RecordBuffer(FILE* f) : f_(f) {}
    ~RecordBuffer() { flush(); }
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    void put(uint8_t b) {
        if (n_ == sizeof bytes_) flush();
        bytes_[n_++] = b;
    }
    void flush() {
        if (n_) fwrite(bytes_, 1, n_, f_);
        n_ = 0;
    }

private:
    FILE* f_;
    uint8_t bytes_[4096];
    size_t n_ = 0;
};

}  // namespace

uint16_t Assembler::debug_header_checksum(const uint8_t* bytes, size_t n) {
    uint16_t c = 0;
    for (size_t i = 0; i < n; ++i) c = uint16_t(((c << 1) | (c >> 15)) + bytes[i]);
    return c;
}

FILE* Assembler::create_debug_file(const char* name, const char* title, unsigned version,
                                   unsigned type, const char* notice) {
    if (version > kMaxVersion) return nullptr;
    FILE* f = create_pending_output(name, "wb");
    if (!f) return nullptr;

    static const char kHeaderFormat[] = "INFOxx\b\b\b\b\b\b%s [%u.%02u]\r\n%s\r\n\x1A";
    int text_length =
        snprintf(nullptr, 0, kHeaderFormat, title, version / 100, version % 100, notice);
    if (text_length < 0) {
        fclose(f);
        return nullptr;
    }
    size_t t = size_t(text_length);
    size_t b = t + 5;
    std::vector<uint8_t> block(b + 1);
    snprintf(reinterpret_cast<char*>(block.data()), t + 1, kHeaderFormat, title, version / 100,
             version % 100, notice);
    unsigned type_word = (type | 1u) & 0xFFFF;
    block[t] = 0x00;
    block[t + 1] = uint8_t(type_word >> 8);
    block[t + 2] = uint8_t(type_word);
    block[4] = uint8_t('0' + (b >> 6));
    block[5] = uint8_t('0' + (b & 63));
    uint16_t checksum = debug_header_checksum(block.data(), b - 2);
    block[b - 2] = uint8_t(checksum >> 8);
    block[b - 1] = uint8_t(checksum);

    // Flushed at once, so that a file that cannot take the header fails here.
    if (fwrite(block.data(), 1, b, f) != b || fflush(f) != 0) {
        fclose(f);
        files->discard_pending(name);
        return nullptr;
    }
    return f;
}

void Assembler::write_be16(uint16_t value, FILE* stream) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    fwrite(bytes, 1, sizeof bytes, stream);
}

void Assembler::write_be32(uint32_t value, FILE* stream) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
    fwrite(bytes, 1, sizeof bytes, stream);
}

void Assembler::write_debug_symbol(Symbol& symbol) {
    if ((uint32_t(symbol.value) >> 16) != 0) symbol.flags |= kWideValueFlag;
    FILE* f = st.debug_file;
    if (!f) return;
    size_t length = symbol.name.size();
    if (length > kMaxNameLength) length = kMaxNameLength;
    fputc(int(length), f);
    fwrite(symbol.name.data(), 1, length, f);
    fputc(symbol.flags, f);
    if (symbol.flags & kWideValueFlag) {
        write_be32(uint32_t(symbol.value), f);
    } else {
        write_be16(uint16_t(symbol.value), f);
    }
}

void Assembler::add_debug_line(uint16_t address, int32_t file_number, int32_t line) {
    if (!debug_lines_) {
        DebugLines* lines = new (std::nothrow) DebugLines();
        if (!lines) {
            report_error(ErrNoMemory);
            return;
        }
        debug_lines_.reset(lines);
    }
    DebugLines& d = *debug_lines_;
    if (d.has(address)) return;  // the first statement at an address wins
    d.present[address >> 3] |= uint8_t(1u << (address & 7));
    d.file_number[address] = int16_t(file_number);  // the file keeps 16 bits
    d.line[address] = line;
}

void Assembler::write_debug_lines() {
    FILE* f = st.debug_file;
    if (!f) return;
    {
        RecordBuffer out_records(f);
        if (debug_lines_) {
            const DebugLines& d = *debug_lines_;
            int32_t prev_file = -1;
            int32_t prev_line = 0;
            uint16_t prev_address = 0;
            for (uint32_t slot = 0; slot < DebugLines::kAddresses / 8; ++slot) {
                if (d.present[slot] == 0) continue;
                for (uint32_t address = slot * 8; address < slot * 8 + 8; ++address) {
                    if (!d.has(address)) continue;
                    int32_t file = d.file_number[address];
                    int32_t line = d.line[address];
                    if (file == prev_file && line == prev_line) continue;
                    if (file == prev_file && line > prev_line && line <= prev_line + kMaxLineStep &&
                        address <= uint16_t(prev_address + kMaxAddressStep)) {
                        out_records.put(uint8_t(line - prev_line));
                        out_records.put(uint8_t(address - prev_address));
                    } else {
                        // The file keeps 16-bit lines and 7-bit file numbers.
                        out_records.put(uint8_t(kLongRecord | (file & 0x7F)));
                        out_records.put(uint8_t(line >> 8));
                        out_records.put(uint8_t(line));
                        out_records.put(uint8_t(address >> 8));
                        out_records.put(uint8_t(address));
                    }
                    prev_file = file;
                    prev_line = line;
                    prev_address = uint16_t(address);
                }
            }
        }
        out_records.put(0x00);
    }
    // The file is complete now: a write that failed on the way (a full
    // disk) must not pass for a good debug file.
    if (fflush(f) != 0 || ferror(f)) {
        fclose(f);
        st.debug_file = nullptr;
        files->discard_pending(debug_name_.c_str());
        report_unwritable(debug_name_);
        throw AsmExit{2};
    }
}

}  // namespace qz05
