// The symbol table: every name the source defines or uses, from the -D names
// and "__6805__" through both passes, and the bodies of the macros. Names
// never leave the table and nodes never move, so a Symbol* and a macro body
// stay valid for the whole run (macro frames keep them). Lookup is by hash,
// in constant time whatever order the names come in; the collation order
// (each upper-case letter just before its lower-case one, digits after the
// letters) is only needed when the report walks the table in order. The
// driver owns it; the statement loop, the lexer, the directives and the
// report call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/records.h"
#include "core/reporter.h"
#include "core/text.h"

namespace qz05 {

enum SymbolType : uint8_t {
    SymUnresolved = 10,
    SymFixed = 11,
    SymVariable = 12,
    SymMacro = 13,
};

struct Symbol {
    std::string name;
    // A name shorter than 8 characters packed into one word (its bytes are
    // never zero, so the word also tells its length); all ones otherwise.
    uint64_t short_key = ~uint64_t(0);
    const std::string* body = nullptr;  // Macro symbols
    SymbolType type = SymUnresolved;
    SymbolFlags flags = 0;
    int32_t value = 0;
    bool fixed_from_variable = false;  // pass 1 turned a set name into equ
};

// What define() reports besides success.
enum DefineResult : int {
    DefineOk = 0,
    DefineExists = 4,       // a Fixed name defined again in pass 1
    DefinePhaseError = 18,  // a Fixed name whose value differs in pass 2
};

// The diagnostic of a define() result: 0, ErrRedefinition or ErrPhase.
inline int define_error(DefineResult result) {
    if (result == DefineExists) return ErrRedefinition;
    if (result == DefinePhaseError) return ErrPhase;
    return 0;
}

// What the symbol table tells an observer as pass 1 defines and uses
// names: the diagnostics' notes (where a name was defined, where it was
// first used) and, later, a language server. None is installed unless one
// is wanted, so the command line pays nothing for it.
class SymbolObserver {
public:
    // A name defined (or defined again) in pass 1.
    virtual void symbol_defined(const Symbol& symbol) = 0;
    // A name used before anything defined it, at that first use;
    // `spelled` is the name as the user of it had it (in the line, or a
    // copy).
    virtual void symbol_first_used(const Symbol& symbol, const char* spelled) = 0;

protected:
    ~SymbolObserver() = default;
};

class SymbolTable {
public:
    // Errors while adding a name (no memory) go to `reporter`.
    explicit SymbolTable(Reporter& reporter);
    ~SymbolTable();
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;

    // The pass that the following defines run in (0 or 1); before pass 1
    // (the -D names) it is 0.
    void begin_pass(int16_t pass) { pass_ = pass; }
    // Tells `observer` (null: none) of the definitions and first uses of
    // pass 1 from here on.
    void set_observer(SymbolObserver* observer) { observer_ = observer; }
    // The hash of a name of `length` characters. Names that the collation
    // holds equal hash alike: every control character counts as 0x01.
    static uint32_t hash_name(const char* name, size_t length);
    // The same for a name without control characters, read 8 bytes at a
    // time: the 8 bytes after its end must be readable (the lexer's copy).
    static uint32_t hash_plain_name(const char* name, size_t length) {
        uint64_t h = kHashSeed ^ length;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) h = mix_hash(h, load_word(name + i));
        if (i < length) h = mix_hash(h, pack_padded_name(name + i, length - i));
        return uint32_t(h >> 32);
    }
    // hash_plain_name of a name of 1 to 7 characters, from its packed word
    // (pack_padded_name's).
    static uint32_t hash_short_name(uint64_t key, size_t length) {
        return uint32_t(mix_hash(kHashSeed ^ length, key) >> 32);
    }

