// The command line (see command_line.h).
#include "driver/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error_code.h"
#include "qz05_version.h"

namespace qz05 {

namespace {

// Turns the program's arguments into the run's options and, for -D, into fixed symbols, and prints
// the banner, usage and help texts. The constructor prepares those texts, so they are ready before
// parsing starts. parse_command_line takes the arguments from left to right: a -- argument goes
// first to long_option, and an argument of letters goes through the option table. Each letter's
// handler gets a reference to the rest of the argument and moves it past what it used. Errors and
// help requests end by throwing AsmExit, with code 0 only for --help and --version. The INCLUDE
// variable and the listing defaults are settled after the last argument.
const char kProduct[] = "QZ05";
const char kDescription[] = " Assembler for M6805";
const char kVersion[] = " [" QZ05_VERSION "].";

// The second character of each line is its sort key and its letter in the usage line, so the sign
// and the letter must stay the first two characters. The printer adds the final period.
const char* const kCoreHelp[] = {
    "-c       : Show number of cycles per instruction in listing",
    "-D<name> : Define label, if no name given define DEBUG",
    "-g       : Generate source-level debug information",
    "-h<num>  : Specify height of page for listing",
    "-i       : Ignore case in opcodes",
    "-I<path> : Specify include file path string",
    "-l       : Generate pass 2 listing",
    "-l<name> : Listing file name",
    "-m       : Show macro expansions in listing",
    "-n       : Disable optimizations",
    "-o<name> : Binary/hex output file name",
    "-p       : Generate pass 1 listing",
    "-q       : Quiet mode",
    "-t       : Generate symbol table",
    "-u       : List memory usage map",
    "-v       : Verbose mode",
    "-w<wid>  : Specify listing width, 131 if no number given",
    "-z       : Fill unused memory with zeros",
};

// The object writer's own help lines.
const char* const kObjectHelp[] = {
    "-s1 -s   : Write s-records instead of binary file",
    "-s2      : Write intel-hex file instead of binary file",
};

// The long options, as --help lists them.
const char* const kLongHelp[] = {
    "--help                 : Show this option list and the long options",
    "--version              : Show the banner line",
    "--depfile=<name>       : Write make dependencies after a successful run",
    "--error-format=gnu     : Show errors as file:line:column: error: message",
    "--error-format=default : Show errors in the two-line form",
    "--cycles=hc05          : Show the cycles of the M68HC05/705 parts",
    "--cycles=hmos          : Show the cycles of the original HMOS parts",
    "--symbols=<name>       : Write the symbols, one a line, after a successful run",
    "--noice=<name>         : Write a NoICE command file after a successful run",
    "--max-errors=<n>       : Stop after n errors",
    "--                     : End the options; a file name may start with -",
};

// What the option list cannot say in its one line per option, after the
// long options in --help.
const char* const kHelpNotes[] = {
    "-D<name>=<value>: the value is read as C's %li reads it, 0x hexadecimal",
    "  and a leading 0 octal (-DSIZE=010 is 8; 010 in a source is 10). It",
    "  ends at the first other character (-DSIZE=12abc is 12), and a value",
    "  with no number in front defines nothing (-DSIZE=abc); no message.",
    "-d<name> is -D<name>; -x and -x<digit> are accepted and do nothing.",
    "-h without a number prints \"Page length missing after -h.\" and goes on.",
    "-z also ends S-records with S9030000FC when no end gives a start.",
};

// Option letter first (upper case before lower case), "-" lines before "+"
// lines, then the whole text.
bool help_line_less(const char* a, const char* b) {
    // Compared as unsigned ASCII codes, which puts D before c. Between signs the test is reversed
    // because '+' (43) is below '-' (45). The last comparison only orders lines of one letter,
    // such as the two for -l.
    unsigned char la = a[1], lb = b[1];
    if (la != lb) return la < lb;
    unsigned char fa = a[0], fb = b[0];
    if (fa != fb) return fa > fb;
    return std::strcmp(a, b) < 0;
}

// Plain comparisons accept any char value, where std::isdigit needs one that fits unsigned char.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at `p`, in 16-bit arithmetic as the option values
// are read; `p` ends after its digits.
int16_t read_number(const char*& p) {
    // Each step is narrowed to 16 bits, so a long number wraps instead of stopping: 70000 goes 7,
    // 70, 700, 7000 and then 70000 - 65536 = 4464, and 40000 comes out as -25536. With no digit at
    // `p` the result is 0 and `p` stays, so callers that treat a missing number differently test
    // for a digit first.
    int16_t v = 0;
    while (is_digit(*p)) v = int16_t(v * 10 + (*p++ - '0'));
    return v;
}

}  // namespace

// Sorted by letter, as the instruction table is by name.
const CommandLine::OptionRow CommandLine::kOptionRows[] = {
    {'?', &CommandLine::option_help},
    {'D', &CommandLine::option_define},
    {'I', &CommandLine::option_include},
    {'c', &CommandLine::option_cycles},
    {'d', &CommandLine::option_define},
    {'g', &CommandLine::option_flag<&AsmOptions::debug_info>},
    {'h', &CommandLine::option_height},
    {'i', &CommandLine::option_flag<&AsmOptions::ignore_case>},
    {'l', &CommandLine::option_listing},
    {'m', &CommandLine::option_flag<&AsmOptions::show_macros>},
    {'n', &CommandLine::option_no_optimization},
    {'o', &CommandLine::option_output},
    {'p', &CommandLine::option_pass1_listing},
    {'q', &CommandLine::option_flag<&AsmOptions::quiet>},
    {'s', &CommandLine::option_format},
    {'t', &CommandLine::option_flag<&AsmOptions::symbol_table>},
    {'u', &CommandLine::option_flag<&AsmOptions::memory_map>},
    {'v', &CommandLine::option_flag<&AsmOptions::verbose>},
    {'w', &CommandLine::option_width},
    {'x', &CommandLine::option_extension},
    {'z', &CommandLine::option_zero_fill},
};

CommandLine::CommandLine(AsmOptions& options, SymbolTable& symbols, FILE* out, FILE* err)
    : opt_(options), symbols_(symbols), out_(out), err_(err) {
    // Every usage or error message prints from these texts, so they must exist before the first
    // argument is read.
    build_help_table();
}

const char* CommandLine::copyright() { return "Copyright (C) 2026 The QZ05 Developers"; }

void CommandLine::add_include_directory(const char* directories) {
    // The path starts as ";": the first entry, the name as written, is empty.
    if (opt_.include_path != ";") opt_.include_path += ';';
    // With the path still ";" the first directory follows directly: -Ia gives ";a", then -Ib gives
    // ";a;b". The text is appended as it stands, so one argument may hold several directories
    // separated by semicolons.
    opt_.include_path += directories;
}

void CommandLine::build_help_table() {
    std::snprintf(banner_, sizeof banner_, "%s%s%s", kProduct, kDescription, kVersion);
    help_count_ = 0;
    // Lines past kHelpLines are dropped without a message, so the limit has to grow with the help
    // tables.
    for (const char* line : kCoreHelp)
        if (help_count_ < kHelpLines) help_lines_[help_count_++] = line;
    // The M6805 module adds no help lines of its own.
    for (const char* line : kObjectHelp)
        if (help_count_ < kHelpLines) help_lines_[help_count_++] = line;
    // The letter list below drops a repeated letter only when it follows its twin, so the sort
    // must come first.
    std::sort(help_lines_, help_lines_ + help_count_, help_line_less);

    // Collects each letter once for the usage line, which gives "-DIcghilmnopqstuvwz" from the
    // tables above. Letters that are accepted but have no help line (?, d and x) do not appear.
    // `end` keeps one byte back for the terminator.
    char* p = option_letters_;
    char* end = option_letters_ + sizeof option_letters_ - 1;
    *p++ = '-';
    char last = 0;
    for (int i = 0; i < help_count_; ++i) {
        const char* line = help_lines_[i];
        if (line[0] != '-' || line[1] == last) continue;
        if (p < end) *p++ = line[1];
        last = line[1];
    }
    bool plus = false;
    last = 0;
    for (int i = 0; i < help_count_; ++i) {
        const char* line = help_lines_[i];
        if (line[0] != '+' || line[1] == last) continue;
        if (!plus && p + 2 < end) {
            *p++ = ' ';
            *p++ = '+';
            plus = true;
        }
        if (p < end) *p++ = line[1];
        last = line[1];
    }
    *p = 0;
}

void CommandLine::print_banner_line() { std::fprintf(out_, "%s  %s\n\n", banner_, copyright()); }

void CommandLine::print_usage_line() { std::fprintf(out_, "Usage: %s [%s] file\n", kProduct, option_letters_); }

void CommandLine::print_option_list() {
    std::fputs("\nOptions:\n", out_);
    for (int i = 0; i < help_count_; ++i) std::fprintf(out_, "\t%s.\n", help_lines_[i]);
}

// Never returns. Help asked for by letter ends with exit code 1, while --help ends with 0.
void CommandLine::show_help() {
    print_banner_line();
    print_usage_line();
    print_option_list();
    throw AsmExit{1};
}

// Never returns, and take_letters relies on that. An unrecognised long option arrives here as the
// letter '-', since its second dash is looked up like any letter; the gnu form then shows the
// whole argument from arg_, the default form only "--". The gnu form writes to err_, the default
// form to out_.
void CommandLine::unknown_option(char sign, char letter) {
    if (opt_.gnu_errors) {
        if (arg_[0] == '-' && arg_[1] == '-') std::fprintf(err_, "qz05: error: unknown option '%s'\n", arg_);
        else std::fprintf(err_, "qz05: error: unknown option '%c%c'\n", sign, letter);
        throw AsmExit{1};
    }
    print_banner_line();
    std::fprintf(out_, "Unknown option %c%c.\n", sign, letter);
    print_usage_line();
    throw AsmExit{1};
}

// Returns false for whatever it does not recognise, and the caller then reads the argument as
// letters, which ends in unknown_option. That covers a missing value too, as in --depfile= with
// nothing after it.
bool CommandLine::long_option(const char* arg) {
    if (std::strcmp(arg, "--help") == 0) {
        print_banner_line();
        print_usage_line();
        print_option_list();
        std::fputs("Long options:\n", out_);
        for (const char* line : kLongHelp) std::fprintf(out_, "\t%s.\n", line);
        std::fputs("Notes:\n", out_);
        for (const char* line : kHelpNotes) std::fprintf(out_, "\t%s\n", line);
        throw AsmExit{0};
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::fprintf(out_, "%s  %s\n", banner_, copyright());
        throw AsmExit{0};
    }
    if (std::strncmp(arg, "--depfile=", 10) == 0 && arg[10] != 0) {
        opt_.depfile_name = arg + 10;
        return true;
    }
    if (std::strcmp(arg, "--error-format=gnu") == 0 || std::strcmp(arg, "--error-format=default") == 0) {
        // Index 15 is the first character after "--error-format=", either 'g' or 'd'.
        opt_.gnu_errors = arg[15] == 'g';
        return true;
    }
    if (std::strncmp(arg, "--symbols=", 10) == 0 && arg[10] != 0) {
        opt_.symbols_name = arg + 10;
        return true;
    }
    if (std::strncmp(arg, "--noice=", 8) == 0 && arg[8] != 0) {
        opt_.noice_name = arg + 8;
        return true;
    }
    if (std::strcmp(arg, "--cycles=hc05") == 0 || std::strcmp(arg, "--cycles=hmos") == 0) {
        // Both values start with 'h', so the second letter, at index 10, tells hc05 from hmos.
        opt_.cycle_timing = arg[10] == 'c' ? CycleTiming::Hc05 : CycleTiming::Hmos;
        return true;
    }
    if (std::strncmp(arg, "--max-errors=", 13) == 0) return max_errors(arg + 13);
    return false;
}

// Looks ahead over all the options so that an error in an early one already has the requested
// form: with -k --error-format=gnu, the unknown -k is reported in the gnu form. The last setting
// wins, and the scan stops at "--" as the real parse does.
bool CommandLine::asks_for_gnu_errors(int argc, const char* const* argv) {
    bool gnu = false;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--error-format=gnu") == 0) gnu = true;
        if (std::strcmp(argv[i], "--error-format=default") == 0) gnu = false;
    }
    return gnu;
}

