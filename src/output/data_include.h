// Data file include: `include` hands files named .bin, .s19 or .hex to these
// readers, which emit the file's bytes at the current location like the
// numbers of a db statement. read_binary_file takes the raw bytes;
// read_hex_file takes S1 records and Intel hex type 00 records, deciding
// per line by its first character. The addresses in a hex file only place
// the records relative to the first one: the first record lands at the
// current emit position. Data the readers cannot place is an error, never
// dropped: S2 and S3 records (addresses beyond 16 bits) and Intel hex
// extended address records with an address other than zero. A file that
// holds more than 16,384 data bytes gives the first 16,384 and fails the
// include with ErrorCode 14; a read that fails ends the run through the
// Reporter. The driver's include directive calls them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "core/reporter.h"

namespace qz05 {

class DataReader {
public:
    // Bytes go out through `image`, which counts them in `statement`;
    // progress messages go to `progress`, a failed read to `reporter`.
    DataReader(const AsmOptions& options, Statement& statement, MemoryImage& image, HostFiles& files,
               Reporter& reporter, FILE* progress)
        : opt_(options), stmt_(statement), image_(image), files_(files), reporter_(reporter), progress_(progress) {}

    // Each returns what the emits return (0 or the memory image's pending
    // error), or kReported after reporting an error (11 when the file does
    // not open).
    int read_binary_file(const char* path);
    int read_hex_file(const char* path);

private:
    // Reports line `line` of the data file as one that is no record.
    int bad_line(const char* path, int32_t line);

    const AsmOptions& opt_;
    Statement& stmt_;
    MemoryImage& image_;
    HostFiles& files_;
    Reporter& reporter_;
    FILE* progress_;
};

}  // namespace qz05
