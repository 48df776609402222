// The driver: the composition root of one assembly run. An Assembler owns
// the run's records (options, run-wide state, the statement being
// assembled) and every module by value, and wires the modules to each other
// by reference: the command line, the source reader and the conditional
// levels, the symbol table, the memory image, the listing and the debug
// file, the lexer, the expression stack, the operand parser and the
// structures, the data-file reader, the CPU and the macros. It runs the two
// passes and the statement loop, dispatches the instruction table's
// handlers in one place, owns the directives that need several modules
// (include, if/else/endif, list/page/title) and the diagnostics, which the
// lower modules reach through the Reporter and SourceEvents interfaces it
// implements: each error becomes a diagnostic record, which its sink counts
// and hands to the renderers the run shows and to any sink a tool
// installs. What it offers is a run, the installation of such a sink and,
// for the fuzz target's check of the object, the memory image. There is no mutable
// global: a test or a fuzzer runs any number of assemblies in one process,
// each from a clean object. main() and the fuzz target are its only
// callers; the driver's unit tests reach inside through AssemblerProbe.
//
// Every early end of the program (help, command-line errors, files that do
// not open, "No memory") throws AsmExit with its exit code; run() catches it
// once. Errors in the source are never exceptions: handlers return 0 or an
// ErrorCode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/conditionals.h"
#include "core/diagnostic.h"
#include "core/error_code.h"
#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "core/reporter.h"
#include "core/token.h"
#include "cpu6805/cpu6805.h"
#include "driver/assembly_observer.h"
#include "driver/command_line.h"
#include "driver/locate.h"
#include "driver/macros.h"
#include "driver/messages.h"
#include "driver/phase_tracker.h"
#include "driver/renderers.h"
#include "listing/debug_info.h"
#include "listing/listing.h"
#include "listing/symbol_report.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/parser.h"
#include "operand/structures.h"
#include "output/data_include.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// ---------------------------------------------------------------- the run

