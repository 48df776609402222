// The memory image's allocation, the start of pass 2 and the search for
// used addresses above a limit; the store, read and emit operations are
// inline in the header.
#include "core/memory_image.h"

#include <cstring>
#include <new>

namespace qz05 {

bool MemoryImage::alloc(int16_t fill_value) {
    fill_ = uint8_t(fill_value);
    data_.reset(new (std::nothrow) Cell[kSize]);
    used_.reset(new (std::nothrow) Cell[kBitmapSize]);
    pass1_data_.reset(new (std::nothrow) Cell[kSize]);
    pass1_used_.reset(new (std::nothrow) Cell[kBitmapSize]);
    if (!data_ || !used_ || !pass1_data_ || !pass1_used_) {
        data_.reset();
        used_.reset();
        pass1_data_.reset();
        pass1_used_.reset();
        return false;
    }
    std::memset(data_.get(), fill_, kSize);
    std::memset(used_.get(), 0, kBitmapSize);
    return true;
}

bool MemoryImage::used_from(uint32_t address) const {
    if (address >= kSize) return false;
    // In the first bitmap byte only the flags from `address` up count.
    uint32_t index = address >> 3;
    if (uint8_t(used_[index]) >> (address & 7)) return true;
    while (++index < kBitmapSize)
        if (uint8_t(used_[index]) != 0) return true;
    return false;
}

void MemoryImage::begin_pass2() {
    data_.swap(pass1_data_);
    used_.swap(pass1_used_);
    std::memset(data_.get(), fill_, kSize);
    std::memset(used_.get(), 0, kBitmapSize);
}

}  // namespace qz05
