// The operand parser: reads the operand field of a statement, from the
// start token the statement loop set (its syntax class) to the repeated
// newline, driving the LALR(1) tables generated from operand_grammar.y.
// Each rule's semantic action runs as the rule is reduced, so when the
// parse is accepted the handler finds the operand values on the expression
// stack and the form in addr_form and operand_size. It owns a cache of the
// unit reductions it has followed. The statement loop calls it.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/reporter.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/structures.h"

namespace qz05 {

constexpr int kParserStates = 50;

class OperandParser {
public:
    OperandParser(AsmState& state, Lexer& lexer, ExprStack& stack, Structures& structures, Reporter& reporter);

    // 0 when the operand field was accepted; 1 after an error, reported.
    int parse();

private:
    int run_action(int action, int argument);

    AsmState& st_;
    Lexer& lexer_;
    ExprStack& stack_;
    Structures& structures_;
    Reporter& reporter_;
    // The state that a run of action-free unit reductions leads to, cached
    // per (exposed state, state, look-ahead).
    uint32_t unit_chain_cache_[4096];
};

}  // namespace qz05
