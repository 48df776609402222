// The operand parser: reads the operand field of a statement, from the
// start token the statement loop set (its syntax class) to the repeated
// newline, driving the LALR(1) tables generated from operand_grammar.y.
// Each rule's semantic action runs as the rule is reduced, so when the
// parse is accepted the handler finds the operand values on the expression
// stack and the form in addr_form and operand_size. The direct reader
// reads most fields straight from the text first, and the tables read the
// rest. It owns a cache of the unit reductions it has followed. The
// statement loop calls it.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/reporter.h"
#include "operand/direct_reader.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/structures.h"
#include "source/source_reader.h"

namespace qz05 {

constexpr int kParserStates = 50;

// How the parser reads an operand field: the direct reader first, with the
// tables behind it for every field it does not take (the program's way), or
// the tables alone (for tests and the fuzzer, to compare the two).
enum class FieldReader : uint8_t { DirectThenTables, TablesOnly };

class OperandParser {
public:
    OperandParser(AsmState& state, Lexer& lexer, DirectReader& direct, ExprStack& stack, Structures& structures,
                  Reporter& reporter);

    // The operand field after start token `start` (the statement's syntax
    // class): 0 when it was accepted; 1 after an error, reported. The
    // direct reader is tried first unless the tables are to read alone.
    int parse(int start) {
        const int token = lexer_.take_start_token(start);
        if (field_reader_ == FieldReader::DirectThenTables && direct_.read_field(token)) return 0;
        return parse_with_tables(token);
    }

    // How the fields from here on are read (DirectThenTables unless set).
    void set_field_reader(FieldReader reader) { field_reader_ = reader; }

private:
    int run_action(int action, int argument);
    // The tables, from start token `start`.
    int parse_with_tables(int start);
    int bad_token(int token);

    AsmState& st_;
    Lexer& lexer_;
    DirectReader& direct_;
    ExprStack& stack_;
    Structures& structures_;
    Reporter& reporter_;
    // The state that a run of action-free unit reductions leads to, cached
    // per (exposed state, state, look-ahead).
    uint32_t unit_chain_cache_[4096];
    FieldReader field_reader_ = FieldReader::DirectThenTables;
};

}  // namespace qz05
