// The symbol table's storage. Nodes come from blocks of 100 and never move
// or die, so a Symbol* stays valid for the whole run (macro frames and the
// debug writer keep them). Lookups go through an open-addressing hash table
// keyed on the collation weights of the name, so a name is found in constant
// time whatever order the names were defined in; the collation order itself
// is only needed by the report, which sorts once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/assembler.h"

namespace qz05 {

struct Assembler::SymbolIndex {
    static constexpr int kBlockSize = 100;

    struct Slot {
        Symbol* symbol = nullptr;
        uint32_t hash = 0;
    };

    // Node blocks; the last one has `free_in_block` nodes not yet handed out.
    std::vector<std::unique_ptr<Symbol[]>> blocks;
    int free_in_block = 0;

    // Open addressing with linear probing; the size is a power of two and
    // stays at most half full.
    std::vector<Slot> slots;
    size_t count = 0;
};

}  // namespace qz05
