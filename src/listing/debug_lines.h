// The debug file's line table as pass 2 collects it: one slot per target
// address, filled by the first statement that emits code there. Walking the
// slots in address order gives the records in ascending address order with
// no tree to balance and no recursion, however the code is laid out.
#pragma once

#include <cstdint>

#include "driver/assembler.h"

namespace qz05 {

struct Assembler::DebugLines {
    static constexpr uint32_t kAddresses = 65536;

    uint8_t present[kAddresses / 8] = {};  // bit (a mod 8) of byte (a div 8)
    int16_t file_number[kAddresses] = {};
    int32_t line[kAddresses] = {};

    bool has(uint32_t address) const { return (present[address >> 3] >> (address & 7)) & 1; }
};

}  // namespace qz05
