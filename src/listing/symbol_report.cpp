// The end-of-pass-1 walk over the symbol table: names used but never
// defined become errors (so pass 2 does not run), the debug file receives
// one record per symbol, and with -t the "Symbol Table" page goes into the
// listing ahead of the pass-2 listing. Called once by the driver.
#include <cstdio>

#include "listing/symbol_report.h"

namespace qz05 {

void end_of_pass1_report(const ReportContext& r) {
    const AsmOptions& opt = r.options;
    Listing& listing = r.listing;
    DebugInfo& debug = r.debug;
    // The zero byte ends the debug file's file-name records.
    debug.end_records();

    // The ordered walk writes something only for an undefined name or into
    // the debug file; without either it is skipped.
    if (debug.is_open() || r.symbols.any_unresolved()) {
        for (Symbol* sym : r.symbols.in_order()) {
            if (sym->type == SymUnresolved) {
                // The value holds the main-file line of the first use; it is
                // kept wide so that sources past 32,767 lines report it right.
                const int line = int(sym->value);
                if (r.gnu_errors)
                    std::fprintf(r.console, "%s:%d: error: Undefined label %s\n", opt.source_name.c_str(),
                                 line, sym->name.c_str());
                else
                    std::fprintf(r.console, "File %s, Line %d : Undefined label %s\n", opt.source_name.c_str(),
                                 line, sym->name.c_str());
                // A listing on standard output has shown the line already.
                if (listing.is_file())
                    std::fprintf(listing.stream(), "File %s, Line %d : Undefined label %s\n",
                                 opt.source_name.c_str(), line, sym->name.c_str());
                r.state.error_count += 1;
                listing.advance();
            } else if (debug.is_open() && sym->type != SymMacro) {
                debug.write_symbol(*sym);
            }
        }
    }

    debug.end_records();
    if (opt.symbol_table) print_symbol_table(r.symbols, listing);
}

void print_symbol_table(SymbolTable& symbols, Listing& listing) {
    FILE* lst = listing.stream();
    if (!lst) return;
    int labels = 0;

    if (listing.used()) {
        std::fputs("\n", lst);
        listing.break_page();
        listing.advance();
    }
    listing.title_line("Symbol Table");
    listing.advance();
    std::fputs("\n", lst);
    listing.advance();
    std::fputs("              Symbol   Value        Decimal\n", lst);
    listing.advance();
    std::fputs("\n", lst);
    listing.advance();

    for (const Symbol* sym : symbols.in_order()) {
        const char* name = sym->name.c_str();
        switch (sym->type) {
        case SymMacro:
            std::fprintf(lst, "%20s : <macro>\n", name);
            listing.advance();
            break;
        case SymFixed:
        case SymVariable: {
            ++labels;
            const char* marker = sym->type == SymVariable ? "   *" : "";
            const long value = sym->value;
            if (value >= -32768 && value <= 65535)
                std::fprintf(lst, "%20s : $%04lx     %10ld%s\n", name,
                             static_cast<unsigned long>(value & 0xFFFF), value, marker);
            else
                std::fprintf(lst, "%20s : $%08lx %10ld%s\n", name,
                             static_cast<unsigned long>(uint32_t(sym->value)), value, marker);
            listing.advance();
            break;
        }
        default:
            break;  // unresolved names cannot remain after a clean pass 1
        }
    }

    std::fprintf(lst, "\n%d labels used\n\n", labels);
    listing.advance();
}

}  // namespace qz05
