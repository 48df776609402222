// The end-of-pass-1 walk over the symbol table: names used but never
// defined go to the driver as errors (so pass 2 does not run), the debug
// file receives one record per symbol, and with -t the "Symbol Table" page
// goes into the listing ahead of the pass-2 listing. Called once by the
// driver.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "core/records.h"
#include "listing/debug_info.h"
#include "listing/listing.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// Receives each name that was used and never defined, in name order, as
// an error of pass 1 (the driver reports and counts it).
class UndefinedNames {
public:
    virtual void undefined_name(const Symbol& symbol) = 0;

protected:
    ~UndefinedNames() = default;
};

// What the report reads and writes.
struct ReportContext {
    const AsmOptions& options;
    SymbolTable& symbols;
    Listing& listing;
    DebugInfo& debug;
    UndefinedNames& undefined;
    // False when the pass was cut short: a name used before the cut may
    // be defined in the part that was not read, so none is reported.
    bool report_undefined = true;
};

// The undefined names, the debug file's symbol records and, with -t, the
// symbol table page.
void end_of_pass1_report(const ReportContext& report);
// The "Symbol Table" page, of the symbols in collation order (all of the
// table's when none are given).
void print_symbol_table(SymbolTable& symbols, Listing& listing);
void print_symbol_table(const std::vector<Symbol*>& ordered, Listing& listing);

// Room that format_symbol_line needs besides the name: the padding to 20
// columns (all of it for an empty name), " : $" and the hexadecimal field
// (13), and the 16-byte piece in which the decimal field is written (what
// follows it lies inside that piece).
constexpr size_t kSymbolLineRoom = 20 + 13 + 16;
// A line of the symbol table page for a Fixed, Variable or Macro symbol,
// exactly as "%20s : $%04lx     %10ld%s\n" (or "$%08lx %10ld" for a value
// outside -32768..65535, or "%20s : <macro>\n") prints it; returns its
// length. `out` holds the name's length plus kSymbolLineRoom.
size_t format_symbol_line(const Symbol& symbol, char* out);

}  // namespace qz05
