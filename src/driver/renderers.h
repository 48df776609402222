// The renderers of the diagnostic records: the two-line form that the
// console and the listing show (the form the assembler has always written,
// byte for byte), and the form of --error-format=gnu. The driver's
// sink hands each record to those that the run shows; a tool may install a
// sink of its own beside them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/diagnostic.h"
#include "core/records.h"
#include "listing/listing.h"

namespace qz05 {

// The two-line form, on the console and in a listing file (where each line
// is counted for the pages). A listing on standard output is the console:
// it shows the console's lines.
class ClassicRenderer final : public DiagnosticSink {
public:
    // `console` is read at each record: the run may move the console to
    // standard error (for an object on standard output).
    ClassicRenderer(FILE* const& console, Listing& listing) : console_(console), listing_(listing) {}

    // Whether the console shows the form (the listing file always does).
    void show_on_console(bool on) { on_console_ = on; }
    void diagnose(const Diagnostic& diagnostic) override;

private:
    void statement_lines(const Diagnostic& d, FILE* f, bool counted);

    FILE* const& console_;
    Listing& listing_;
    bool on_console_ = true;
};

// The form of --error-format=gnu, as compilers write it and editors and CI
// read it: "FILE:LINE:COLUMN: error: MESSAGE", the source line with a caret
// (and tildes) under the columns, then each note as
// "FILE:LINE:COLUMN: note: MESSAGE". A record without a file names the
// program instead ("qz05: error: ..."); a folded one is not shown.
class GnuRenderer final : public DiagnosticSink {
public:
    explicit GnuRenderer(FILE* const& stream) : stream_(stream) {}
    void diagnose(const Diagnostic& diagnostic) override;

private:
    // "FILE:LINE:COLUMN: " (as much of it as is known), or "qz05: ".
    void place(const SourceLocation& location);
    // The source line under a gutter with its number, and the caret line.
    void source_lines(const Diagnostic& d);

    FILE* const& stream_;
};

// The caret line's text for columns begin..end (from 1, end one past the
// last; end 0 or begin + 1 for one column) of `line`, whose first byte is
// column offset + 1: blanks up to the caret, the caret, a tilde under each
// further column. A tab takes the room up to the next multiple of 8, in
// the caret line as in the line shown (expand_tabs).
std::string caret_line(const std::string& line, int32_t offset, int32_t begin, int32_t end);
// The line with its tabs made blanks up to the next multiple of 8.
std::string expand_tabs(const std::string& line);

}  // namespace qz05
