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
#include <memory>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/reporter.h"

namespace qz05 {

enum SymbolType : uint8_t {
    SymUnresolved = 10,
    SymFixed = 11,
    SymVariable = 12,
    SymMacro = 13,
};

struct Symbol {
    std::string name;
    const std::string* body = nullptr;  // Macro symbols
    SymbolType type = SymUnresolved;
    uint8_t flags = 0;
    int32_t value = 0;
    bool fixed_from_variable = false;  // pass 1 turned a set name into equ
};

// What define() reports besides success.
enum DefineResult : int {
    DefineOk = 0,
    DefineExists = 4,        // a Fixed name defined again in pass 1
    DefinePhaseError = 18,   // a Fixed name whose value differs in pass 2
};

// The diagnostic of a define() result: 0, ErrRedefinition or ErrPhase.
inline int define_error(DefineResult result) {
    if (result == DefineExists) return ErrRedefinition;
    if (result == DefinePhaseError) return ErrPhase;
    return 0;
}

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
    // The symbol of a name, or null.
    Symbol* find(const char* name);
    // Defines or redefines a name.
    DefineResult define(const char* name, int32_t value, SymbolType type, uint8_t flags);
    // A name used in an expression: its type and value. An unknown name in a
    // condition reads as Fixed 0 and is not entered; any other unknown name
    // is entered Unresolved, its value the main-file line of this first use.
    SymbolType reference(const char* name, int32_t& value, bool in_condition, int32_t line);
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
    Slot* find_slot(const char* name, uint32_t hash);
    void grow_slots();
    Symbol* take_node();

    Reporter& reporter_;
    int16_t pass_ = 0;
    bool has_macros_ = false;
    // Node blocks; the last one has free_in_block_ nodes not yet handed out.
    std::vector<std::unique_ptr<Symbol[]>> blocks_;
    int free_in_block_ = 0;
    // Open addressing with linear probing; the size is a power of two and
    // stays at most half full.
    std::vector<Slot> slots_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<std::string>> bodies_;

public:
    // For tests: the node blocks in use and the nodes left in the last.
    size_t block_count() const { return blocks_.size(); }
    int free_in_block() const { return free_in_block_; }
};

}  // namespace qz05
