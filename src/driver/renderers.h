// The renderers of the diagnostic records: the two-line form that the
// console and the listing show (the form the assembler has always written,
// byte for byte), and the one-line form of --error-format=gnu. The driver's
// sink hands each record to those that the run shows; a tool may install a
// sink of its own beside them.
#pragma once

#include <cstdio>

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

// The one-line form: FILE:LINE: error: MESSAGE on the console.
class OneLineRenderer final : public DiagnosticSink {
public:
    explicit OneLineRenderer(FILE* const& stream) : stream_(stream) {}
    void diagnose(const Diagnostic& diagnostic) override;

private:
    FILE* const& stream_;
};

}  // namespace qz05
