// The parts the listing's tests and the tests of what writes through the
// listing share: the records, in-memory files, a reader (whose line the
// listing shows), the memory image and the listing, wired by reference as
// the driver wires them, with a reporter and an event sink that record
// what they are told. The reader's progress messages go to `err`.
#pragma once

#include <cstdio>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "listing/listing.h"
#include "source/source_reader.h"
#include "test_support.h"

namespace qz05::test {

template <class Files = MemoryFiles>
struct ListingRig {
    Files files;
    FILE* err = std::tmpfile();
    AsmOptions opt;
    AsmState st;
    Statement stmt;
    RecordingReporter reporter;
    RecordingEvents events;
    Conditionals conditionals;
    SourceReader reader{opt, st, conditionals, files, reporter, events, err};
    MemoryImage image{st, stmt};
    Listing listing{opt, st, stmt, reader, image};

    ListingRig() = default;
    ~ListingRig() { std::fclose(err); }
    ListingRig(const ListingRig&) = delete;
    ListingRig& operator=(const ListingRig&) = delete;
};

}  // namespace qz05::test