bool CommandLine::max_errors(const char* digits) {
    // A count of errors, 0 for none; anything else is no such option.
    uint64_t n = 0;
    // Once n passes UINT32_MAX it stops growing, which keeps it well inside 64 bits, but the
    // digits are still consumed so that a stray character after them is found. 5000000000 is
    // stored as 4294967295; an empty value or 12x returns false.
    const char* p = digits;
    for (; is_digit(*p); ++p)
        if (n <= UINT32_MAX) n = n * 10 + uint64_t(*p - '0');
    if (p == digits || *p != 0) return false;
    opt_.max_errors = n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
    return true;
}

void CommandLine::take_letters(const char* p) {
    // A handler may consume more than its letter: -cl is c followed by a bare l, while -lc names
    // the listing file "c".
    while (*p) {
        const char letter = *p++;
        const OptionRow* row = std::find_if(std::begin(kOptionRows), std::end(kOptionRows),
                                            [letter](const OptionRow& r) { return r.letter == letter; });
        // The throw in unknown_option is what keeps the end of the table from being dereferenced
        // on the next line.
        if (row == std::end(kOptionRows)) unknown_option('-', letter);
        (this->*row->take)(p);
    }
}

void CommandLine::take_plus_letters(const char* p) {
    // Only "?" and "q", which changes nothing.
    for (; *p; ++p) {
        if (*p == '?') show_help();
        if (*p != 'q') unknown_option('+', *p);
    }
}

