// The symbol table: the hash index, the node blocks and the macro bodies.
// The collation order is used only when the table is walked in order by
// the report and the debug writer.
#include "symbols/symbol_table.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <new>

#include "core/error_code.h"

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

bool has_control(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(name[i]) < 0x20) return true;
    return false;
}

}  // namespace

SymbolTable::SymbolTable(Reporter& reporter) : reporter_(reporter) {}

SymbolTable::~SymbolTable() = default;

uint32_t SymbolTable::hash_name(const char* name, size_t length) {
    // Every control character (0x01 to 0x1F) as 0x01, a word at a time.
    auto canonical = [](uint64_t w) {
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t high = ones * 0x80;
        const uint64_t low7 = w & ~high;
        const uint64_t below_space = ~((low7 + ones * (0x80 - 0x20)) | w) & high;
        const uint64_t zero = ~((low7 + ~high) | w) & high;
        const uint64_t control = (below_space & ~zero) >> 7;
        return (w & ~(control * 0xFF)) | control;
    };
    uint64_t h = kHashSeed ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) h = mix_hash(h, canonical(load_word(name + i)));
    if (i < length) {
        uint64_t word = 0;
        std::memcpy(&word, name + i, length - i);
        h = mix_hash(h, canonical(word));
    }
    return uint32_t(h >> 32);
}

bool SymbolTable::same_name(const std::string& stored, const char* name, size_t length) {
    if (stored.size() != length) return false;
    if (std::memcmp(stored.data(), name, length) == 0) return true;
    return same_name_slow(stored, name, length);
}

bool SymbolTable::same_name_slow(const std::string& stored, const char* name, size_t length) {
    // Names that differ only in control characters are one name.
    if (!has_control(name, length) && !has_control(stored.data(), length)) return false;
    return compare(stored.c_str(), std::string(name, length).c_str()) == 0;
}

__attribute__((noinline)) SymbolTable::Slot* SymbolTable::probe_slots(const char* name, size_t length, uint32_t hash,
                                                                      uint64_t key, size_t start) {
    Slot* const slots = slots_.data();
    for (size_t i = start;; i = (i + 1) & slot_mask_) {
        Slot& slot = slots[i];
        if (!slot.symbol) return &slot;
        if (slot.hash == hash &&
            ((key != kNoKey && slot.symbol->short_key == key) || same_name(slot.symbol->name, name, length)))
            return &slot;
    }
}

void SymbolTable::grow_slots() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, Slot{});
    const size_t mask = slot_mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.symbol) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].symbol) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

Symbol* SymbolTable::take_node() {
    if (free_in_block_ == 0) {
        blocks_.push_back(std::make_unique<Symbol[]>(kBlockSize));
        free_in_block_ = kBlockSize;
    }
    Symbol* node = &blocks_.back()[kBlockSize - free_in_block_];
    --free_in_block_;
    return node;
}

// The difference of the first differing weights. Weights run 0..255, so the
// int difference keeps the order total; for every character a name can hold
// it equals the signed 8-bit difference.
int SymbolTable::compare(const char* a, const char* b) {
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;; ++pa, ++pb) {
        int wa = collation_weight[*pa];
        int wb = collation_weight[*pb];
        if (wa != wb) return wa - wb;
        if (wa == 0) return 0;
    }
}

Symbol* SymbolTable::find(const char* name) {
    const size_t length = std::strlen(name);
    const Slot* slot = find_slot(name, length, hash_name(name, length), short_key_of(name, length));
    return slot ? slot->symbol : nullptr;
}

DefineResult SymbolTable::define(const char* name, int32_t value, SymbolType type, SymbolFlags flags) {
    const size_t length = std::strlen(name);
    return define(name, length, hash_name(name, length), short_key_of(name, length), value, type, flags);
}

DefineResult SymbolTable::define(const char* name, size_t length, uint32_t hash, uint64_t key, int32_t value,
                                 SymbolType type, SymbolFlags flags) {
    if (type == SymMacro) has_macros_ = true;
    Slot* slot = find_slot(name, length, hash, key);

    if (slot && slot->symbol) {
        Symbol& sym = *slot->symbol;
        if (sym.type == SymFixed) {
            // A set that pass 1 later fixed with equ: pass 2 repeats the
            // same sequence, so the set turns it back into a variable.
            if (pass_ == 1 && type == SymVariable && sym.fixed_from_variable) {
                sym.value = value;
                sym.type = type;
                sym.flags = flags;
                return DefineOk;
            }
            if (pass_ == 0) return DefineExists;
            return sym.value == value ? DefineOk : DefinePhaseError;
        }
        if (pass_ == 0 && sym.type == SymVariable && type == SymFixed) sym.fixed_from_variable = true;
        sym.value = value;
        sym.type = type;
        sym.flags = flags;
        if (observer_ && pass_ == 0) [[unlikely]]
            observer_->symbol_defined(sym);
        return DefineOk;
    }

    try {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow_slots();
            slot = find_slot(name, length, hash, key);
        }
        Symbol* node = take_node();
        node->name.assign(name, length);
        node->short_key = short_key_of(name, length);
        node->body = nullptr;
        node->value = value;
        node->type = type;
        node->flags = flags;
        node->fixed_from_variable = false;
        slot->symbol = node;
        slot->hash = hash;
        ++count_;
        // Linear probing ends because the table stays at most half full.
        assert(count_ * 2 <= slots_.size());
        if (observer_ && pass_ == 0 && type != SymUnresolved) [[unlikely]]
            observer_->symbol_defined(*node);
    } catch (const std::bad_alloc&) {
        report_no_memory(reporter_);
    }
    return DefineOk;
}

