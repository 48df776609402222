// Structure definitions: the actions the operand parser runs while it reads
// a `struct` body (one parse spans every line up to "end struct"), and the
// end of the `struct` statement, which defines the structure's own name.
// Members are ordinary Fixed symbols holding their offset; the structure's
// name holds the offset after the last member. Nothing is emitted. It owns
// the offset so far and the structure's name, from the head line to the end
// of the statement; a new head line starts them afresh, so a definition
// whose parse failed leaves nothing behind for the next one. It also
// keeps the symbols that name structures, for the files that tell them
// from members.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/reporter.h"
#include "listing/listing.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/operators.h"
#include "symbols/symbol_table.h"

namespace qz05 {

class Structures {
public:
    // Errors go to `reporter`, where they are found.
    Structures(ExprStack& stack, SymbolTable& symbols, Listing& listing, Lexer& lexer, Reporter& reporter)
        : stack_(stack), symbols_(symbols), listing_(listing), lexer_(lexer), reporter_(reporter) {}

    // The actions; each returns 0, or kReported after reporting an error.
    // The head line: the name, with a start offset when `with_start` is 1.
    int begin(int with_start);
    // A member of a kind.
    int define_member(MemberKind kind);
    // Space without a name: align, align n, ds n.
    int reserve_space(SpaceKind space);
    // "end": the newline after "end struct" is an ordinary one.
    int end_body();
    // The end of the statement: defines the structure's name (0 or
    // kReported).
    int finish();

    // Whether a symbol is the name of a structure (a member of kind label
    // has the same flags).
    bool is_structure(const Symbol* symbol) const { return structure_names_.count(symbol) != 0; }

    // For tests: the offset so far and the structure's name.
    int16_t offset() const { return offset_; }
    const std::string& name() const { return name_; }

private:
    ExprStack& stack_;
    SymbolTable& symbols_;
    Listing& listing_;
    Lexer& lexer_;
    Reporter& reporter_;
    int16_t offset_ = 0;
    std::string name_;
    std::set<const Symbol*> structure_names_;
};

}  // namespace qz05
