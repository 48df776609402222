// The symbol table: every name the source defines or uses, from the -D
// names and "__6805__" through both passes. Names never leave the table.
// Lookup is by hash (see symbol_index.h); the collation order, which puts
// each upper-case letter just before its lower-case one and digits after
// letters, is used only when the table is walked in order by the report and
// the debug writer.
#include <algorithm>
#include <array>
#include <new>

#include "driver/assembler.h"
#include "symbols/symbol_index.h"

namespace qz05 {

namespace {

constexpr std::array<uint8_t, 256> make_collation_weights() {
    std::array<uint8_t, 256> w{};
    w[0] = 0;
    for (int c = 0x01; c <= 0x1F; ++c) w[c] = 1;
    for (int c = 0x20; c <= 0x2F; ++c) w[c] = uint8_t(c);
    for (int i = 0; i < 26; ++i) {
        w['A' + i] = uint8_t(48 + 2 * i);
        w['a' + i] = uint8_t(49 + 2 * i);
    }
    for (int i = 0; i < 10; ++i) w['0' + i] = uint8_t(100 + i);
    for (int c = ':'; c <= '@'; ++c) w[c] = uint8_t(110 + (c - ':'));
    for (int c = '['; c <= '`'; ++c) w[c] = uint8_t(117 + (c - '['));
    for (int c = 0x7B; c <= 0x7F; ++c) w[c] = uint8_t(123 + (c - 0x7B));
    for (int c = 0x80; c <= 0xFF; ++c) w[c] = uint8_t(c);
    return w;
}

constexpr std::array<uint8_t, 256> collation_weight = make_collation_weights();

constexpr size_t kInitialSlots = 256;

// Hashes the weights, not the bytes, so that names the collation holds equal
// (control characters all weigh 1) land on the same entry.
uint32_t name_hash(const char* name) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h ^= collation_weight[*p];
        h *= 16777619u;
    }
    return h;
}

using Index = Assembler::SymbolIndex;

Index::Slot* find_slot(Index& index, const char* name, uint32_t hash) {
    if (index.slots.empty()) return nullptr;
    const size_t mask = index.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Index::Slot& slot = index.slots[i];
        if (!slot.symbol) return &slot;
        if (slot.hash == hash && Assembler::symbol_compare(slot.symbol->name.c_str(), name) == 0)
            return &slot;
    }
}

void grow_slots(Index& index) {
    std::vector<Index::Slot> old;
    old.swap(index.slots);
    index.slots.assign(old.empty() ? kInitialSlots : old.size() * 2, Index::Slot{});
    const size_t mask = index.slots.size() - 1;
    for (const Index::Slot& slot : old) {
        if (!slot.symbol) continue;
        size_t i = slot.hash & mask;
        while (index.slots[i].symbol) i = (i + 1) & mask;
        index.slots[i] = slot;
    }
}

Symbol* take_node(Index& index) {
    if (index.free_in_block == 0) {
        index.blocks.push_back(std::make_unique<Symbol[]>(Index::kBlockSize));
        index.free_in_block = Index::kBlockSize;
    }
    Symbol* node = &index.blocks.back()[Index::kBlockSize - index.free_in_block];
    --index.free_in_block;
    return node;
}

}  // namespace

// The difference of the first differing weights. Weights run 0..255, so the
// int difference keeps the order total; for every character a name can hold
// it equals the signed 8-bit difference.
int Assembler::symbol_compare(const char* a, const char* b) {
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        int wa = collation_weight[*pa];
        int wb = collation_weight[*pb];
        if (wa != wb) return wa - wb;
        if (wa == 0) return 0;
    }
}

Symbol* Assembler::symbol_find(const char* name) {
    Index::Slot* slot = find_slot(*symbols_, name, name_hash(name));
    return slot ? slot->symbol : nullptr;
}

int Assembler::symbol_define(const char* name, int32_t value, SymbolType type, uint8_t flags) {
    Index& index = *symbols_;
    if (type == SymMacro) macros_defined_ = true;
    const uint32_t hash = name_hash(name);
    Index::Slot* slot = find_slot(index, name, hash);

    if (slot && slot->symbol) {
        Symbol& sym = *slot->symbol;
        if (sym.type == SymFixed) {
            // A set that pass 1 later fixed with equ: pass 2 repeats the
            // same sequence, so the set turns it back into a variable.
            if (st.pass == 1 && type == SymVariable && sym.fixed_from_variable) {
                sym.value = value;
                sym.type = type;
                sym.flags = flags;
                return 0;
            }
            if (st.pass == 0) return 4;
            return sym.value == value ? 0 : 18;
        }
        if (st.pass == 0 && sym.type == SymVariable && type == SymFixed)
            sym.fixed_from_variable = true;
        sym.value = value;
        sym.type = type;
        sym.flags = flags;
        return 0;
    }

    try {
        if ((index.count + 1) * 2 > index.slots.size()) {
            grow_slots(index);
            slot = find_slot(index, name, hash);
        }
        Symbol* node = take_node(index);
        node->name = name;
        node->body = nullptr;
        node->value = value;
        node->type = type;
        node->flags = flags;
        node->fixed_from_variable = false;
        slot->symbol = node;
        slot->hash = hash;
        ++index.count;
    } catch (const std::bad_alloc&) {
        report_error(ErrNoMemory);
        throw AsmExit{4};
    }
    return 0;
}

SymbolType Assembler::symbol_reference(const char* name, int32_t& value) {
    if (Symbol* sym = symbol_find(name)) {
        value = sym->value;
        return sym->type;
    }
    // An unknown name in a condition reads as 0 and is not entered.
    if (stmt.cond_control) {
        value = 0;
        return SymFixed;
    }
    value = source_depth_ >= 0 ? source_stack_[0].line : 0;
    symbol_define(name, value, SymUnresolved, 0);
    return SymUnresolved;
}

bool Assembler::any_unresolved_symbol() const {
    for (const Index::Slot& slot : symbols_->slots)
        if (slot.symbol && slot.symbol->type == SymUnresolved) return true;
    return false;
}

std::vector<Symbol*> Assembler::symbols_in_order() {
    std::vector<Symbol*> all;
    all.reserve(symbols_->count);
    for (const Index::Slot& slot : symbols_->slots)
        if (slot.symbol) all.push_back(slot.symbol);
    std::sort(all.begin(), all.end(), [](const Symbol* a, const Symbol* b) {
        return symbol_compare(a->name.c_str(), b->name.c_str()) < 0;
    });
    return all;
}

}  // namespace qz05
