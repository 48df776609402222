// The memory image: the whole 64 KB target address space plus a bitmap of
// the addresses that have been written, and the emit operations through
// which every handler puts bytes into it. The image is made once per run
// and never cleared, so pass 2 overwrites what pass 1 stored and the
// call/jump encoders can read back the opcode pass 1 chose.
#include <cstring>
#include <new>

#include "driver/assembler.h"

namespace qz05 {

namespace {

constexpr size_t kImageSize = 65536;
constexpr size_t kBitmapSize = kImageSize / 8;

}  // namespace

bool Assembler::image_alloc(int16_t fill_value) {
    image_data_.reset(new (std::nothrow) uint8_t[kImageSize]);
    image_used_.reset(new (std::nothrow) uint8_t[kBitmapSize]);
    if (!image_data_ || !image_used_) {
        image_data_.reset();
        image_used_.reset();
        return false;
    }
    std::memset(image_data_.get(), uint8_t(fill_value), kImageSize);
    std::memset(image_used_.get(), 0, kBitmapSize);
    return true;
}

int Assembler::emit_byte(int32_t v) {
    uint16_t target = uint16_t(st.location + stmt.byte_count);
    if (st.segment != SegBss) {
        // Pass 2 finds every address marked by pass 1, so overlaps are
        // only meaningful in pass 1.
        if (st.pass == 0 && image_used(target)) stmt.pending_error = ErrOverwrite;
        image_store(target, uint8_t(v));
    }
    ++stmt.byte_count;
    // The limit applies to where the statement starts, not to each byte.
    if (st.memory_size != 0 && st.location >= st.memory_size)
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
