// The records that the behaviour is described in, as plain structs: the
// options of the run (AsmOptions), the run-wide state (AsmState) and the
// statement being assembled (Statement). The driver owns one of each and
// hands them by reference to the modules that read or change them; their
// field names are the ones the behaviour is described with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qz05 {

// ---------------------------------------------------------------- options

constexpr int kHelpLines = 30;

struct AsmOptions {
    bool verbose = false;
    bool quiet = false;
    bool show_cycles = false;
    int16_t code_column_width = 25;
    int16_t page_length = 65;
    int16_t listing_width = 79;
    int16_t output_format = 0;  // 0 binary, 1 S-records, 2 Intel hex
    int16_t fill_value = -1;
    bool debug_info = false;
    bool show_macros = false;
    bool symbol_table = false;
    bool memory_map = false;
    int16_t cpu_extension = -2;
    int16_t optimization = 0;  // 0 enabled, 1 off by -n, -1 off by noopt
    bool ignore_case = false;  // selects the case-insensitive name_compare
    // Directories separated by ';', the first one empty; names are used
    // whole, however long (the host refuses what it cannot open).
    std::string include_path = ";";
    int16_t pass1_listing = 0;
    int16_t pass2_listing = 0;
    std::string listing_name;
    std::string output_name;
    std::string source_name;  // lower-cased once found; messages use it
    // Long options: --depfile=FILE (empty: none) and --error-format=gnu.
    std::string depfile_name;
    bool gnu_errors = false;
    uint32_t cpu_id = 0;
};

// ---------------------------------------------------------------- run state

enum Segment : int16_t { SegCode = 0, SegData = 1, SegBss = 2 };

// The start address until an `end` with an operand gives one.
constexpr uint16_t kNoStartAddress = 0xFFFF;

struct AsmState {
    int16_t pass = 0;
    uint16_t location = 0;
    int16_t segment = SegCode;
    uint16_t segment_location[3] = {0, 0, 0};
    uint32_t error_count = 0;
    uint32_t lines_read = 0;  // wider than 16 bits: large sources count right
    int16_t listing_level = 0;
    int16_t macro_serial = 1;
    int16_t addr_form = 0;
    int16_t operand_size = 0;
    int16_t cond_depth = 0;
    int16_t cond_skip_depth = 0;
    uint16_t memory_size = 0;  // 0: the whole 64 KB
    uint16_t start_address = kNoStartAddress;  // set by `end` in the current pass
};

// The statement being assembled; reset after every statement.
constexpr int kMaxName = 31;

struct Statement {
    char label[kMaxName + 1] = "";
    int32_t label_value = 0;
    bool label_done = false;
    bool cond_control = false;
    // Bytes emitted so far, counted from `location`. A data file's records
    // may place later bytes before earlier ones, so it is signed, and wider
    // than an address so that a byte past the top of memory is seen as such.
    int32_t byte_count = 0;
    int cycles = 0;
    uint16_t list_flags = 0;
    int pending_error = 0;
    bool from_macro = false;
};

}  // namespace qz05