void CommandLine::parse_command_line(int argc, const char* const* argv) {
    // Without arguments only the banner and usage are shown, not the option list.
    if (argc < 2) {
        print_banner_line();
        print_usage_line();
        throw AsmExit{1};
    }
    // A bare "?" asks for help only as the first argument; later it is taken as a source name.
    if (std::strcmp(argv[1], "?") == 0) show_help();

    opt_.gnu_errors = asks_for_gnu_errors(argc, argv);
    bool have_source = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Kept for unknown_option, which is otherwise given only a sign and a letter.
        arg_ = arg;
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;  // a source may start with - or + now
        } else if (!options_ended && arg[0] == '-' && arg[1] == '-' && long_option(arg)) {
            continue;
        } else if (!options_ended && arg[0] == '-') {
            // A lone "-" has no letters, so it changes nothing and does not count as the source.
            take_letters(arg + 1);
        } else if (!options_ended && arg[0] == '+') {
            take_plus_letters(arg + 1);
        } else if (have_source) {
            std::fputs("Only one input file can be specified.\n", out_);
            throw AsmExit{1};
        } else {
            opt_.source_name = arg;
            have_source = true;
        }
    }
    if (!have_source) {
        print_usage_line();
        throw AsmExit{1};
    }

    // Appended after the whole command line, so these directories follow those of -I in the path.
    if (const char* env = std::getenv("INCLUDE")) add_include_directory(env);

    // A listing name alone asks for a pass-2 listing; a pass whose listing
    // was not asked for gets a level that `list` can never raise above 0.
    if (!opt_.listing_name.empty() && opt_.pass1_listing == 0 && opt_.pass2_listing == 0 && !opt_.symbol_table)
        opt_.pass2_listing = 1;
    // Must come after the test above, which needs 0 to mean "not asked". With only -lout.lst, pass
    // 2 has just been set to 1 and pass 1 is marked here; with -t as well, both passes are marked.
    if (opt_.pass1_listing == 0) opt_.pass1_listing = kListingNotAsked;
    if (opt_.pass2_listing == 0) opt_.pass2_listing = kListingNotAsked;
}

