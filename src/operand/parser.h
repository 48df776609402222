// The operand parser: reads the operand field of a statement, from the
// start token the statement loop set (its syntax class) to the repeated
// newline, driving the LALR(1) tables generated from operand_grammar.y.
// Each rule's semantic action runs as the rule is reduced, so when the
// parse is accepted the handler finds the operand values on the expression
// stack and the form in addr_form and operand_size. The simplest fields
// are read straight from the text by the lexer first (numbers and names
// joined by "+" and "-", hi and lo, "#", the size prefixes, ",x", bit
// operands, lists); the parser sets their forms. The other common shapes
// (numbers, names, "*" and "$", "#", the size prefixes, ",x", unary and
// binary "+" and "-", hi and lo, lists, bit operands) take a hand-written
// path first that reads the same tokens and runs the same actions at the
// same points as the tables would; at the first token it does not expect
// it hands the tokens read so far and that token to the tables, which
// replay them without their actions and go on. It owns a cache of the unit
// reductions it has followed. The statement loop calls it.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/reporter.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/structures.h"
#include "source/source_reader.h"

namespace qz05 {

constexpr int kParserStates = 50;

class OperandParser {
public:
    OperandParser(AsmState& state, Lexer& lexer, ExprStack& stack, Structures& structures, Reporter& reporter);

    // The operand field after start token `start` (the statement's syntax
    // class): 0 when it was accepted; 1 after an error, reported. The
    // direct path (Lexer::take_direct_field) is tried first; its fields'
    // values are on the stack then and only the forms are set here.
    int parse(int start) {
        shifted_count_ = 0;
        token_ = lexer_.take_start_token(start);
        Lexer::DirectForm f;
        if (common_path_ && lexer_.take_direct_field(token_, f)) {
            if (f.size != Lexer::kKeepSize) st_.operand_size = int16_t(f.size);
            if (f.form != Lexer::kKeepForm) st_.addr_form = int16_t(f.form);
            return 0;
        }
        return parse_token_paths();
    }

    // For tests: whether the hand-written path is tried first (it is
    // unless switched off), so that both can be compared.
    void set_common_path(bool on) { common_path_ = on; }

private:
    // A parse step's result besides 0 and 1: go on, or hand over to the
    // tables.
    static constexpr int kGoOn = 2;
    static constexpr int kHandOver = 3;
    // Tokens of one operand field: the start token, at most one per
    // character of a line, and its two newlines.
    static constexpr int kMaxFieldTokens = kLineBufferSize + 8;

    int run_action(int action, int argument);
    // The action's result: 0, or 1 after reporting its error.
    int act(int result);
    // The tables, from the tokens read so far and the current token.
    int parse_with_tables();
    // The hand-written path; kHandOver when the tables must go on.
    int parse_common();
    // The hand-written path for the common shapes, then the tables.
    int parse_token_paths();
    // Shifts the current token and reads the next, checked as the tables'
    // loop checks every token: kGoOn, or 1 after an error.
    int shift_and_read() {
        shifted_[shifted_count_++] = uint8_t(token_);
        token_ = lexer_.next_token(Lexer::kOperandMode);
        if (token_ >= 1) return kGoOn;
        return bad_token(token_);
    }
    int bad_token(int token);
    int common_expression(uint64_t followers, bool byte_item);
    int common_address();
    int common_index(int form);
    int common_operand(int form);
    int common_list(bool byte_items);
    int common_finish();

    AsmState& st_;
    Lexer& lexer_;
    ExprStack& stack_;
    Structures& structures_;
    Reporter& reporter_;
    // The state that a run of action-free unit reductions leads to, cached
    // per (exposed state, state, look-ahead).
    uint32_t unit_chain_cache_[4096];
    bool common_path_ = true;
    // The tokens the current parse has shifted, and the current one.
    uint8_t shifted_[kMaxFieldTokens];
    int shifted_count_ = 0;
    int token_ = 0;
};

}  // namespace qz05