SymbolType SymbolTable::reference(const char* name, int32_t& value, bool in_condition, int32_t line) {
    const size_t length = std::strlen(name);
    return reference(name, length, hash_name(name, length), short_key_of(name, length), value, in_condition, line);
}

SymbolType SymbolTable::reference(const char* name, size_t length, uint32_t hash, uint64_t key, int32_t& value,
                                  bool in_condition, int32_t line) {
    const Slot* slot = find_slot(name, length, hash, key);
    if (slot && slot->symbol) {
        value = slot->symbol->value;
        return slot->symbol->type;
    }
    if (in_condition) {
        value = 0;
        return SymFixed;
    }
    value = line;
    define(name, length, hash, key, value, SymUnresolved, 0);
    if (observer_ && pass_ == 0) [[unlikely]] {
        if (const Slot* entered = find_slot(name, length, hash, key); entered && entered->symbol)
            observer_->symbol_first_used(*entered->symbol, name);
    }
    return SymUnresolved;
}

bool SymbolTable::any_unresolved() const {
    for (const Slot& slot : slots_)
        if (slot.symbol && slot.symbol->type == SymUnresolved) return true;
    return false;
}

std::vector<Symbol*> SymbolTable::in_order() {
    // Sorted on the weights of the first 8 characters packed high byte
    // first (so that comparing the keys compares those weights in order);
    // names that share them are compared whole.
    struct Keyed {
        uint64_t key;
        Symbol* symbol;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(count_);
    for (const Slot& slot : slots_) {
        if (!slot.symbol) continue;
        const std::string& name = slot.symbol->name;
        // The first 8 characters, padded with NULs (weight 0). This and the
        // counts below are written out byte by byte: as loops, which -O2
        // leaves rolled, they cost 5 M more instructions for 50,000 names.
        uint8_t f[8] = {};
        std::memcpy(f, name.data(), name.size() < 8 ? name.size() : 8);
        const auto& w = collation_weight;
        const uint64_t key = uint64_t(w[f[0]]) << 56 | uint64_t(w[f[1]]) << 48 | uint64_t(w[f[2]]) << 40 |
                             uint64_t(w[f[3]]) << 32 | uint64_t(w[f[4]]) << 24 | uint64_t(w[f[5]]) << 16 |
                             uint64_t(w[f[6]]) << 8 | uint64_t(w[f[7]]);
        keyed.push_back({key, slot.symbol});
    }
    // On the keys a byte at a time from the lowest (each pass keeps the
    // order of the one before; a byte that all keys share is passed
    // over), then each run of equal keys on the whole names. No two
    // symbols' names compare equal, so the order is the one a comparison
    // sort on (key, name) gives. The counts of all 8 bytes are taken in
    // one walk, as no pass changes which keys there are.
    const size_t n = keyed.size();
    std::vector<Keyed> moved(n);
    uint32_t counts[8][257] = {};
    for (const Keyed& k : keyed) {
        const uint64_t x = k.key;
        ++counts[0][(x & 0xFF) + 1];
        ++counts[1][((x >> 8) & 0xFF) + 1];
        ++counts[2][((x >> 16) & 0xFF) + 1];
        ++counts[3][((x >> 24) & 0xFF) + 1];
        ++counts[4][((x >> 32) & 0xFF) + 1];
        ++counts[5][((x >> 40) & 0xFF) + 1];
        ++counts[6][((x >> 48) & 0xFF) + 1];
        ++counts[7][(x >> 56) + 1];
    }
    for (int b = 0; b < 8 && n > 1; ++b) {
        const int shift = 8 * b;
        uint32_t* const start = counts[b];
        if (start[((keyed[0].key >> shift) & 0xFF) + 1] == n) continue;
        for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
        for (const Keyed& k : keyed) moved[start[(k.key >> shift) & 0xFF]++] = k;
        keyed.swap(moved);
    }
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && keyed[j].key == keyed[i].key) ++j;
        if (j - i > 1)
            std::sort(keyed.begin() + long(i), keyed.begin() + long(j), [](const Keyed& a, const Keyed& b) {
                return compare(a.symbol->name.c_str(), b.symbol->name.c_str()) < 0;
            });
        i = j;
    }
    std::vector<Symbol*> all;
    all.reserve(keyed.size());
    for (const Keyed& k : keyed) all.push_back(k.symbol);
    return all;
}

const std::string* SymbolTable::keep_body(std::string text) {
    bodies_.push_back(std::make_unique<std::string>(std::move(text)));
    return bodies_.back().get();
}

}  // namespace qz05
