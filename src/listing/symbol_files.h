// The symbol files that other tools read, written after a run that
// succeeded: the symbol list of --symbols (one symbol a line, its name,
// value and kind, for awk, sort and emulator scripts) and the command file
// of --noice (a DEF line for each label and equ, then a LOAD of the
// object, for the NoICE debugger). Both hold the symbols sorted by value,
// then by name; macros are left out. This module only forms the texts;
// the driver collects the symbols and writes the files as pending outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "symbols/symbol_table.h"

namespace qz05 {

// What a symbol names, as the files write it.
enum class SymbolKind : uint8_t { Label, Equ, Set, Struct, Member };

struct ListedSymbol {
    const Symbol* symbol;
    SymbolKind kind;
};

// The kind of a symbol, from its type and flags; `structure` tells the
// name of a structure from a member of kind label, whose flags are alike.
// False for a symbol the files leave out: a macro, a name never defined,
// and a name that holds a blank or a control character (only -D makes
// one, and no source can use it), which no line of the files can hold.
bool listed_kind(const Symbol& symbol, bool structure, SymbolKind& kind);
// Sorts by value (as an unsigned 32-bit number), then by name in byte
// order (as `LC_ALL=C sort` orders names).
void sort_by_value(std::vector<ListedSymbol>& symbols);
// "NAME $VALUE KIND" a line: the value in 4 hexadecimal digits, or 8 when
// it is outside 0 to $FFFF; the kind is label, equ, set, struct or member.
std::string symbols_file_text(const std::vector<ListedSymbol>& symbols);
// "DEF NAME 0xHEX" for each label and equ whose value is an address (0 to
// $FFFF), the hexadecimal digits without leading zeros, then "LOAD NAME"
// with `load` unless it is empty.
std::string noice_file_text(const std::vector<ListedSymbol>& symbols, const std::string& load);

}  // namespace qz05