    // The symbol of a name, or null.
    Symbol* find(const char* name);
    // The same, given the name's length and hash_name, for a name with 8
    // readable bytes from its start (the lexer's copy, the line).
    Symbol* find(const char* name, size_t length, uint32_t hash) {
        const Slot* slot = find_slot(name, length, hash, padded_key(name, length));
        return slot ? slot->symbol : nullptr;
    }
    // The same for a name of 1 to 7 characters given also as its packed
    // word (pack_name's), from which its hash follows.
    Symbol* find_short(const char* name, size_t length, uint64_t key) {
        const Slot* slot = find_slot(name, length, hash_short_name(key, length), key);
        return slot ? slot->symbol : nullptr;
    }
    // Defines or redefines a name.
    DefineResult define(const char* name, int32_t value, SymbolType type, SymbolFlags flags);
    // The same for a statement's label: a name without control characters
    // (the lexer's) in a buffer of at least kMaxName + 1 bytes.
    DefineResult define_label(const char* label, int32_t value, SymbolType type, SymbolFlags flags) {
        const size_t length = strnlen(label, kMaxName);
        return define(label, length, hash_plain_name(label, length), padded_key(label, length), value, type, flags);
    }
    // The same given the label's length and its first 8 characters packed
    // (pack_padded_name's), as the lexer had them.
    DefineResult define_label(const char* label, size_t length, uint64_t key, int32_t value, SymbolType type,
                              SymbolFlags flags) {
        if (length >= 8) return define(label, length, hash_plain_name(label, length), kNoKey, value, type, flags);
        return define(label, length, hash_short_name(key, length), key, value, type, flags);
    }
    // A name used in an expression: its type and value. An unknown name in a
    // condition reads as Fixed 0 and is not entered; any other unknown name
    // is entered Unresolved, its value the main-file line of this first use.
    SymbolType reference(const char* name, int32_t& value, bool in_condition, int32_t line);
    // The same, given the name's length and hash_name, for a name with 8
    // readable bytes from its start.
    SymbolType reference(const char* name, size_t length, uint32_t hash, int32_t& value, bool in_condition,
                         int32_t line) {
        return reference(name, length, hash, padded_key(name, length), value, in_condition, line);
    }
    // Every symbol in collation order.
    std::vector<Symbol*> in_order();
    // Whether a name is still Unresolved.
    bool any_unresolved() const;
    // Whether a macro has been defined yet (no call to look for before).
    bool has_macros() const { return has_macros_; }
    // Keeps a macro body for the whole run and returns it.
    const std::string* keep_body(std::string text);
    // The collation order: the difference of the first differing weights.
    static int compare(const char* a, const char* b);

private:
    static constexpr int kBlockSize = 100;  // nodes are allocated 100 at a time
    struct Slot {
        Symbol* symbol = nullptr;
        uint32_t hash = 0;
    };
    static constexpr uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
    static uint64_t load_word(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static constexpr uint64_t kNoKey = ~uint64_t(0);
    // The short_key of a name with 8 readable bytes from its start.
    static uint64_t padded_key(const char* name, size_t length) {
        return length < 8 ? pack_padded_name(name, length) : kNoKey;
    }
    // The same for any name.
    static uint64_t short_key_of(const char* name, size_t length) {
        if (length >= 8) return kNoKey;
        uint64_t key = 0;
        std::memcpy(&key, name, length);
        return key;
    }
    static uint64_t mix_hash(uint64_t h, uint64_t word) {
        h = (h ^ word) * 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 32);
    }
    // Whether a stored name is the name of `length` characters at `name`
    // (the collation's equality): the bytes are compared, and names that
    // differ only in control characters are one name.
    static bool same_name(const std::string& stored, const char* name, size_t length);
    static bool same_name_slow(const std::string& stored, const char* name, size_t length);
    // The slot of a name: its symbol's, or the empty one where it would
    // go; null while the index is empty. `key` is the name's short_key, or
    // kNoKey; the same short key is the same short name. The probe runs
    // here while it meets other hashes; from the first slot of the same
    // hash whose short key differs (a long name, say) it goes on out of
    // line, which keeps this loop free of calls.
    Slot* find_slot(const char* name, size_t length, uint32_t hash, uint64_t key) {
        if (slot_mask_ == 0) return nullptr;
        Slot* const slots = slots_.data();
        for (size_t i = hash & slot_mask_;; i = (i + 1) & slot_mask_) {
            Slot& slot = slots[i];
            if (!slot.symbol) return &slot;
            if (slot.hash == hash) {
                if (key != kNoKey && slot.symbol->short_key == key) return &slot;
                return probe_slots(name, length, hash, key, i);
            }
        }
    }
    // find_slot's probe from slot `start` on, names compared whole.
    Slot* probe_slots(const char* name, size_t length, uint32_t hash, uint64_t key, size_t start);
    DefineResult define(const char* name, size_t length, uint32_t hash, uint64_t key, int32_t value, SymbolType type,
                        SymbolFlags flags);
    SymbolType reference(const char* name, size_t length, uint32_t hash, uint64_t key, int32_t& value,
                         bool in_condition, int32_t line);
    void grow_slots();
    Symbol* take_node();

    Reporter& reporter_;
    SymbolObserver* observer_ = nullptr;
    int16_t pass_ = 0;
    bool has_macros_ = false;
    // Node blocks; the last one has free_in_block_ nodes not yet handed out.
    std::vector<std::unique_ptr<Symbol[]>> blocks_;
    int free_in_block_ = 0;
    // Open addressing with linear probing; the size is a power of two and
    // stays at most half full.
    std::vector<Slot> slots_;
    size_t slot_mask_ = 0;  // slots_.size() - 1, or 0 while slots_ is empty
    size_t count_ = 0;
    std::vector<std::unique_ptr<std::string>> bodies_;

public:
    // For tests: the node blocks in use and the nodes left in the last.
    size_t block_count() const { return blocks_.size(); }
    int free_in_block() const { return free_in_block_; }
};

}  // namespace qz05
