// The end-of-pass-1 walk over the symbol table: names used but never
// defined go to the driver as errors (so pass 2 does not run), the debug
// file receives one record per symbol, and with -t the "Symbol Table" page
// goes into the listing ahead of the pass-2 listing. Called once by the
// driver.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/text.h"

#include "listing/symbol_report.h"

namespace qz05 {

void end_of_pass1_report(const ReportContext& r) {
    const AsmOptions& opt = r.options;
    Listing& listing = r.listing;
    DebugInfo& debug = r.debug;
    // The zero byte ends the debug file's file-name records.
    debug.end_records();

    // The ordered walk writes something only for an undefined name, into
    // the debug file or for -t; without any of them it is skipped. The
    // names are sorted once for all three.
    const bool walk = debug.is_open() || (r.report_undefined && r.symbols.any_unresolved());
    std::vector<Symbol*> ordered;
    if (walk || opt.symbol_table) ordered = r.symbols.in_order();
    if (walk) {
        for (Symbol* sym : ordered) {
            if (sym->type == SymUnresolved) {
                if (r.report_undefined) r.undefined.undefined_name(*sym);
            } else if (debug.is_open() && sym->type != SymMacro) {
                debug.write_symbol(*sym);
            }
        }
    }

    debug.end_records();
    if (opt.symbol_table) print_symbol_table(ordered, listing);
}

namespace {

// The blanks that pad a name (the line has room for them all).
constexpr char kBlanks[] = "                    ";
constexpr int kMostBlanks = sizeof kBlanks - 1;

// `value` in decimal, right-aligned in 10 characters (wider when it needs
// more), as "%10ld" writes it. The field is built in a block of blanks and
// written as one 16-byte piece; `p` needs 16 bytes of room.
char* put_decimal10(char* p, int32_t value) {
    constexpr int kWidth = 10;
    constexpr int kPiece = 16;
    // The digits end in the middle of the block, so that a piece of 16
    // bytes ending with them always lies inside it.
    char block[2 * kPiece];
    std::memset(block, ' ', sizeof block);
    char* d = block + kPiece;
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        *--d = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--d = '-';
    const int n = int(block + kPiece - d);  // at most 11
    const int shown = n > kWidth ? n : kWidth;
    std::memcpy(p, block + kPiece - shown, kPiece);
    return p + shown;
}

}  // namespace

size_t format_symbol_line(const Symbol& sym, char* out) {
    char* p = out;
    const size_t name_length = sym.name.size();
    // The name right-aligned in 20 columns (longer ones as they are).
    static_assert(kMostBlanks == 20, "one block of blanks pads the name");
    if (name_length < 20) {
        std::memcpy(p, kBlanks, 20);
        p += 20 - name_length;
    }
    std::memcpy(p, sym.name.data(), name_length);
    p += name_length;
    if (sym.type == SymMacro) {
        std::memcpy(p, " : <macro>\n", 11);
        return size_t(p + 11 - out);
    }
    const int64_t value = sym.value;
    std::memcpy(p, " : $", 4);
    p += 4;
    if (value >= -32768 && value <= 65535) {
        p = put_hex(p, uint32_t(value) & 0xFFFF, 4);
        std::memcpy(p, "     ", 5);
        p += 5;
    } else {
        p = put_hex(p, uint32_t(sym.value), 8);
        *p++ = ' ';
    }
    p = put_decimal10(p, sym.value);
    if (sym.type == SymVariable) {
        std::memcpy(p, "   *", 4);
        p += 4;
    }
    *p++ = '\n';
    return size_t(p - out);
}

void print_symbol_table(SymbolTable& symbols, Listing& listing) { print_symbol_table(symbols.in_order(), listing); }

void print_symbol_table(const std::vector<Symbol*>& ordered, Listing& listing) {
    if (!listing.stream()) return;
    int labels = 0;

    // Each write asks for the stream again: a page header that a line
    // starts may wait in the listing's block of lines.
    if (listing.used()) {
        std::fputs("\n", listing.stream());
        listing.break_page();
        listing.advance();
    }
    listing.title_line("Symbol Table");
    listing.advance();
    std::fputs("\n", listing.stream());
    listing.advance();
    std::fputs("              Symbol   Value        Decimal\n", listing.stream());
    listing.advance();
    std::fputs("\n", listing.stream());
    listing.advance();

    // The lines go through the listing's block; a page header that comes
    // between them writes the block first.
    std::vector<char> line;
    for (const Symbol* sym : ordered) {
        if (sym->type != SymMacro && sym->type != SymFixed && sym->type != SymVariable)
            continue;  // unresolved names cannot remain after a clean pass 1
        if (sym->type != SymMacro) ++labels;
        if (line.size() < sym->name.size() + kSymbolLineRoom) line.resize(sym->name.size() + kSymbolLineRoom);
        listing.write(line.data(), format_symbol_line(*sym, line.data()));
        listing.advance();
    }

    std::fprintf(listing.stream(), "\n%d labels used\n\n", labels);
    listing.advance();
}

}  // namespace qz05
