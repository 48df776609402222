// The assembly run: finds the source, derives and creates the listing,
// object and debug files, runs the two passes with their summaries and
// hands the memory image to the object writer. It owns the exit code: every
// early end arrives here as AsmExit.
#include "driver/assembler.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "core/text.h"
#include "listing/memory_map.h"
#include "listing/symbol_report.h"
#include "output/object_writer.h"


namespace qz05 {

namespace {

const char* const kSourceExtensions[] = {"a05", "asm", "s"};
const char* const kObjectExtensions[kObjectFormats] = {".bin", ".s19", ".hex"};

const char kDebugTitle[] = "This is a Quellmoor source-level debug information file";
constexpr unsigned kDebugVersion = 60;
constexpr size_t kListingBuffer = 8192;

// Backslash and colon count on every host, so in `c:prog.asm` the file's own name starts after the
// colon.
bool is_separator(char c) { return c == '\\' || c == ':' || c == '/'; }

// Where the file's own name starts, after its folder part.
size_t base_name_start(const std::string& name) {
    // Stays 0 for a name without a folder. The last separator wins: `src/prog.asm` gives 4, and a
    // name that ends in a separator gives its full length.
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (is_separator(name[i])) start = i + 1;
    return start;
}

// Cuts the name at the full stop of its extension, if it has one.
void remove_extension(std::string& name) {
    // The test sees i before it is decremented, so the body runs from the last character down to
    // index 1. A full stop at index 0, as in `.asm`, is not taken for an extension, and an empty
    // name never enters the loop.
    for (size_t i = name.size(); i-- > 1;) {
        if (name[i] == '.') {
            name.resize(i);
            return;
        }
        // Stops at the folder part, so `v1.2/prog` is left whole.
        if (is_separator(name[i])) return;
    }
}

// Changes only the ASCII letters, whatever the locale; `from` lets a caller leave the folder part
// alone.
void to_lower(std::string& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = char(s[i] - 'A' + 'a');
}

const char* plural(uint32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Only a reference to disk_files_ is passed on, as the member itself is not yet constructed when
// this call is made.
Assembler::Assembler() : Assembler(stdout, stderr, disk_files_) {}

Assembler::Assembler(FILE* out_stream, FILE* err_stream, HostFiles& host, uint64_t line_limit, FieldReader field_reader)
    : out(out_stream), err(err_stream), files(&host),
      reader_(opt, st, conditionals_, host, *this, *this, err_stream, line_limit), debug_(host, *this, out_stream),
      data_(opt, stmt, image_, host, *this, err_stream) {
    parser_.set_field_reader(field_reader);
    init_state();
}

// Repeats the clean-up of run for an object that never ran or whose run was left by some other
// exception. Failures are not reported here, and pending results are dropped.
Assembler::~Assembler() {
    reader_.close_all();
    if (listing_.is_file()) std::fclose(listing_.release());
    debug_.close();
    files->discard_pending(nullptr);
    std::fflush(out);
}

void Assembler::init_state() { listing_.set_banner(command_line_.banner(), CommandLine::copyright()); }

void Assembler::report_unwritable(const std::string& name) { print_unwritable(out, name.c_str()); }

int Assembler::run(int argc, const char* const* argv) {
    int code = 0;
    try {
        command_line_.parse_command_line(argc, argv);
        assemble();
    } catch (const AsmExit& e) {
        code = e.code;
    } catch (const std::bad_alloc&) {
        std::fprintf(out, "QZ%02d : %s.\n", 5, error_message(ErrNoMemory));
        code = 4;
    }
    reader_.close_all();
    code = finish_outputs(code);
    std::fflush(out);
    std::fflush(err);
    return code;
}

int Assembler::finish_outputs(int code) {
    // Nothing that failed to be written completely passes for success: a
    // listing or debug file on a full disk, or standard output.
    bool listing_failed = false;
    const bool listing_pending = listing_.is_file();
    if (listing_pending) {
        FILE* listing = listing_.release();
        listing_failed = std::ferror(listing) != 0;
        if (std::fclose(listing) != 0) listing_failed = true;
    }
    if (debug_.is_open()) {
        const bool failed = !debug_.close();
        if (failed && code == 0) {
            report_unwritable(debug_name_);
            code = 2;
        }
    }
    if ((std::fflush(out) != 0 || std::ferror(out)) && code == 0) {
        std::fputs(listing_.is_stdout() ? "Can't create output file -.\n" : "Can't write to standard output.\n", err);
        code = 2;
    }
    // The listing tells why a run failed, so it is put in place after any
    // run; but never over a file that the run wanted to read (its read
    // was refused), which keeps its contents.
    if (listing_pending) {
        const char* name = opt.listing_name.c_str();
        if (listing_failed || (code != 0 && files->asked_for(listing_key_)) || !files->commit_pending(name)) {
            files->discard_pending(name);
            report_unwritable(opt.listing_name);
            if (code == 0) code = 2;
        }
    }
    // The other results appear only now, and only after a run that
    // succeeded.
    if (code == 0) {
        const std::string failed = files->commit_all_pending();
        if (!failed.empty()) {
            report_unwritable(failed);
            code = 2;
        }
    }
    files->discard_pending(nullptr);
    return code;
}

void Assembler::note_file_read(const char* name) {
    std::string path = host_path(name);
    if (observer_) observe_file(path);
    if (files_read_set_.insert(path).second) files_read_.push_back(std::move(path));
}

void Assembler::find_source() {
    // The name as given, then with each default extension.
    std::fprintf(out, "try \"%s\"\n", opt.source_name.c_str());
    std::string found;
    if (int h = files->open_raw(opt.source_name.c_str()); h >= 0) {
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
    }
    // Opened under the name it was found by; messages and the title use the
    // lower-cased name, and the derived names lower-case only the file's own
    // name, never its folder.
    main_open_name_ = found;
    opt.source_name = found;
    to_lower(opt.source_name);
    // A source that is no regular file (a pipe, /dev/stdin) names its
    // outputs in the current folder, never beside itself.
    derived_base_ = files->key(found.c_str()).regular ? found : found.substr(base_name_start(found));
    to_lower(derived_base_, base_name_start(derived_base_));
    remove_extension(derived_base_);
}

void Assembler::check_outputs() {
    // No output may be the source or another output of the run, and only
    // one may go to standard output; what is no regular file (a terminal,
    // /dev/null, a pipe) is otherwise shared freely.
    const FileKey source = files->key(main_open_name_.c_str());
    std::vector<FileKey> taken;
    int on_standard_output = opt.listing_name == "-" ? 1 : 0;
    auto check = [&](const std::string& name) {
        const FileKey k = files->key(name.c_str());
        bool clash = files->is_standard_output(name.c_str()) && ++on_standard_output > 1;
        if (!k.exists || k.regular) {
            clash = clash || k.same_file(source);
            for (const FileKey& other : taken) clash = clash || k.same_file(other);
            taken.push_back(k);
            files->protect(k);
        }
        if (clash) {
            report_unwritable(name);
            throw AsmExit{2};
        }
        return k;
    };
    if (opt.listing_name != "-") listing_key_ = check(opt.listing_name);
    if (strcasecmp(opt.output_name.c_str(), "nul") != 0) check(opt.output_name);
    if (opt.debug_info) check(debug_name_);
    if (!opt.depfile_name.empty()) check(opt.depfile_name);
    if (!opt.symbols_name.empty()) check(opt.symbols_name);
    if (!opt.noice_name.empty()) check(opt.noice_name);
}

void Assembler::assemble() {
    if (!image_.alloc(opt.fill_value)) fatal(ErrNoMemory, 4, at(Where::Line));
    // An object on standard output keeps it to itself: the console goes to
    // standard error.
    if (!opt.output_name.empty() && strcasecmp(opt.output_name.c_str(), "nul") != 0 &&
        files->is_standard_output(opt.output_name.c_str())) {
        out = err;
        debug_.set_console(err);
    }
    find_source();
    set_default_title();
    derive_output_names();
    check_outputs();
    create_debug_file();
    open_listing();
    start_run();

    begin_pass(0, false);
    assemble_pass();
    const bool pass1_listed = end_pass1();
    begin_pass(1, pass1_listed);
    assemble_pass();
    end_pass2();

    if (strcasecmp(opt.output_name.c_str(), "nul") == 0) {
        std::fputc('\f', listing_.stream());
    } else {
        write_object({opt, image_, st.start_address, listing_, *files, out}, opt.output_name.c_str(), opt.output_format,
                     cpu_.memory_limit());
    }
    write_symbol_files();
    write_depfile();
}

void Assembler::set_default_title() {
    // The base name, upper-cased, cut to the width.
    std::string title = opt.source_name.substr(base_name_start(opt.source_name));
    size_t room = opt.listing_width > 5 ? size_t(opt.listing_width - 5) : 1;
    if (title.size() > room - 1) title.resize(room - 1);
    for (char& c : title)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    listing_.set_title(title);
}

void Assembler::derive_output_names() {
    if (opt.output_name.empty()) opt.output_name = derived_base_ + kObjectExtensions[opt.output_format];
    if (opt.debug_info) {
        // Beside the object, or for an object that is no regular file (a
        // device, a pipe), where the source's outputs go.
        const FileKey object = files->key(opt.output_name.c_str());
        if (object.exists && !object.regular) {
            debug_name_ = derived_base_ + ".dbg";
        } else {
            debug_name_ = opt.output_name;
            remove_extension(debug_name_);
            debug_name_ += ".dbg";
        }
    }
    if (opt.listing_name.empty()) opt.listing_name = derived_base_ + ".lst";
}

void Assembler::create_debug_file() {
    if (!opt.debug_info) return;
    if (!debug_.create(debug_name_, kDebugTitle, kDebugVersion, 0, CommandLine::copyright())) {
        report_unwritable(debug_name_);
        throw AsmExit{2};
    }
}

void Assembler::open_listing() {
    if (opt.listing_name == "-") {
        listing_.open(out, true);
        return;
    }
    // Written beside its target and put in place at the end of the run.
    listing_.open(files->open_pending(opt.listing_name.c_str(), "w"), false);
    if (!listing_.stream()) {
        report_unwritable(opt.listing_name);
        throw AsmExit{2};
    }
    if (std::setvbuf(listing_.stream(), nullptr, _IOFBF, kListingBuffer) != 0 &&
        std::setvbuf(listing_.stream(), nullptr, _IOFBF, 512) != 0) {
        std::fputs("No memory for disk buffer\n", out);
        throw AsmExit{4};
    }
}

void Assembler::start_run() {
    if (!opt.quiet && !listing_.is_stdout())
        std::fprintf(out, "%s  %s\n%s", command_line_.banner(), CommandLine::copyright(), opt.verbose ? "\n" : "");
    if (opt.verbose) std::fprintf(out, "Optimization %sabled.\n", opt.optimization != OptimizeOn ? "dis" : "en");
    // The notes of the diagnostics learn from the symbols from here on.
    tracking_ = notes_wanted();
    if (tracking_ || observer_) symbols_.set_observer(this);
    cpu_.startup();
    if (opt.cpu_extension == kCpuExtensionNotGiven) opt.cpu_extension = 0;
    debug_.write_be32(opt.cpu_id);
}

void Assembler::begin_pass(int16_t pass, bool pass1_listed) {
    st.pass = pass;
    symbols_.begin_pass(pass);
    if (observer_) observer_->pass_started(pass);
    if (opt.verbose) std::fputs(pass == 0 ? "Pass 1.\n" : "Pass 2.\n", out);
    if (reader_.open_file(opt.source_name.c_str(), main_open_name_.c_str()) != 0) {
        if (pass != 0 && !listing_.is_stdout()) std::fputs("Error starting pass 2.\n\f", listing_.stream());
        throw AsmExit{2};
    }
    if (pass == 0) {
        listing_.advance();  // the first page header
    } else if (pass1_listed && opt.pass2_listing > 0) {
        // A pass-2 listing after a pass-1 listing starts on a page of its own.
        listing_.break_page();
        listing_.advance();
    }
    st.listing_level = pass == 0 ? opt.pass1_listing : opt.pass2_listing;
    st.segment = SegCode;
    st.segment_location[0] = st.segment_location[1] = st.segment_location[2] = 0;
    st.location = 0;
    st.start_address = kNoStartAddress;  // only an `end` of this pass gives it
    conditionals_.begin_pass();
    open_ifs_.clear();
    phases_.begin_pass(pass);
    errors_seen_ = 0;
    phase_ = PhaseReport{};
    st.error_count = 0;
    st.lines_read = 0;
    // A noopt left over from pass 1 does not carry over; -n does.
    if (opt.optimization == OptimizeOffByDirective) opt.optimization = OptimizeOn;
    st.macro_serial = 1;
    listing_.clear_used();
    st.addr_form = 0;
    cpu_.reset_char_map();
    // Pass 1's image stays readable for the encoders; pass 2 assembles
    // into an empty one.
    if (pass != 0) image_.begin_pass2();
}

bool Assembler::end_pass1() {
    end_of_pass1_report({opt, symbols_, listing_, debug_, *this, !reader_.cut_short()});
    const bool listed = listing_.used();
    if (st.error_count != 0) fail_pass();
    if (!listing_.is_stdout()) std::fprintf(listing_.stream(), "%u lines read, ", st.lines_read);
    if (opt.verbose) std::fprintf(out, "%u lines read, no errors in pass 1.\n", st.lines_read);
    if (!listing_.is_stdout()) std::fputs("no errors in pass 1.\n", listing_.stream());
    listing_.advance();
    return listed;
}

void Assembler::fail_pass() {
    if (st.pass == 0) {
        if (!listing_.is_stdout()) std::fprintf(listing_.stream(), "%u lines read, ", st.lines_read);
        std::fprintf(out, "%u lines read, ", st.lines_read);
    }
    const char* pass = st.pass == 0 ? "1" : "2";
    std::fprintf(out, "%u error%s in pass %s.\n", st.error_count, plural(st.error_count), pass);
    if (!listing_.is_stdout())
        std::fprintf(listing_.stream(), "%u error%s in pass %s.\n\f", st.error_count, plural(st.error_count), pass);
    throw AsmExit{3};
}

void Assembler::end_pass2() {
    flush_phase_report();
    debug_.write_lines();
    if (opt.memory_map) print_memory_map(listing_, image_, cpu_.memory_limit());
    if (st.error_count != 0) fail_pass();
    if (opt.verbose) std::fputs("No errors in pass 2.\n", out);
    if (!listing_.is_stdout()) std::fputs("No errors in pass 2.\n", listing_.stream());
    listing_.advance();
}

}  // namespace qz05
