// The memory image: the whole 64 KB target address space plus a bitmap of
// the addresses that have been written, and the emit operations through
// which every handler puts bytes into it. Pass 2 assembles into a fresh
// image, so only the bytes it writes reach the object, the listing and the
// memory map; pass 1's image is kept beside it for the call/jump encoders,
// which read back the opcode pass 1 chose.
#include <cstring>
#include <new>

#include "driver/assembler.h"

namespace qz05 {

namespace {

constexpr size_t kImageSize = 65536;
constexpr size_t kBitmapSize = kImageSize / 8;

}  // namespace

bool Assembler::image_alloc(int16_t fill_value) {
    image_fill_ = uint8_t(fill_value);
    image_data_.reset(new (std::nothrow) uint8_t[kImageSize]);
    image_used_.reset(new (std::nothrow) uint8_t[kBitmapSize]);
    pass1_data_.reset(new (std::nothrow) uint8_t[kImageSize]);
    pass1_used_.reset(new (std::nothrow) uint8_t[kBitmapSize]);
    if (!image_data_ || !image_used_ || !pass1_data_ || !pass1_used_) {
        image_data_.reset();
        image_used_.reset();
        pass1_data_.reset();
        pass1_used_.reset();
        return false;
    }
    std::memset(image_data_.get(), image_fill_, kImageSize);
    std::memset(image_used_.get(), 0, kBitmapSize);
    return true;
}

void Assembler::image_begin_pass2() {
    // Pass 1's image stays for the read-back; pass 2 starts empty.
    image_data_.swap(pass1_data_);
    image_used_.swap(pass1_used_);
    std::memset(image_data_.get(), image_fill_, kImageSize);
    std::memset(image_used_.get(), 0, kBitmapSize);
}

int Assembler::emit_byte(int32_t v) {
    uint16_t target = uint16_t(st.location + stmt.byte_count);
    if (st.segment != SegBss) {
        // Each pass starts from an empty image, so a byte written twice in
        // one pass is an overlap in either pass.
        if (image_used(target)) stmt.pending_error = ErrOverwrite;
        image_store(target, uint8_t(v));
    }
    ++stmt.byte_count;
    // Every byte of the statement must lie below the limit.
    if (st.memory_size != 0 && (st.location >= st.memory_size || target >= st.memory_size))
        stmt.pending_error = ErrOutsideMemory;
    return stmt.pending_error;
}

int Assembler::emit_opcode(int32_t v) {
    if (uint32_t(v) >= 0x100) emit_byte(v >> 8);
    return emit_byte(v);
}

int Assembler::emit_word(int32_t v) {
    emit_byte((v >> 8) & 0xFF);
    return emit_byte(v & 0xFF);
}

int Assembler::emit_long(int32_t v) {
    emit_word(v >> 16);
    return emit_word(v);
}

}  // namespace qz05
