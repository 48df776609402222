// The memory image: the whole 64 KB target address space and a bitmap of the
// addresses that have been written, with the emit operations through which
// every handler stores bytes (at the location counter plus the statement's
// byte count, counting them and noting the two memory errors). Pass 2
// assembles into a fresh image, so only the bytes it writes reach the
// object, the listing and the memory map; pass 1's image stays beside it
// for the call/jump read-back. The driver owns it; the encoders, directives
// and data readers emit through it; the listing, the memory map and the
// object writers read it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/error_code.h"
#include "core/records.h"

namespace qz05 {

class MemoryImage {
    // A byte of the image or its bitmap. Not a character type, so a store
    // into the image cannot alias the state the emit operations read (the
    // compiler would load it all again after every byte otherwise); the
    // image is still read as plain bytes.
    enum class Cell : uint8_t {};

public:
    static constexpr uint32_t kSize = 65536;
    static constexpr uint32_t kBitmapSize = kSize / 8;

    // The emit operations read and update the location counter, segment,
    // pass and memory size of `state` and the byte count and pending error
    // of `statement`.
    MemoryImage(const AsmState& state, Statement& statement) : st_(state), stmt_(statement) {}

    // Allocates both images, filled with the low byte of fill_value; false
    // when there is no memory.
    bool alloc(int16_t fill_value);
    // The start of pass 2: pass 1's image is kept for pass1_byte and pass 2
    // assembles into an empty one.
    void begin_pass2();

    // Stores a byte and marks its address used.
    void store(uint16_t address, uint8_t byte) {
        data_[address] = Cell(byte);
        used_[address >> 3] = Cell(uint8_t(uint8_t(used_[address >> 3]) | (1u << (address & 7))));
    }
    // The byte at an address (the fill value where nothing was stored).
    uint8_t byte(uint16_t address) const { return uint8_t(data_[address]); }
    // Whether the address has been written in this pass.
    bool used(uint16_t address) const { return (uint8_t(used_[address >> 3]) >> (address & 7)) & 1; }
    // Whether an address at or above `address` has been written in this pass.
    bool used_from(uint32_t address) const;
    // The used flags of addresses 8 * index to 8 * index + 7, one per bit.
    uint8_t used_bits(uint32_t index) const { return uint8_t(used_[index]); }
    // The image from address 0, for writing a range of it out whole.
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(data_.get()); }
    // What pass 1 stored at the address.
    uint8_t pass1_byte(uint16_t address) const { return uint8_t(pass1_data_[address]); }

    // Emits one byte at location + byte_count; returns the statement's
    // pending error (0 when none). emit_byte, emit_opcode and emit_word are
    // always inlined: the encoders call them many times each, and the
    // compiler would otherwise call them out of line on the hot path.
    __attribute__((always_inline)) int emit_byte(int32_t v) {
        const int32_t address = int32_t(st_.location) + stmt_.byte_count;
        // Nothing wraps: a byte past the top of memory (or, placed by a data
        // file, below its start) is outside memory and is not stored.
        if (uint32_t(address) >= kSize) [[unlikely]]
            return outside_memory();
        const uint16_t target = uint16_t(address);
        if (st_.segment != SegBss) [[likely]] {
            // Each pass starts from an empty image, so a byte written twice
            // in one pass is an overlap in either pass.
            if (used(target)) [[unlikely]]
                note(ErrOverwrite, address);
            store(target, uint8_t(v));
        }
        ++stmt_.byte_count;
        // Every byte of the statement must lie below the limit.
        if (st_.memory_size != 0 && (st_.location >= st_.memory_size || target >= st_.memory_size)) [[unlikely]]
            note(ErrOutsideMemory, address);
        return stmt_.pending_error;
    }
    // The characters of `text` through `map`, one byte each, exactly as
    // emit_byte would emit them in turn (the state is read once).
    int emit_mapped(const char* text, int n, const uint8_t* map) {
        const int32_t location = st_.location;
        const bool stored = st_.segment != SegBss;
        const uint16_t limit = st_.memory_size;
        int32_t count = stmt_.byte_count;
        int error = stmt_.pending_error;
        int32_t at = stmt_.pending_address;
        for (int j = 0; j < n; ++j) {
            const int32_t address = location + count;
            ++count;
            if (uint32_t(address) >= kSize) {
                if (error != ErrOutsideMemory) at = address;
                error = ErrOutsideMemory;
                continue;
            }
            const uint16_t target = uint16_t(address);
            if (stored) {
                if (used(target) && error != ErrOverwrite) error = ErrOverwrite, at = address;
                store(target, map[uint8_t(text[j])]);
            }
            if (limit != 0 && (location >= limit || target >= limit) && error != ErrOutsideMemory)
                error = ErrOutsideMemory, at = address;
        }
        stmt_.byte_count = count;
        stmt_.pending_error = error;
        stmt_.pending_address = at;
        return error;
    }
    // An opcode: two bytes when it does not fit one (never for the M6805).
    __attribute__((always_inline)) int emit_opcode(int32_t v) {
        if (uint32_t(v) >= 0x100) emit_byte(v >> 8);
        return emit_byte(v);
    }
    // The low 16 bits, most significant byte first.
    __attribute__((always_inline)) int emit_word(int32_t v) {
        emit_byte((v >> 8) & 0xFF);
        return emit_byte(v & 0xFF);
    }
    // All 32 bits, most significant byte first.
    int emit_long(int32_t v) {
        emit_word(v >> 16);
        return emit_word(v);
    }

private:
    // emit_byte for a byte outside memory: counted, not stored. Out of line,
    // so that it costs the inlined emits nothing but their one test.
    __attribute__((noinline, cold)) int outside_memory() {
        note(ErrOutsideMemory, int32_t(st_.location) + stmt_.byte_count);
        ++stmt_.byte_count;
        return stmt_.pending_error;
    }
    // Notes a memory error of the statement at `address` (the first byte
    // it is about is kept).
    void note(int code, int32_t address) {
        if (stmt_.pending_error != code) stmt_.pending_address = address;
        stmt_.pending_error = code;
    }

    const AsmState& st_;
    Statement& stmt_;
    std::unique_ptr<Cell[]> data_;
    std::unique_ptr<Cell[]> used_;
    std::unique_ptr<Cell[]> pass1_data_;
    std::unique_ptr<Cell[]> pass1_used_;
    uint8_t fill_ = 0xFF;
};

}  // namespace qz05