// ---------------------------------------------------------------- the option letters

void CommandLine::option_help(const char*&) { show_help(); }

void CommandLine::option_cycles(const char*&) {
    opt_.show_cycles = true;
    opt_.code_column_width = int16_t(opt_.code_column_width + 5);
}

void CommandLine::option_define(const char*& rest) {
    // DEBUG with nothing after the letter; NAME is 1, NAME=VALUE takes the
    // value as %li reads it, and a value that is no number defines
    // nothing. The rest of the argument is the definition.
    if (*rest == 0) {
        symbols_.define("DEBUG", 1, SymFixed, kClassConstant);
    } else if (const char* eq = std::strchr(rest, '=')) {
        long value = 0;
        // The value passes through uint32_t to keep its low 32 bits, so where long has 64 bits
        // -DM=0xFFFFFFFF defines M as -1. The name ends at the first '='.
        if (std::sscanf(eq + 1, "%li", &value) == 1)
            symbols_.define(std::string(rest, eq).c_str(), int32_t(uint32_t(value)), SymFixed, kClassConstant);
    } else {
        symbols_.define(rest, 1, SymFixed, kClassConstant);
    }
    // Uses up the argument, or take_letters would go on to read the name's characters as options.
    rest += std::strlen(rest);
}

void CommandLine::option_height(const char*& rest) {
    if (!is_digit(*rest)) {
        std::fputs("Page length missing after -h.\n", out_);
        // `rest` has not moved, so the letters after it still count: -hq prints the message and
        // then sets quiet.
        return;
    }
    const int16_t v = read_number(rest);
    // Lengths from 1 to 19 are raised to 20, while 0 is kept as given.
    opt_.page_length = v >= 1 && v <= 19 ? int16_t(20) : v;
}

