// The texts of the symbol list (--symbols) and the NoICE command file
// (--noice): the kind of each symbol, the order by value and then by name,
// the value fields, and the symbols each file leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"
#include "listing/symbol_files.h"
#include "symbols/symbol_table.h"
#include "test_support.h"

namespace qz05 {
namespace {

Symbol make(const char* name, SymbolType type, SymbolFlags flags, int32_t value) {
    Symbol s;
    s.name = name;
    s.type = type;
    s.flags = flags;
    s.value = value;
    return s;
}

TEST(SymbolFiles, KindsFromTypeAndFlags) {
    const struct {
        Symbol symbol;
        bool structure;
        bool listed;
        SymbolKind kind;
    } cases[] = {
        {make("code", SymFixed, segment_class(SegCode) | kKindInstruction, 0x100), false, true, SymbolKind::Label},
        {make("data", SymFixed, segment_class(SegData) | kKindByte, 0x80), false, true, SymbolKind::Label},
        {make("bss", SymFixed, segment_class(SegBss) | kKindWord, 0xC0), false, true, SymbolKind::Label},
        {make("alone", SymFixed, segment_class(SegCode), 0x100), false, true, SymbolKind::Label},
        {make("k", SymFixed, kClassConstant, 5), false, true, SymbolKind::Equ},
        // The debug file marks a value that needs 4 bytes.
        {make("wide", SymFixed, kClassConstant | 0x80, -1), false, true, SymbolKind::Equ},
        {make("widelabel", SymFixed, 0x80 | kKindInstruction, 0x100), false, true, SymbolKind::Label},
        {make("v", SymVariable, kClassConstant, 2), false, true, SymbolKind::Set},
        {make("rec", SymFixed, kClassStructure, 3), true, true, SymbolKind::Struct},
        {make("r_mark", SymFixed, kClassStructure, 1), false, true, SymbolKind::Member},
        {make("r_count", SymFixed, kClassStructure | kKindWord, 1), false, true, SymbolKind::Member},
        {make("mac", SymMacro, 0, 0), false, false, SymbolKind::Label},
        {make("nowhere", SymUnresolved, 0, 7), false, false, SymbolKind::Label},
        // Only -D makes such names; no line holds them.
        {make("A B", SymFixed, kClassConstant, 1), false, false, SymbolKind::Label},
        {make("A\tB", SymFixed, kClassConstant, 1), false, false, SymbolKind::Label},
        {make("A\nB", SymFixed, kClassConstant, 1), false, false, SymbolKind::Label},
        {make("A\x7f", SymFixed, kClassConstant, 1), false, false, SymbolKind::Label},
        {make("A\xe9", SymFixed, kClassConstant, 1), false, true, SymbolKind::Equ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol.name);
        SymbolKind kind = SymbolKind::Label;
        ASSERT_EQ(listed_kind(c.symbol, c.structure, kind), c.listed);
        if (c.listed) {
            EXPECT_EQ(int(kind), int(c.kind));
        }
    }
}

TEST(SymbolFiles, SortedByValueThenNameInByteOrder) {
    std::vector<Symbol> symbols = {
        make("b", SymFixed, 0, 0x100),
        make("a", SymFixed, 0, 0x100),
        make("B", SymFixed, 0, 0x100),
        make("_x", SymFixed, 0, 0x100),
        make("minus", SymFixed, kClassConstant, -1),
        make("big", SymFixed, kClassConstant, 0x10000),
        make("top", SymFixed, 0, 0xFFFF),
        make("zero", SymFixed, kClassConstant, 0),
    };
    std::vector<ListedSymbol> listed;
    for (const Symbol& s : symbols) {
        SymbolKind kind;
        ASSERT_TRUE(listed_kind(s, false, kind));
        listed.push_back({&s, kind});
    }
    sort_by_value(listed);
    // Unsigned values: -1 is $FFFFFFFF and comes last; "B" and "_x"
    // before "a" as their bytes say.
    EXPECT_EQ(symbols_file_text(listed),
              "zero $0000 equ\n"
              "B $0100 label\n"
              "_x $0100 label\n"
              "a $0100 label\n"
              "b $0100 label\n"
              "top $ffff label\n"
              "big $00010000 equ\n"
              "minus $ffffffff equ\n");
    // Only labels and equ values that are addresses; the hexadecimal digits
    // without leading zeros; the object last.
    EXPECT_EQ(noice_file_text(listed, "prog.s19"),
              "DEF zero 0x0\n"
              "DEF B 0x100\n"
              "DEF _x 0x100\n"
              "DEF a 0x100\n"
              "DEF b 0x100\n"
              "DEF top 0xffff\n"
              "LOAD prog.s19\n");
    // No object to load: the DEF lines alone.
    EXPECT_EQ(noice_file_text(listed, ""),
              "DEF zero 0x0\n"
              "DEF B 0x100\n"
              "DEF _x 0x100\n"
              "DEF a 0x100\n"
              "DEF b 0x100\n"
              "DEF top 0xffff\n");
}

TEST(SymbolFiles, EveryKindInBothFiles) {
    const std::vector<Symbol> symbols = {
        make("start", SymFixed, kKindInstruction, 0x100),        make("k", SymFixed, kClassConstant, 0x100),
        make("v", SymVariable, kClassConstant, 0x100),           make("rec", SymFixed, kClassStructure, 0x100),
        make("m", SymFixed, kClassStructure | kKindByte, 0x100),
    };
    const SymbolKind kinds[] = {SymbolKind::Label, SymbolKind::Equ, SymbolKind::Set, SymbolKind::Struct,
                                SymbolKind::Member};
    std::vector<ListedSymbol> listed;
    for (size_t i = 0; i < symbols.size(); ++i) listed.push_back({&symbols[i], kinds[i]});
    sort_by_value(listed);
    EXPECT_EQ(symbols_file_text(listed),
              "k $0100 equ\n"
              "m $0100 member\n"
              "rec $0100 struct\n"
              "start $0100 label\n"
              "v $0100 set\n");
    EXPECT_EQ(noice_file_text(listed, ""), "DEF k 0x100\nDEF start 0x100\n");
    EXPECT_EQ(symbols_file_text({}), "");
    EXPECT_EQ(noice_file_text({}, "a b.hex"), "LOAD a b.hex\n");
}

}  // namespace
}  // namespace qz05
