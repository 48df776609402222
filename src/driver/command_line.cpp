// The command line: turns the argument list into AsmOptions, builds the
// banner, the sorted help table and the usage text, and ends the run with
// exit code 1 when the command line asks for help or is wrong. Called once
// by the run before any file is opened; -D names go straight into the
// symbol table.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/assembler.h"
#include "qz05_version.h"

namespace qz05 {

namespace {

const char kProduct[] = "QZ05";
const char kDescription[] = " Assembler for M6805";
const char kVersion[] = " [" QZ05_VERSION "].";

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

constexpr int kOutputFormats = 3;

// The long options, as --help lists them.
const char* const kLongHelp[] = {
    "--help                 : Show this option list and the long options",
    "--version              : Show the banner line",
    "--depfile=<name>       : Write make dependencies after a successful run",
    "--error-format=gnu     : Show errors as file:line: error: message",
    "--error-format=default : Show errors in the two-line form",
    "--                     : End the options; a file name may start with -",
};

// Option letter first (upper case before lower case), "-" lines before "+"
// lines, then the whole text.
bool help_line_less(const char* a, const char* b) {
    unsigned char la = a[1], lb = b[1];
    if (la != lb) return la < lb;
    unsigned char fa = a[0], fb = b[0];
    if (fa != fb) return fa > fb;
    return std::strcmp(a, b) < 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void Assembler::add_include_directory(const char* directories) {
    // The path starts as ";": the first entry, the name as written, is empty.
    if (opt.include_path != ";") opt.include_path += ';';
    opt.include_path += directories;
}

const char* Assembler::copyright() { return "Copyright (C) 2026 The QZ05 Developers"; }

int Assembler::name_compare(const char* a, const char* b) const {
    if (!opt.ignore_case) return std::strcmp(a, b);
    for (;; ++a, ++b) {
        unsigned char ca = *a, cb = *b;
        if (ca != cb) {
            if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        if (ca == 0) return 0;
    }
}

void Assembler::build_help_table() {
    std::snprintf(banner_, sizeof banner_, "%s%s%s", kProduct, kDescription, kVersion);
    help_count_ = 0;
    for (const char* line : kCoreHelp)
        if (help_count_ < kHelpLines) help_lines_[help_count_++] = line;
    // The M6805 module adds no help lines of its own.
    for (const char* line : kObjectHelp)
        if (help_count_ < kHelpLines) help_lines_[help_count_++] = line;
    std::sort(help_lines_, help_lines_ + help_count_, help_line_less);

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

void Assembler::print_banner_line() { std::fprintf(out, "%s  %s\n\n", banner_, copyright()); }

void Assembler::print_usage_line() { std::fprintf(out, "Usage: %s [%s] file\n", kProduct, option_letters_); }

void Assembler::print_option_list() {
    std::fputs("\nOptions:\n", out);
    for (int i = 0; i < help_count_; ++i) std::fprintf(out, "\t%s.\n", help_lines_[i]);
}

bool Assembler::long_option(const char* arg) {
    if (std::strcmp(arg, "--help") == 0) {
        print_banner_line();
        print_usage_line();
        print_option_list();
        std::fputs("Long options:\n", out);
        for (const char* line : kLongHelp) std::fprintf(out, "\t%s.\n", line);
        throw AsmExit{0};
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::fprintf(out, "%s  %s\n", banner_, copyright());
        throw AsmExit{0};
    }
    if (std::strncmp(arg, "--depfile=", 10) == 0 && arg[10] != 0) {
        opt.depfile_name = arg + 10;
        return true;
    }
    if (std::strcmp(arg, "--error-format=gnu") == 0 || std::strcmp(arg, "--error-format=default") == 0) {
        opt.gnu_errors = arg[15] == 'g';
        return true;
    }
    return false;
}

void Assembler::parse_command_line(int argc, const char* const* argv) {
    auto show_help = [this]() {
        print_banner_line();
        print_usage_line();
        print_option_list();
        throw AsmExit{1};
    };
    if (argc < 2) {
        print_banner_line();
        print_usage_line();
        throw AsmExit{1};
    }
    if (std::strcmp(argv[1], "?") == 0) show_help();

    bool have_source = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!options_ended && std::strcmp(arg, "--") == 0) {
            options_ended = true;  // a source may start with - or + now
            continue;
        }
        if (!options_ended && arg[0] == '-' && arg[1] == '-' && long_option(arg)) continue;
        if (!options_ended && arg[0] == '-') {
            const char* p = arg + 1;
            while (*p) {
                char letter = *p++;
                switch (letter) {
                case '?':
                    show_help();
                    break;
                case 'c':
                    opt.show_cycles = true;
                    opt.code_column_width = int16_t(opt.code_column_width + 5);
                    break;
                case 'd':
                case 'D': {
                    if (*p == 0) {
                        symbols_.define("DEBUG", 1, SymFixed, 0x50);
                    } else {
                        const char* eq = std::strchr(p, '=');
                        std::string name = eq ? std::string(p, eq) : std::string(p);
                        if (!eq) {
                            symbols_.define(name.c_str(), 1, SymFixed, 0x50);
                        } else {
                            long value = 0;
                            if (std::sscanf(eq + 1, "%li", &value) == 1)
                                symbols_.define(name.c_str(), int32_t(uint32_t(value)), SymFixed, 0x50);
                        }
                    }
                    p += std::strlen(p);
                    break;
                }
                case 'g':
                    opt.debug_info = true;
                    break;
                case 'h':
                    if (is_digit(*p)) {
                        int16_t v = 0;
                        while (is_digit(*p)) v = int16_t(v * 10 + (*p++ - '0'));
                        if (v >= 1 && v <= 19) v = 20;
                        opt.page_length = v;
                    } else {
                        std::fputs("Page length missing after -h.\n", out);
                    }
                    break;
                case 'i':
                    opt.ignore_case = true;
                    break;
                case 'I':
                    add_include_directory(p);
                    p += std::strlen(p);
                    break;
                case 'l':
                    if (*p) {
                        opt.listing_name = p;
                        p += std::strlen(p);
                    } else {
                        opt.pass2_listing = int16_t(opt.pass2_listing + 1);
                    }
                    break;
                case 'm':
                    opt.show_macros = true;
                    break;
                case 'n':
                    opt.optimization = 1;
                    break;
                case 'o':
                    opt.output_name = p;
                    p += std::strlen(p);
                    break;
                case 'p':
                    opt.pass1_listing = int16_t(opt.pass1_listing + 1);
                    break;
                case 'q':
                    opt.quiet = true;
                    break;
                case 's':
                    opt.output_format = 1;
                    if (is_digit(*p)) {
                        opt.output_format = int16_t(*p++ - '0');
                        if (opt.output_format >= kOutputFormats) opt.output_format = 0;
                    }
                    break;
                case 't':
                    opt.symbol_table = true;
                    break;
                case 'u':
                    opt.memory_map = true;
                    break;
                case 'v':
                    opt.verbose = true;
                    break;
                case 'w':
                    if (is_digit(*p)) {
                        int16_t v = 0;
                        while (is_digit(*p)) v = int16_t(v * 10 + (*p++ - '0'));
                        if (v > 200) v = 200;
                        if (v < 60) v = 60;
                        opt.listing_width = v;
                    } else {
                        opt.listing_width = 131;
                    }
                    break;
                case 'x':
                    opt.cpu_extension = -1;
                    if (is_digit(*p)) {
                        int d = *p++ - '0';
                        opt.cpu_extension = int16_t(d >= 6 ? 0 : d);
                    }
                    break;
                case 'z':
                    opt.fill_value = 0;
                    break;
                default:
                    print_banner_line();
                    std::fprintf(out, "Unknown option -%c.\n", letter);
                    print_usage_line();
                    throw AsmExit{1};
                }
            }
        } else if (!options_ended && arg[0] == '+') {
            for (const char* p = arg + 1; *p; ++p) {
                if (*p == '?') show_help();
                if (*p == 'q') continue;
                print_banner_line();
                std::fprintf(out, "Unknown option +%c.\n", *p);
                print_usage_line();
                throw AsmExit{1};
            }
        } else {
            if (have_source) {
                std::fputs("Only one input file can be specified.\n", out);
                throw AsmExit{1};
            }
            opt.source_name = arg;
            have_source = true;
        }
    }
    if (!have_source) {
        print_usage_line();
        throw AsmExit{1};
    }

    if (const char* env = std::getenv("INCLUDE")) add_include_directory(env);

    // A listing name alone asks for a pass-2 listing; a pass whose listing
    // was not asked for gets a level that `list` can never raise above 0.
    if (!opt.listing_name.empty() && opt.pass1_listing == 0 && opt.pass2_listing == 0 && !opt.symbol_table)
        opt.pass2_listing = 1;
    if (opt.pass1_listing == 0) opt.pass1_listing = -12345;
    if (opt.pass2_listing == 0) opt.pass2_listing = -12345;
}

}  // namespace qz05