class Assembler final : public Reporter,
                        public SourceEvents,
                        public UndefinedNames,
                        public DiagnosticSink,
                        public SymbolObserver {
public:
    // Streams default to stdout/stderr; files to the disk.
    Assembler();
    // A run with its own console streams and files; past `line_limit`
    // source lines (0: no bound, as in the program) the run ends with
    // kLineLimitExit. `field_reader` chooses how operand fields are read
    // (the fuzz target compares the two).
    Assembler(FILE* out, FILE* err, HostFiles& files, uint64_t line_limit = 0,
              FieldReader field_reader = FieldReader::DirectThenTables);
    ~Assembler();
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // Runs one whole assembly and returns its exit code.
    int run(int argc, const char* const* argv);
    // The memory image as the run left it (after a run that succeeded:
    // what pass 2 assembled, which the object holds).
    const MemoryImage& image() const { return image_; }
    // Hands every diagnostic record of the run to `sink` too (a language
    // server's, say), besides the renderers the options choose.
    void install_sink(DiagnosticSink& sink) { tool_sinks_.push_back(&sink); }
    // Tells `observer` what the run assembles and defines (before run()).
    void install_observer(AssemblyObserver& observer) {
        observer_ = &observer;
        observe_places_ = observer.wants_places();
    }

private:
    friend class AssemblerProbe;  // the driver's unit tests

    // ---- records and modules
    AsmOptions opt;
    AsmState st;
    Statement stmt;
    MemoryImage image_{st, stmt};
    SymbolTable symbols_{*this};

    FILE* out;  // console messages
    FILE* err;  // progress messages
    HostFiles* files;
    CommandLine command_line_{opt, symbols_, out, err};
    Conditionals conditionals_;
    SourceReader reader_;
    Listing listing_{opt, st, stmt, reader_, image_};
    DebugInfo debug_;
    ExprStack expr_;
    Lexer lexer_{opt, st, stmt, reader_, expr_, symbols_, *this};
    Structures structures_{expr_, symbols_, listing_, lexer_, *this};
    DirectReader direct_{opt, st, stmt, reader_, expr_, symbols_, lexer_};
    OperandParser parser_{st, lexer_, direct_, expr_, structures_, *this};
    DataReader data_;
    Cpu6805 cpu_{opt, st, stmt, expr_, image_, symbols_, *this};
    Macros macros_{opt, st, stmt, reader_, lexer_, symbols_, listing_, *this};
    ClassicRenderer classic_{out, listing_};
    GnuRenderer gnu_{err};
    std::vector<DiagnosticSink*> tool_sinks_;
    AssemblyObserver* observer_ = nullptr;

    // ---- the driver's own state

    // the name under which the main source was found (opened with it;
    // messages use the lower-cased opt.source_name) and the debug name
    std::string main_open_name_;
    std::string debug_name_;
    // The listing's target, as it was before the run.
    FileKey listing_key_;
    // The found source name with its file name lower-cased and its
    // extension removed: the base of the derived output names.
    std::string derived_base_;
    // Every source and data file read, once each, in the order first read,
    // as opened: the prerequisites of --depfile.
    std::vector<std::string> files_read_;
    std::set<std::string> files_read_set_;
    DiskFiles disk_files_;
    // For each level of the input stack, the column of what opened it (the
    // macro call, the include directive) in the line of the level below.
    int32_t entry_columns_[kMaxFrames] = {};
    // What the notes of the records need to know before an error, gathered
    // only while notes are wanted: where each name was defined in pass 1,
    // where it was first used, and where each `if` still open stands.
    std::unordered_map<const Symbol*, SourceLocation> definitions_;
    // The first use of each name used before it was defined, as a record
    // of "Undefined label" there, for the report at the end of pass 1.
    std::unordered_map<const Symbol*, Diagnostic> first_uses_;
    // And for the phase errors: what pass 1 made of each statement, the
    // place of each name's definition among them, what the statement
    // being finished decided, the errors counted before it, and the report
    // of pass 2 (see driver/phase_report.cpp).
    bool tracking_ = false;
    PhaseTracker phases_;
    std::unordered_map<const Symbol*, size_t> def_order_;
    bool stmt_is_if_ = false;
    bool stmt_condition_ = false;
    const void* stmt_body_ = nullptr;
    uint32_t errors_seen_ = 0;
    struct PhaseReport {
        bool found = false;  // the first difference, in `record`
        Diagnostic record;
        std::string cause;  // an if or a macro call that changed
        SourceLocation cause_place;
        int more = 0;  // the differences after the first
        SourceLocation second;
        int labels = 0;  // labels folded, and how far they moved
        int32_t low = 0;
        int32_t high = 0;
        SourceLocation first_label;
        int jumps = 0;  // calls and jumps folded
    } phase_;
    std::vector<SourceLocation> open_ifs_;
    // What the observer is told of the statement being assembled, kept
    // for the run so that its buffers are reused; the file the statement
    // read last, and the macro pass 1 defined last.
    ObservedStatement observed_;
    bool observing_ = false;
    bool observe_places_ = true;  // the observer's wants_places()
    uint32_t observed_errors_ = 0;
    TextRange observed_field_;
    std::string observed_file_;
    const Symbol* observed_macro_ = nullptr;

    void init_state();

    // ---- driver/assembler.cpp (the run of the two passes)
    // The run after the command line: the outputs made ready, the two
    // passes with their summaries, the object and the dependencies.
    void assemble();
    // Finds the main source under its name or a default extension; sets the
    // names derived from it.
    void find_source();
    // The listing title until a `title` directive: the source's own name,
    // upper-cased and cut to the width.
    void set_default_title();
    // The object, debug and listing names that the command line left to
    // the source's name.
    void derive_output_names();
    // Ends the run (exit code 2) when an output would be the source or
    // another output, or a second output on standard output; marks every
    // output so that it is never read.
    void check_outputs();
    // The debug file with its header (-g); ends the run (exit code 2) when
    // it cannot be created.
    void create_debug_file();
    // The listing: standard output for "-", otherwise a pending file with
    // its buffer; ends the run when either cannot be had.
    void open_listing();
    // The banner, the optimisation message and the CPU module's start-up.
    void start_run();
    // The start of pass `pass` (0 or 1): the main source opened and
    // everything a pass starts from reset; the pass-2 listing starts on a
    // new page after a pass-1 listing.
    void begin_pass(int16_t pass, bool pass1_listed);
    // The end of pass 1: the symbol report and the summary; errors end the
    // run (exit code 3). Whether pass 1 listed anything.
    bool end_pass1();
    // The end of pass 2: the debug line table, the memory map and the
    // summary; errors end the run (exit code 3).
    void end_pass2();
    // The summary of a pass with errors, which ends the run (exit code 3).
    [[noreturn]] void fail_pass();
    // After the error that reaches --max-errors: "Too many errors", the
    // summary of the pass, and the end of the run.
    [[noreturn]] void stop_at_error_limit();
    // The end of the run's outputs, given its exit code so far: the
    // listing is put in place after any run (unless the run asked to read
    // the file it would replace), the others only after a run that
    // succeeded. Returns the exit code.
    int finish_outputs(int code);
    // "Can't create output file NAME."
    void report_unwritable(const std::string& name);
    // Notes a source or data file that the run read (for --depfile).
    void note_file_read(const char* name);

    // ---- driver/observation.cpp (what an installed AssemblyObserver is told)
    // The facts of the statement at the current line, before its entry
    // runs, and after it; the statement is then handed to the observer.
    void begin_observation();
    void end_observation(const OpcodeEntry* entry);
    // A macro call at the current line, before its expansion is pushed;
    // `column` is where its name stands.
    void observe_macro_call(const Symbol& macro, int32_t column);
    // A name pass 1 defined at `place` (the current line's), or when the
    // name is not there, in the line of the statement being observed.
    void observe_definition(const Symbol& symbol, SourceLocation place);
    // A file the run read, as note_file_read has it.
    void observe_file(const std::string& path);
    // The place, line and calls of the current line into observed_.
    void observe_line();

    // ---- driver/depfile.cpp
    // Writes the --depfile rule as a pending output (after the object); a
    // name that make cannot read ends the run (exit code 2) with the
    // depfile's "Can't create output file" and a line naming the file.
    void write_depfile();

    // ---- driver/symbol_files.cpp
    // Writes the --symbols and --noice files as pending outputs (after the
    // object), from the symbols as pass 2 left them; one that cannot be
    // written ends the run (exit code 2).
    void write_symbol_files();
    // A text as the pending output `name`; ends the run (exit code 2) when
    // it cannot be written.
    void write_text_output(const std::string& name, const std::string& text);

    // ---- driver/diagnostics.cpp
    // Reporter: the record of an error of the statement, counted, the rest
    // of the line dropped; kReported.
    using Reporter::error;
    int error(int code, const ErrorDetail& detail) override;
    // Reporter: the same for an error that ends the run.
    void report_fatal(int code, const ErrorDetail& detail) override;
    // Reporter: a read that failed, which ends the run.
    void report_read_failure(const char* name, int error) override;
    // UndefinedNames: a name never defined, reported at the end of pass 1.
    void undefined_name(const Symbol& symbol) override;
    // DiagnosticSink, the run's own: counts the record and hands it to the
    // renderers and the installed sinks.
    void diagnose(const Diagnostic& diagnostic) override;
    // The record of an error at the reader's current line.
    Diagnostic statement_diagnostic(int code, const ErrorDetail& detail);
    // The one-line form's place, message and notes of that record.
    void locate(Diagnostic& d, const ErrorDetail& detail);
    // The range of the current line that `where` names (the lexer's token,
    // the label, the mnemonic, the field or an operand).
    TextRange text_range(const ErrorDetail& detail, const std::string& line, const StatementParts& parts) const;
    // The column (from 1) of what `where` names in the current line.
    int32_t word_column(Where where);
    // The place of the current line of the input level `index`: its file
    // as opened and line, or for a macro expansion the line of the
    // definition the body line came from.
    SourceLocation level_place(int index) const;
    // Whether the records get the notes that need facts gathered before
    // an error (the gnu form shows them, and so may an installed sink).
    bool notes_wanted() const { return opt.gnu_errors || !tool_sinks_.empty(); }
    // Whether the token the lexer read last is the line's end.
    bool token_is_line_end() const;
    // SymbolObserver: where a name was defined in pass 1, and where it was
    // first used.
    void symbol_defined(const Symbol& symbol) override;
    void symbol_first_used(const Symbol& symbol, const char* spelled) override;
    // The place of `name` in the current line (its first use as a word;
    // the line alone when it is not there); no file without a source.
    SourceLocation place_of_name(const std::string& name) const;
    // The notes that say what the slip behind an error may be, and where
    // the thing it is about was defined.
    void add_hints(Diagnostic& d, const std::string& line, const StatementParts& parts, const std::string& name);
    // The levels of `if` open now: the places kept for them, as many as
    // are open.
    void sync_open_ifs();
    // ---- driver/phase_report.cpp
    // A statement finished: what it was, compared with pass 1 in pass 2.
    [[gnu::noinline]] void track_statement();
    // An if or a macro call that decided otherwise than in pass 1.
    void note_phase_cause(const StatementChange& change);
    // A statement that takes another length, or stands apart.
    void note_phase_difference(const StatementChange& change, const StatementFacts& facts, bool had_error);
    // The note on what made that statement change, when it is known.
    void phase_cause_note(Diagnostic& d, const StatementChange& change, const StatementFacts& facts, bool had_error);
    // Whether a phase error (of a label at `where`, a value or a call) goes
    // with the statement reported: it is then only counted.
    bool fold_phase_error(const ErrorDetail& detail, const SourceLocation& where);
    // Shows the report of pass 2, once it has anything folded in it.
    void flush_phase_report();
    // The first name in `within` of the line that is not defined (yet).
    std::string first_undefined_name(const std::string& line, TextRange within);
    // What the statement's line says at the error, for its message.
    MessageContext message_context(const ErrorDetail& detail, const std::string& line, const StatementParts& parts,
                                   TextRange range);
    // Whether the console shows diagnostics as "file:line: error: message".
    bool console_gnu_errors() const;
    static const char* error_message(int code);

    // ---- driver/include_directive.cpp
    // SourceEvents: the debug file's file-name record (pass 1) and the make
    // dependencies.
    void source_opened(const char* name, const char* opened_as) override;

    // ---- the directives of the driver, called by run_handler with the
    // table entry's argument
    // include "name": a source include, or a data file by its extension.
    int include_directive(uint16_t argument);
    // Reports an include that no folder of the path gave: the folders
    // searched, and the reason of a file that was there but did not open.
    int include_not_found(const std::string& name, const std::string& refused, int refused_error);
    int if_directive(uint16_t argument);
    int else_directive(uint16_t argument);
    int endif_directive(uint16_t argument);
    // The end of a struct statement: the structure's name is defined.
    int struct_directive(uint16_t) { return structures_.finish(); }
    // nolist, list, page and title.
    int listing_directive(uint16_t argument);
    // endm and local outside a definition: the ErrorCode is the argument.
    int reject_statement(uint16_t argument);

    // ---- driver/statement_loop.cpp
    // One pass over the whole source, statement by statement.
    void assemble_pass();
    // SourceEvents: a blank or comment line the reader passed over is
    // listed as the statement loop lists one.
    void empty_statement_read() override;
    // The one dispatch of the table's handlers.
    int run_handler(const OpcodeEntry& entry);
    // Pushes the expansion of a macro called at the current token.
    void call_macro(const Symbol& macro);
    // "If without endif" at the end of a pass, with a note at each `if`
    // still open.
    void report_open_ifs();
    // The memory image's error of the statement, after its handler.
    void report_pending();
    // The error of defining the statement's label.
    void label_error(DefineResult result);
    // The symbol of the statement's first name, when it may be a macro call.
    Symbol* find_macro_call();
    bool cond_active() const { return conditionals_.active(); }
    // Lists the pending line of the statement (through the listing).
    void list_line() { listing_.list_line(); }
    void list_empty_statement() { listing_.list_empty_statement(); }

    // The steps of a statement.
    // Where a statement goes after a step: on to its entry (the mnemonic
    // or directive), to the definition of its label and its end, straight
    // to its end, or nowhere, as the input ended.
    enum class Next : uint8_t { Entry, Label, End, Eof };
    // The length and packed key of the label, as the lexer had them.
    struct LabelKey {
        size_t length = 0;
        uint64_t key = 0;
    };
    // The table entry of the name just read, by the key the lexer packed.
    const OpcodeEntry* find_mnemonic() const;
    // The reset after every statement (and before the first).
    void reset_statement();
    // From the statement's first token `tok`: a label and the entry after
    // it, a macro call, a line an inactive block skips, or the entry of
    // the first word in `e`.
    Next read_statement(int tok, LabelKey& label, const OpcodeEntry*& e);
    // The label in the first column and the token after it.
    Next read_label(LabelKey& label, const OpcodeEntry*& e);
    // A statement an inactive block skips: its tokens up to the line end.
    Next skip_statement(int tok);
    // The instruction or directive: its operand field and its handler.
    Next assemble_entry(const OpcodeEntry* e);
    // The label defined (unless `next` skips it), the debug line, the
    // listing, the location counter and the reset.
    void finish_statement(Next next, const LabelKey& label);
};

}  // namespace qz05
