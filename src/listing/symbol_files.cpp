// The texts of the symbol list (--symbols) and the NoICE command file
// (--noice); see symbol_files.h.
#include "listing/symbol_files.h"

#include <algorithm>
#include <cstdio>

namespace qz05 {

namespace {

// The class of a definition in a symbol's flags (the debug file may have
// set 0x80 beside it, for a value that needs 4 bytes).
constexpr SymbolFlags kClassBits = 0x70;

const char* kind_name(SymbolKind kind) {
    switch (kind) {
    case SymbolKind::Label: return "label";
    case SymbolKind::Equ: return "equ";
    case SymbolKind::Set: return "set";
    case SymbolKind::Struct: return "struct";
    case SymbolKind::Member: return "member";
    }
    return "";
}

// Whether a line can hold the name: no blank and no control character.
bool writable_name(const std::string& name) {
    return std::none_of(name.begin(), name.end(), [](char c) { return uint8_t(c) <= ' ' || c == 0x7F; });
}

}  // namespace

bool listed_kind(const Symbol& symbol, bool structure, SymbolKind& kind) {
    if (!writable_name(symbol.name)) return false;
    if (symbol.type == SymVariable) {
        kind = SymbolKind::Set;
        return true;
    }
    if (symbol.type != SymFixed) return false;
    const SymbolFlags cls = symbol.flags & kClassBits;
    if (cls == kClassConstant) kind = SymbolKind::Equ;
    else if (cls == kClassStructure) kind = structure ? SymbolKind::Struct : SymbolKind::Member;
    else kind = SymbolKind::Label;  // the class of a segment
    return true;
}

void sort_by_value(std::vector<ListedSymbol>& symbols) {
    std::sort(symbols.begin(), symbols.end(), [](const ListedSymbol& a, const ListedSymbol& b) {
        const uint32_t va = uint32_t(a.symbol->value), vb = uint32_t(b.symbol->value);
        if (va != vb) return va < vb;
        return a.symbol->name < b.symbol->name;
    });
}

std::string symbols_file_text(const std::vector<ListedSymbol>& symbols) {
    std::string text;
    char value[16];
    for (const ListedSymbol& s : symbols) {
        const uint32_t v = uint32_t(s.symbol->value);
        std::snprintf(value, sizeof value, v <= 0xFFFF ? " $%04x " : " $%08x ", unsigned(v));
        text += s.symbol->name;
        text += value;
        text += kind_name(s.kind);
        text += '\n';
    }
    return text;
}

std::string noice_file_text(const std::vector<ListedSymbol>& symbols, const std::string& load) {
    std::string text;
    char value[16];
    for (const ListedSymbol& s : symbols) {
        // The debugger's symbols are addresses of the 64 KB target: an
        // equ beyond them (a constant of 32 bits, a negative one) is none.
        const uint32_t v = uint32_t(s.symbol->value);
        if ((s.kind != SymbolKind::Label && s.kind != SymbolKind::Equ) || v > 0xFFFF) continue;
        std::snprintf(value, sizeof value, " 0x%x\n", unsigned(v));
        text += "DEF ";
        text += s.symbol->name;
        text += value;
    }
    if (!load.empty()) text += "LOAD " + load + '\n';
    return text;
}

}  // namespace qz05