void CommandLine::option_include(const char*& rest) {
    add_include_directory(rest);
    rest += std::strlen(rest);
}

void CommandLine::option_listing(const char*& rest) {
    if (*rest) {
        opt_.listing_name = rest;
        rest += std::strlen(rest);
    } else {
        // Each bare -l raises the level by one; a name leaves the level alone, and
        // parse_command_line decides later whether it implies a listing.
        opt_.pass2_listing = int16_t(opt_.pass2_listing + 1);
    }
}

void CommandLine::option_no_optimization(const char*&) { opt_.optimization = OptimizeOffByOption; }

void CommandLine::option_output(const char*& rest) {
    opt_.output_name = rest;
    rest += std::strlen(rest);
}

void CommandLine::option_pass1_listing(const char*&) { opt_.pass1_listing = int16_t(opt_.pass1_listing + 1); }

void CommandLine::option_format(const char*& rest) {
    opt_.output_format = FormatSRecords;
    if (is_digit(*rest)) {
        // Takes a single digit and uses it directly as the ObjectFormat value, so the numbering of
        // that enum is part of the command line. A digit not below kObjectFormats selects
        // FormatBinary, and a second digit would be read as an option letter.
        const int d = *rest++ - '0';
        opt_.output_format = d < kObjectFormats ? ObjectFormat(d) : FormatBinary;
    }
}

void CommandLine::option_width(const char*& rest) {
    if (!is_digit(*rest)) {
        opt_.listing_width = 131;
        return;
    }
    // The result is held between 60 and 200: -w250 gives 200 and -w10 gives 60. A number that
    // wrapped below zero also ends at 60.
    int16_t v = read_number(rest);
    if (v > 200) v = 200;
    if (v < 60) v = 60;
    opt_.listing_width = v;
}

void CommandLine::option_extension(const char*& rest) {
    // Stores -1 without a digit, the digit itself for 0 to 5, and 0 for 6 to 9. Only one digit is
    // consumed.
    opt_.cpu_extension = -1;
    if (is_digit(*rest)) {
        const int d = *rest++ - '0';
        opt_.cpu_extension = int16_t(d >= 6 ? 0 : d);
    }
}

void CommandLine::option_zero_fill(const char*&) { opt_.fill_value = FillZeros; }

}  // namespace qz05
