// The object file writer: after a clean pass 2 the driver hands the memory
// image to write_object, which dumps it as a raw binary image, Motorola
// S-records or Intel hex and reports what it wrote. S-records and Intel hex
// carry only the bytes the program emitted; the binary image covers the
// lowest to the highest emitted address, gaps included, and carries no
// address itself. The file is a pending output: it replaces the previous
// one only at the end of a run that succeeds. A failed write never passes
// for success: the partial file is dropped and the run ends with exit code
// 2.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "listing/listing.h"

namespace qz05 {

// What the writer reads and where it reports.
struct ObjectOutput {
    const AsmOptions& options;  // verbose, fill_value
    const MemoryImage& image;
    uint16_t start_address;  // 0xFFFF: none
    Listing& listing;        // the binary summary
    HostFiles& files;
    FILE* console;
};

// Writes the addresses below `limit` as a binary image, S-records or
// Intel hex.
void write_object(const ObjectOutput& output, const char* name, ObjectFormat format, uint32_t limit);

}  // namespace qz05
