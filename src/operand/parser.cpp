// The operand parser's driver loop over the generated tables.
//
// The next token is read right after every shift, before any reduction.
// Reading a token has effects (values pushed, struct mode switched, an
// illegal token rejected), and it is what makes the repeated newline of a
// line the look-ahead of the final reduction, so the parser never reads
// into the next line.

#include "operand/parser.h"

#include <cstring>

#include "core/error_code.h"
#include "operand/operand_tables.h"

namespace qz05 {
namespace {

namespace tables = operand_tables;

static_assert(tables::kNumStates <= INT16_MAX, "states must fit the state stack");

// Grammar symbol of a token code; codes outside the grammar's terminals
// (<eof> among them) are the undefined token, which no state shifts.
int symbol_of(int token) {
    if (token < 0 || token > tables::kMaxTokenCode) return tables::kUndefinedSymbol;
    return tables::yytranslate[token];
}

// What `state` does with look-ahead `symbol`: > 0 shift to that state,
// < 0 reduce by the negated rule, 0 syntax error.
int parse_action(int state, int symbol) {
    int base = tables::yypact[state];
    if (base != tables::kPactNinf) {
        int i = base + symbol;
        if (i >= 0 && i <= tables::kLast && tables::yycheck[i] == symbol) {
            int entry = tables::yytable[i];
            return entry == tables::kTableNinf ? 0 : entry;
        }
    }
    return -tables::yydefact[state];
}

// The state reached from `exposed` over the left-hand side of a reduction.
int goto_state(int exposed, int lhs_symbol) {
    int nonterminal = lhs_symbol - tables::kNumTokens;
    int i = tables::yypgoto[nonterminal] + exposed;
    if (i >= 0 && i <= tables::kLast && tables::yycheck[i] == exposed) return tables::yytable[i];
    return tables::yydefgoto[nonterminal];
}

// Follows the reductions by action-free unit rules (primary -> <number>,
// unary_expr -> primary, and the twelve levels of the expression grammar
// above them) that `state` takes on look-ahead `symbol` with `exposed` below
// it. They change nothing but the state, and exposed stays below, so the
// state they reach is a function of the three and can be cached.
int follow_unit_reductions(int exposed, int state, int symbol) {
    for (;;) {
        int action = parse_action(state, symbol);
        if (action >= 0) return state;
        int rule = -action;
        if (rule == tables::kAcceptRule || tables::yyr2[rule] != 1 ||
            tables::rule_action[rule].action != tables::ActNone)
            return state;
        state = goto_state(exposed, tables::yyr1[rule]);
    }
}

static_assert(tables::kNumStates < 256 && tables::kNumTokens < 256, "cache keys hold states and symbols in 8 bits");

const char kTooDeep[] = "the operand nests too deeply";

// What an error of an expression action is about: a string that stands
// for no number, or the operand field (a division by zero).
const char* action_reason(int action) {
    return action == tables::ActStringToNumber ? "a string used as a number holds 0, 1, 2 or 4 characters" : nullptr;
}

}  // namespace

OperandParser::OperandParser(AsmState& state, Lexer& lexer, DirectReader& direct, ExprStack& stack,
                             Structures& structures, Reporter& reporter)
    : st_(state), lexer_(lexer), direct_(direct), stack_(stack), structures_(structures), reporter_(reporter) {
    std::memset(unit_chain_cache_, 0xFF, sizeof unit_chain_cache_);
}

int OperandParser::run_action(int action, int argument) {
    switch (action) {
    case tables::ActNone: return 0;
    case tables::ActSetAddrForm: st_.addr_form = int16_t(argument); return 0;
    case tables::ActSetOperandSize: st_.operand_size = int16_t(argument); return 0;
    case tables::ActApplyUnary: return stack_.apply_unary(UnaryOp(argument));
    case tables::ActApplyBinary: return stack_.apply_binary(BinaryOp(argument));
    case tables::ActStringToNumber: return stack_.string_to_number();
    case tables::ActPushLocation: return stack_.push_location(st_.location);
    case tables::ActBeginStruct: return structures_.begin(argument);
    case tables::ActDefineMember: return structures_.define_member(MemberKind(argument));
    case tables::ActReserveMemberSpace: return structures_.reserve_space(SpaceKind(argument));
    case tables::ActEndStructBody: return structures_.end_body();
    }
    return 0;
}

int OperandParser::parse_with_tables(int start) {
    // The states below the current one; at most kParserStates of them.
    int16_t stacked[kParserStates];
    int depth = 0;
    int state = 0;
    int token = start;

    for (;;) {
        // The lexer has reported an error and dropped the line: reading on
        // would parse the next line.
        if (token < 1) return bad_token(token);
        const int symbol = symbol_of(token);
        if (depth > 0) {
            // The cache holds (exposed, state, symbol) -> state, one word each.
            const uint32_t key = (uint32_t(stacked[depth - 1]) << 16) | (uint32_t(state) << 8) | uint32_t(symbol);
            uint32_t& slot = unit_chain_cache_[(key * 2654435761u) >> 20];
            if ((slot >> 8) != key)
                slot = (key << 8) | uint32_t(follow_unit_reductions(stacked[depth - 1], state, symbol));
            state = int(slot & 0xFF);
        }
        int action = parse_action(state, symbol);
        if (action > 0) {
            if (depth == kParserStates) {
                report_at(reporter_, ErrStackOverflow, Where::Token, kTooDeep);
                return 1;
            }
            stacked[depth++] = int16_t(state);
            state = action;
            token = lexer_.next_token(LexMode::Operand);
            continue;
        }
        if (action == 0) {
            report_at(reporter_, ErrSyntax, Where::Token);
            return 1;
        }

        int rule = -action;
        if (rule == tables::kAcceptRule) return 0;  // the look-ahead newline is dropped
        const tables::RuleAction& semantic = tables::rule_action[rule];
        if (semantic.action != tables::ActNone) {
            if (int result = run_action(semantic.action, semantic.argument)) {
                // The structure actions report their own errors.
                if (result != kReported) report_at(reporter_, result, Where::Field, action_reason(semantic.action));
                return 1;
            }
        }
        int length = tables::yyr2[rule];
        int exposed;
        if (length == 0) {
            // The current state stays and is stacked below the goto target.
            if (depth == kParserStates) {
                report_at(reporter_, ErrStackOverflow, Where::Token, kTooDeep);
                return 1;
            }
            exposed = state;
            stacked[depth++] = int16_t(state);
        } else {
            // The current state is the first of the `length` removed.
            depth -= length - 1;
            exposed = stacked[depth - 1];
        }
        state = goto_state(exposed, tables::yyr1[rule]);
    }
}

// A token below 1 ends the parse: an abort (the lexer has reported and
// dropped the line), or <illegal>, <badstring> or <eof>.
int OperandParser::bad_token(int token) {
    if (token != TokAbort) report_at(reporter_, ErrInvalidFormat, Where::Token);
    return 1;
}

}  // namespace qz05
