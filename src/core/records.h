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

// The object file's format, chosen by -s and its digit; it also indexes
// the default object extensions.
enum ObjectFormat : int16_t { FormatBinary = 0, FormatSRecords = 1, FormatIntelHex = 2 };
constexpr int kObjectFormats = 3;

// What the memory image holds where no statement writes: the low byte of
// the value, so 0xFF bytes by default and zeros with -z.
enum FillValue : int16_t { FillErased = -1, FillZeros = 0 };

// The encoders' optimisations: on, off by -n (which opt and noopt cannot
// change), or off by noopt (until opt, or the start of pass 2).
enum Optimization : int16_t { OptimizeOn = 0, OptimizeOffByOption = 1, OptimizeOffByDirective = -1 };

// The listing level of a pass whose listing the command line did not ask
// for: `list` directives can never raise it above 0.
constexpr int16_t kListingNotAsked = -12345;

// The instruction timings the listing shows: those of the original HMOS
// parts (the default), or of the M68HC05/705 parts (--cycles=hc05).
enum class CycleTiming : uint8_t { Hmos, Hc05 };

// cpu_extension until -x gives one or the run starts.
constexpr int16_t kCpuExtensionNotGiven = -2;

struct AsmOptions {
    bool verbose = false;
    bool quiet = false;
    bool show_cycles = false;
    int16_t code_column_width = 25;
    int16_t page_length = 65;
    int16_t listing_width = 79;
    ObjectFormat output_format = FormatBinary;
    FillValue fill_value = FillErased;
    bool debug_info = false;
    bool show_macros = false;
    bool symbol_table = false;
    bool memory_map = false;
    int16_t cpu_extension = kCpuExtensionNotGiven;
    Optimization optimization = OptimizeOn;
    bool ignore_case = false;  // selects the case-insensitive name_compare
    // Directories separated by ';', the first one empty; names are used
    // whole, however long (the host refuses what it cannot open).
    std::string include_path = ";";
    // Counts of -p and -l; kListingNotAsked once the command line is read
    // when none was given.
    int16_t pass1_listing = 0;
    int16_t pass2_listing = 0;
    std::string listing_name;
    std::string output_name;
    std::string source_name;  // lower-cased once found; messages use it
    // Long options: --depfile=FILE, --symbols=FILE and --noice=FILE (empty:
    // none), --error-format=gnu, --max-errors=N (0: no limit) and --cycles=.
    std::string depfile_name;
    bool gnu_errors = false;
    uint32_t max_errors = 0;
    CycleTiming cycle_timing = CycleTiming::Hmos;
    std::string symbols_name;
    std::string noice_name;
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
    // (cond_depth and cond_skip_depth are kept by Conditionals.)
    uint16_t memory_size = 0;                  // 0: the whole 64 KB
    uint16_t start_address = kNoStartAddress;  // set by `end` in the current pass
};

// ---------------------------------------------------------------- symbol flags

// The flags of a symbol (SymbolFlags), which only the debug file's symbol
// records carry: the class of the definition times 16, plus the kind of
// what it names. A statement's label has its segment as the class and the
// kind its statement added; constants and structures have classes of their
// own. (The debug file sets 0x80 itself on a value that needs 4 bytes.)
using SymbolFlags = uint8_t;
constexpr SymbolFlags kClassStructure = 0x40;  // a structure's name; a member adds its MemberKind
constexpr SymbolFlags kClassConstant = 0x50;   // equ, set, label = E, -D names, "__6805__"
constexpr SymbolFlags kKindByte = 1;           // db, fcb, fcc, ds, rmb
constexpr SymbolFlags kKindWord = 2;           // dw, fcw, fdb
constexpr SymbolFlags kKindLong = 4;           // dd
constexpr SymbolFlags kKindInstruction = 5;    // a machine instruction (nop n too)

// The class of a label defined in `segment`.
constexpr SymbolFlags segment_class(int16_t segment) { return SymbolFlags(segment * 16); }

// ---------------------------------------------------------------- statement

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
    // The flags its label is defined with: segment_class() of the segment
    // at its start, and the kind the statement adds.
    SymbolFlags list_flags = 0;
    int pending_error = 0;
    int32_t pending_address = 0;  // the byte pending_error is about
    bool from_macro = false;
};

}  // namespace qz05
