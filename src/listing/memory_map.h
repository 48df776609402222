// The memory usage map (-u): appended to the listing after pass 2, one
// character per target address ('x' used, '-' unused) in rows of 64; rows
// without a used address are left out. The driver calls it.
#pragma once

#include <cstdint>

#include "core/memory_image.h"
#include "listing/listing.h"

namespace qz05 {

// The map of the addresses below `size` that pass 2 used.
void print_memory_map(Listing& listing, const MemoryImage& image, uint32_t size);

}  // namespace qz05
