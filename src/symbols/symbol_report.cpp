// The end-of-pass-1 walk over the symbol table: names used but never
// defined become errors (so pass 2 does not run), the debug file receives
// one record per symbol, and with -t the "Symbol Table" page goes into the
// listing ahead of the pass-2 listing. Called once by the driver.
#include <cstdio>

#include "driver/assembler.h"

namespace qz05 {

void Assembler::end_of_pass1_report() {
    // The zero byte ends the debug file's file-name records.
    if (st.debug_file) std::fputc(0, st.debug_file);

    // The ordered walk writes something only for an undefined name or into
    // the debug file; without either it is skipped.
    if (st.debug_file || symbols_.any_unresolved()) {
        for (Symbol* sym : symbols_.in_order()) {
            if (sym->type == SymUnresolved) {
                // The value holds the main-file line of the first use; it is
                // kept wide so that sources past 32,767 lines report it right.
                const int line = int(sym->value);
                if (console_gnu_errors())
                    std::fprintf(out, "%s:%d: error: Undefined label %s\n", opt.source_name.c_str(), line,
                                 sym->name.c_str());
                else
                    std::fprintf(out, "File %s, Line %d : Undefined label %s\n", opt.source_name.c_str(),
                                 line, sym->name.c_str());
                // A listing on standard output has shown the line already.
                if (st.listing && !st.listing_is_stdout)
                    std::fprintf(st.listing, "File %s, Line %d : Undefined label %s\n",
                                 opt.source_name.c_str(), line, sym->name.c_str());
                st.error_count += 1;
                listing_advance();
            } else if (st.debug_file && sym->type != SymMacro) {
                write_debug_symbol(*sym);
            }
        }
    }

    if (st.debug_file) std::fputc(0, st.debug_file);
    if (opt.symbol_table) print_symbol_table();
}

void Assembler::print_symbol_table() {
    FILE* lst = st.listing;
    if (!lst) return;
    int labels = 0;

    if (st.listing_used) {
        std::fputs("\n", lst);
        st.page_line = -1;
        listing_advance();
    }
    print_title_line("Symbol Table");
    listing_advance();
    std::fputs("\n", lst);
    listing_advance();
    std::fputs("              Symbol   Value        Decimal\n", lst);
    listing_advance();
    std::fputs("\n", lst);
    listing_advance();

    for (const Symbol* sym : symbols_.in_order()) {
        const char* name = sym->name.c_str();
        switch (sym->type) {
        case SymMacro:
            std::fprintf(lst, "%20s : <macro>\n", name);
            listing_advance();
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
            listing_advance();
            break;
        }
        default:
            break;  // unresolved names cannot remain after a clean pass 1
        }
    }

    std::fprintf(lst, "\n%d labels used\n\n", labels);
    listing_advance();
}

}  // namespace qz05
