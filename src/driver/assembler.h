// The driver: the composition root of one assembly run. An Assembler owns
// the run's records (options, run-wide state, the statement being
// assembled) and every module by value, and wires the modules to each other
// by reference: the source reader, the symbol table, the memory image, the
// listing and the debug file, the lexer, the expression stack, the operand
// parser and the structures, the data-file reader and the CPU. It runs the
// command line, the two passes and the statement loop, dispatches the
// instruction table's handlers in one place, owns the directives that need
// several modules (include, macro, if/else/endif, list/page/title) and the
// diagnostics, which the lower modules reach through the Reporter and
// SourceEvents interfaces it implements. There is no mutable global: a test
// or a fuzzer runs any number of assemblies in one process, each from a
// clean object. main() and the fuzz target are its only callers.
//
// Every early end of the program (help, command-line errors, files that do
// not open, "No memory") throws AsmExit with its exit code; run() catches it
// once. Errors in the source are never exceptions: handlers return 0 or an
// ErrorCode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "cpu6805/cpu6805.h"
#include "core/reporter.h"
#include "core/token.h"
#include "listing/debug_info.h"
#include "listing/listing.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/parser.h"
#include "operand/structures.h"
#include "output/data_include.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// ---------------------------------------------------------------- the run

// Levels of conditional assembly: the outside of every `if` and 9 nested.
constexpr int kCondLevels = 10;

class Assembler final : public Reporter, public SourceEvents {
public:
    // Streams default to stdout/stderr; files to the disk.
    Assembler();
    // A run with its own console streams and files; past `line_limit`
    // source lines (0: no bound, as in the program) the run ends with
    // kLineLimitExit.
    Assembler(FILE* out, FILE* err, HostFiles& files, uint64_t line_limit = 0);
    ~Assembler();
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // Runs one whole assembly and returns its exit code.
    int run(int argc, const char* const* argv);

    // ---- records
    AsmOptions opt;
    AsmState st;
    Statement stmt;
    MemoryImage image_{st, stmt};
    SymbolTable symbols_{*this};

    FILE* out;   // console messages
    FILE* err;   // progress messages
    HostFiles* files;
    SourceReader reader_;
    Listing listing_{opt, st, stmt, reader_, image_};
    DebugInfo debug_;
    ExprStack expr_;
    Lexer lexer_{opt, st, stmt, reader_, expr_, symbols_, *this};
    Structures structures_{expr_, symbols_, listing_, lexer_};
    OperandParser parser_{st, lexer_, expr_, structures_, *this};
    DataReader data_;
    Cpu6805 cpu_{opt, st, stmt, expr_, image_, symbols_};

    // ---- driver/command_line.cpp
    void parse_command_line(int argc, const char* const* argv);
    int name_compare(const char* a, const char* b) const;
    // Appends directories (one, or several separated by ';') to the
    // include path: -I, then INCLUDE.
    void add_include_directory(const char* directories);
    const char* banner() const { return banner_; }
    static const char* copyright();
    void build_help_table();
    void print_banner_line();
    void print_usage_line();
    void print_option_list();
    // One of --help, --version, --depfile=FILE, --error-format=...: true
    // once taken (help and version end the run); false for anything else,
    // which is then read as a group of option letters.
    bool long_option(const char* arg);

    // ---- driver/assembler.cpp (the run of the two passes)
    void assemble();
    // Finds the main source under its name or a default extension; sets the
    // names derived from it.
    void find_source();
    // Ends the run (exit code 2) when an output would be the source or
    // another output, or a second output on standard output; marks every
    // output so that it is never read.
    void check_outputs();
    // The end of the run's outputs, given its exit code so far: the
    // listing is put in place after any run (unless the run asked to read
    // the file it would replace), the others only after a run that
    // succeeded. Returns the exit code.
    int finish_outputs(int code);
    // "Can't create output file NAME."
    void report_unwritable(const std::string& name);
    // Notes a source or data file that the run read (for --depfile).
    void note_file_read(const char* name);

    // ---- driver/depfile.cpp
    // Writes the --depfile rule as a pending output (after the object); a
    // name that make cannot read ends the run (exit code 2) with the
    // depfile's "Can't create output file" and a line naming the file.
    void write_depfile();

    // ---- driver/statement_loop.cpp
    void assemble_pass();

    // ---- driver/diagnostics.cpp
    void report_error(int code) override;
    [[noreturn]] void read_failed(const char* name, int error) override;
    void print_diagnostic(const char* message);
    // Whether the console shows diagnostics as "file:line: error: message".
    bool console_gnu_errors() const;
    int reject_statement(uint16_t argument);
    static const char* error_message(int code);

    // ---- driver/include_directive.cpp
    int include_directive(uint16_t argument);
    // SourceEvents: the debug file's file-name record (pass 1) and the make
    // dependencies.
    void source_opened(const char* name, const char* opened_as) override;
    // SourceEvents: a blank or comment line the reader passed over is
    // listed as the statement loop lists one.
    void empty_statement_read() override;

    // ---- driver/macro_directive.cpp
    int define_macro(uint16_t argument);
    int exitm_directive(uint16_t argument);
    // The end of a struct statement: the structure's name is defined.
    int struct_directive(uint16_t) { return structures_.finish(); }

    // ---- driver/conditionals.cpp
    int if_directive(uint16_t argument);
    int else_directive(uint16_t argument);
    int endif_directive(uint16_t argument);
    bool cond_active() const { return cond_stack_[st.cond_depth] != 0; }

    // ---- driver/statement_loop.cpp: the one dispatch of the table's handlers
    int run_handler(const OpcodeEntry& entry);
    // The symbol of the statement's first name, when it may be a macro call.
    Symbol* find_macro_call();

    // ---- driver/listing_directives.cpp
    int listing_directive(uint16_t argument);
    // Lists the pending line of the statement (through the listing).
    void list_line() { listing_.list_line(); }
    void list_empty_statement() { listing_.list_empty_statement(); }

private:
    // ---- the driver's own state, owned by the files named above

    // command line
    char banner_[64] = "";
    const char* help_lines_[kHelpLines] = {};
    int help_count_ = 0;
    char option_letters_[80] = "";

    // conditional assembly
    int16_t cond_stack_[kCondLevels] = {1};

    // the current statement's instruction table entry
    const OpcodeEntry* entry_ = nullptr;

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

    void init_state();
};

}  // namespace qz05
