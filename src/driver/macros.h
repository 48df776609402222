// Macros: the `macro` directive that records a body, the call that splits
// its arguments and pushes an expansion, and `exitm`, the early end of an
// expansion. A body is stored with its parameter names already replaced by
// "\1".."\9" and its local names followed by "\?"; the source reader
// expands those escapes each time it delivers a body line. Bodies are kept
// by the symbol table for the whole run, so a frame never points into
// freed memory, even when its macro is defined again during the
// expansion. The driver owns it and calls it from the statement loop; it
// reads the definition's lines through the reader and the lexer and lists
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/reporter.h"
#include "listing/listing.h"
#include "operand/lexer.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// The argument string of a call from the rest of its line (after the
// macro name): blanks skipped, then up to the line end, with each comma
// outside parentheses and quotes made the separator kArgSeparator; a
// kArgSeparator in the text is dropped.
std::string split_macro_arguments(const char* rest);

// Where the lines of a stored body came from: the file that held the
// definition (as it was opened), the line of its macro statement and the
// line of each body line. The diagnostics place an error in an expansion
// at the line it came from.
struct MacroOrigin {
    const std::string* body = nullptr;
    std::string file;
    int32_t line = 0;
    std::vector<int32_t> lines;
    std::vector<std::string> params;  // the parameters' names, in order
};

class Macros {
public:
    // Errors go to `reporter`, where they are found.
    Macros(const AsmOptions& options, AsmState& state, Statement& statement, SourceReader& reader, Lexer& lexer,
           SymbolTable& symbols, Listing& listing, Reporter& reporter)
        : opt_(options), st_(state), stmt_(statement), reader_(reader), lexer_(lexer), symbols_(symbols),
          listing_(listing), reporter_(reporter) {}

    // The `macro` directive: the statement's label names the macro, the
    // rest of the line its parameters; reads and lists the lines up to
    // "endm" and (in pass 1) stores the body. 0, or kReported after an
    // error; a full parameter list, list of local names or body ends the
    // run ("No memory").
    int define_macro();
    // A call of `macro`, whose name the lexer has just read: its arguments
    // are the rest of the line; the expansion takes the next serial (the
    // reader reports a call past the nesting limit itself).
    void call_macro(const Symbol& macro);
    // The origin of the body an expansion frame reads, or null.
    const MacroOrigin* origin_of(const SourceFrame& frame) const;
    // The origin of a stored body, or null.
    const MacroOrigin* origin_of_body(const std::string* body) const;
    // `exitm`: ends the expansion on top; 0, or kReported outside one.
    int exitm_directive() {
        if (const int r = reader_.end_macro()) return reporter_.error(r, at(Where::Mnemonic));
        return 0;
    }

private:
    class BodyBuffer;
    enum class LineEnd { More, Endm };

    // Compares names as mnemonics are compared: exactly, or ignoring
    // letter case with -i.
    int name_compare(const char* a, const char* b) const;
    // The index of `name` in `names`, or -1.
    int find_name(const std::vector<std::string>& names, const char* name) const;
    // A list of names separated by commas up to the end of the line (at
    // most `limit`: `full` says what is full then); a trailing comma is
    // accepted. 0 or kReported.
    int read_name_list(std::vector<std::string>& names, size_t limit, const char* full);
    // Copies the reader's line into the body: 0 with `end` telling whether
    // the line was "endm", or kReported.
    int record_line(BodyBuffer& body, const std::vector<std::string>& params, std::vector<std::string>& locals,
                    LineEnd& end);
    // A body that does not fit its buffer ends the run.
    [[noreturn]] int body_full();
    // Defines the macro `name` with the body read (pass 1), keeping where
    // its lines came from, or sees it again as a macro (pass 2). 0 or
    // kReported (ErrRedefinition, placed at `start`).
    int store_macro(const std::string& name, const BodyBuffer& body, MacroOrigin& origin, const SourceLocation& start);

    const AsmOptions& opt_;
    AsmState& st_;
    Statement& stmt_;
    SourceReader& reader_;
    Lexer& lexer_;
    SymbolTable& symbols_;
    Listing& listing_;
    Reporter& reporter_;
    std::vector<MacroOrigin> origins_;
};

}  // namespace qz05
