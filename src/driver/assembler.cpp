// The assembly run: finds the source, derives and creates the listing,
// object and debug files, runs the two passes with their summaries and
// hands the memory image to the object writer. It owns the exit code: every
// early end arrives here as AsmExit.
#include "driver/assembler.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "listing/debug_lines.h"
#include "symbols/symbol_index.h"

namespace qz05 {

namespace {

const char* const kSourceExtensions[] = {"a05", "asm", "s"};
const char* const kObjectExtensions[] = {".bin", ".s19", ".hex"};

const char kDebugTitle[] = "This is a Quellmoor source-level debug information file";
constexpr unsigned kDebugVersion = 60;
constexpr size_t kListingBuffer = 8192;

bool is_separator(char c) { return c == '\\' || c == ':' || c == '/'; }

// Cuts the name at the full stop of its extension, if it has one.
void remove_extension(char* name) {
    size_t n = std::strlen(name);
    for (size_t i = n; i-- > 1;) {
        if (name[i] == '.') {
            name[i] = 0;
            return;
        }
        if (is_separator(name[i])) return;
    }
}

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

Assembler::Assembler() : Assembler(stdout, stderr, disk_files_) {}

Assembler::Assembler(FILE* out_stream, FILE* err_stream, HostFiles& host)
    : out(out_stream), err(err_stream), files(&host) {
    init_state();
}

Assembler::~Assembler() {
    close_all_sources();
    if (st.listing && !st.listing_is_stdout) std::fclose(st.listing);
    if (st.debug_file) std::fclose(st.debug_file);
    std::fflush(out);
}

void Assembler::init_state() {
    symbols_ = std::make_unique<SymbolIndex>();
    for (int c = 0; c < 256; ++c) char_map_[c] = uint8_t(c);
    cond_stack_[0] = 1;
    std::memset(unit_chain_cache_, 0xFF, sizeof unit_chain_cache_);
    build_help_table();
}

void Assembler::close_all_sources() {
    for (int i = source_depth_; i >= 0; --i) {
        SourceFrame& f = source_stack_[i];
        if (!f.is_macro && f.handle >= 0) files->close_raw(f.handle);
        f.handle = -1;
    }
    if (source_depth_ >= 0) source_depth_ = -1;
}

int Assembler::run(int argc, const char* const* argv) {
    int code = 0;
    try {
        parse_command_line(argc, argv);
        assemble();
    } catch (const AsmExit& e) {
        code = e.code;
    } catch (const std::bad_alloc&) {
        std::fprintf(out, "QZ%02d : %s.\n", 5, error_message(ErrNoMemory));
        code = 4;
    }
    close_all_sources();
    if (st.listing && !st.listing_is_stdout) {
        // A listing that could not be written completely (a full disk) is
        // never reported as success.
        bool failed = std::ferror(st.listing) != 0;
        if (std::fclose(st.listing) != 0) failed = true;
        if (failed) {
            std::fprintf(out, "Can't create output file %s.\n", opt.listing_name);
            if (code == 0) code = 2;
        }
    }
    st.listing = nullptr;
    if (st.debug_file) std::fclose(st.debug_file);
    st.debug_file = nullptr;
    std::fflush(out);
    std::fflush(err);
    return code;
}

void Assembler::assemble() {
    if (!image_alloc(opt.fill_value)) {
        report_error(ErrNoMemory);  // ends the run with exit code 4
        throw AsmExit{4};
    }

    // Find the source under its name or with one of the default extensions.
    std::fprintf(out, "try \"%s\"\n", opt.source_name);
    std::string found;
    if (int h = files->open_raw(opt.source_name); h >= 0) {
        files->close_raw(h);
        found = opt.source_name;
    } else {
        std::string base = opt.source_name;
        if (base.empty() || base.back() != '.') base += '.';
        std::string name;
        for (const char* ext : kSourceExtensions) {
            name = base + ext;
            std::fprintf(out, "try \"%s\"\n", name.c_str());
            if (int h2 = files->open_raw(name.c_str()); h2 >= 0) {
                files->close_raw(h2);
                found = name;
                break;
            }
        }
        if (found.empty()) {
            std::fprintf(out, "Can't open source file %s.\n", name.c_str());
            throw AsmExit{2};
        }
        copy_bounded(opt.source_name, found.c_str(), sizeof opt.source_name);
    }
    main_open_name_ = found;
    for (char* p = opt.source_name; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');

    // The default title: the base name, upper-cased.
    {
        const char* base = opt.source_name;
        for (const char* p = opt.source_name; *p; ++p)
            if (is_separator(*p)) base = p + 1;
        char title[kNameBuffer];
        int size = opt.listing_width - 5;
        if (size > int(sizeof title)) size = sizeof title;
        if (size < 1) size = 1;
        copy_bounded(title, base, size_t(size));
        for (char* p = title; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
        st.listing_title = title;
    }

    if (opt.output_name[0] == 0) {
        copy_bounded(opt.output_name, opt.source_name, sizeof opt.output_name);
        remove_extension(opt.output_name);
        append_bounded(opt.output_name, kObjectExtensions[opt.output_format], sizeof opt.output_name);
    }

    if (opt.debug_info) {
        copy_bounded(debug_name_, opt.output_name, sizeof debug_name_);
        remove_extension(debug_name_);
        append_bounded(debug_name_, ".dbg", sizeof debug_name_);
        st.debug_file = create_debug_file(debug_name_, kDebugTitle, kDebugVersion, 0, copyright());
        if (!st.debug_file) {
            std::fprintf(out, "Can't create output file %s.\n", debug_name_);
            throw AsmExit{2};
        }
    }

    if (opt.listing_name[0] == 0) {
        copy_bounded(opt.listing_name, opt.source_name, sizeof opt.listing_name);
        remove_extension(opt.listing_name);
        append_bounded(opt.listing_name, ".lst", sizeof opt.listing_name);
    }
    if (std::strcmp(opt.listing_name, "-") == 0) {
        st.listing = out;
        st.listing_is_stdout = true;
    } else {
        st.listing = files->open_stream(opt.listing_name, "w");
        if (!st.listing) {
            std::fprintf(out, "Can't create output file %s.\n", opt.listing_name);
            throw AsmExit{2};
        }
        if (std::setvbuf(st.listing, nullptr, _IOFBF, kListingBuffer) != 0 &&
            std::setvbuf(st.listing, nullptr, _IOFBF, 512) != 0) {
            std::fputs("No memory for disk buffer\n", out);
            throw AsmExit{4};
        }
    }

    if (!opt.quiet && !st.listing_is_stdout)
        std::fprintf(out, "%s  %s\n%s", banner_, copyright(), opt.verbose ? "\n" : "");
    if (opt.verbose) std::fprintf(out, "Optimization %sabled.\n", opt.optimization ? "dis" : "en");

    cpu_startup();
    if (opt.cpu_extension == -2) opt.cpu_extension = 0;
    if (st.debug_file) write_be32(opt.cpu_id, st.debug_file);

    // Pass 1.
    if (opt.verbose) std::fputs("Pass 1.\n", out);
    st.listing_level = opt.pass1_listing;
    if (open_source_file(opt.source_name) != 0) throw AsmExit{2};
    listing_advance();
    st.pass = 0;
    st.location = 0;
    st.macro_serial = 1;
    st.listing_used = false;
    st.addr_form = 0;
    dir_cmap(0);
    assemble_pass();

    end_of_pass1_report();
    bool pass1_listed = st.listing_used;
    if (!st.listing_is_stdout) std::fprintf(st.listing, "%u lines read, ", st.lines_read);
    if (st.error_count != 0) {
        std::fprintf(out, "%u lines read, ", st.lines_read);
        std::fprintf(out, "%u error%s in pass 1.\n", st.error_count, plural(st.error_count));
        if (!st.listing_is_stdout)
            std::fprintf(st.listing, "%u error%s in pass 1.\n\f", st.error_count, plural(st.error_count));
        throw AsmExit{3};
    }
    if (opt.verbose) std::fprintf(out, "%u lines read, no errors in pass 1.\n", st.lines_read);
    if (!st.listing_is_stdout) std::fputs("no errors in pass 1.\n", st.listing);
    listing_advance();

    // Pass 2.
    st.pass = 1;
    if (opt.verbose) std::fputs("Pass 2.\n", out);
    if (open_source_file(opt.source_name) != 0) {
        if (!st.listing_is_stdout) std::fputs("Error starting pass 2.\n\f", st.listing);
        throw AsmExit{2};
    }
    if (pass1_listed && opt.pass2_listing > 0) {
        st.page_line = -1;
        listing_advance();
    }
    st.listing_level = opt.pass2_listing;
    st.segment = SegCode;
    st.segment_location[0] = st.segment_location[1] = st.segment_location[2] = 0;
    st.location = 0;
    st.cond_depth = 0;
    st.cond_skip_depth = 0;
    st.error_count = 0;
    if (opt.optimization == -1) opt.optimization = 0;
    st.macro_serial = 1;
    st.lines_read = 0;
    st.listing_used = false;
    st.addr_form = 0;
    dir_cmap(0);
    image_begin_pass2();
    assemble_pass();

    if (st.debug_file) write_debug_lines();
    if (opt.memory_map) print_memory_map(memory_limit());
    if (st.error_count != 0) {
        std::fprintf(out, "%u error%s in pass 2.\n", st.error_count, plural(st.error_count));
        if (!st.listing_is_stdout)
            std::fprintf(st.listing, "%u error%s in pass 2.\n\f", st.error_count, plural(st.error_count));
        throw AsmExit{3};
    }
    if (opt.verbose) std::fputs("No errors in pass 2.\n", out);
    if (!st.listing_is_stdout) std::fputs("No errors in pass 2.\n", st.listing);
    listing_advance();

    if (strcasecmp(opt.output_name, "nul") == 0) {
        std::fputc('\f', st.listing);
    } else {
        write_object(opt.output_name, opt.output_format, memory_limit());
    }
}

}  // namespace qz05
