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

}  // namespace

OperandParser::OperandParser(AsmState& state, Lexer& lexer, ExprStack& stack, Structures& structures,
                             Reporter& reporter)
    : st_(state), lexer_(lexer), stack_(stack), structures_(structures), reporter_(reporter) {
    std::memset(unit_chain_cache_, 0xFF, sizeof unit_chain_cache_);
}

int OperandParser::run_action(int action, int argument) {
    switch (action) {
    case tables::ActNone:
        return 0;
    case tables::ActSetAddrForm:
        st_.addr_form = int16_t(argument);
        return 0;
    case tables::ActSetOperandSize:
        st_.operand_size = int16_t(argument);
        return 0;
    case tables::ActApplyUnary:
        return stack_.apply_unary(UnaryOp(argument));
    case tables::ActApplyBinary:
        return stack_.apply_binary(BinaryOp(argument));
    case tables::ActStringToNumber:
        return stack_.string_to_number();
    case tables::ActPushLocation:
        return stack_.push_location(st_.location);
    case tables::ActBeginStruct:
        return structures_.begin(argument);
    case tables::ActDefineMember:
        return structures_.define_member(MemberKind(argument));
    case tables::ActReserveMemberSpace:
        return structures_.reserve_space(SpaceKind(argument));
    case tables::ActEndStructBody:
        return structures_.end_body();
    }
    return 0;
}

int OperandParser::parse_token_paths() {
    if (common_path_) {
        const int result = parse_common();
        if (result != kHandOver) return result;
    }
    return parse_with_tables();
}

int OperandParser::parse_with_tables() {
    // The states below the current one; at most kParserStates of them.
    int16_t stacked[kParserStates];
    int depth = 0;
    int state = 0;
    // The tokens the hand-written path shifted are replayed first: their
    // reductions change the states but run no action, since that path ran
    // them already. Actions run again from the current token on.
    int replayed = 0;
    bool replaying = shifted_count_ > 0;
    int token = replaying ? shifted_[replayed++] : token_;

    for (;;) {
        // The lexer has reported an error and dropped the line: reading on
        // would parse the next line.
        if (token < 1) return bad_token(token);
        const int symbol = symbol_of(token);
        if (depth > 0) {
            // The cache holds (exposed, state, symbol) -> state, one word each.
            const uint32_t key = (uint32_t(stacked[depth - 1]) << 16) | (uint32_t(state) << 8) | uint32_t(symbol);
            uint32_t& slot = unit_chain_cache_[(key * 2654435761u) >> 20];
            if ((slot >> 8) != key) slot = (key << 8) | uint32_t(follow_unit_reductions(stacked[depth - 1], state, symbol));
            state = int(slot & 0xFF);
        }
        int action = parse_action(state, symbol);
        if (action > 0) {
            if (depth == kParserStates) {
                reporter_.report_error(ErrStackOverflow);
                return 1;
            }
            stacked[depth++] = int16_t(state);
            state = action;
            if (replayed < shifted_count_) {
                token = shifted_[replayed++];
            } else if (replaying) {
                replaying = false;
                token = token_;
            } else {
                token = lexer_.next_token(Lexer::kOperandMode);
            }
            continue;
        }
        if (action == 0) {
            reporter_.report_error(ErrSyntax);
            return 1;
        }

        int rule = -action;
        if (rule == tables::kAcceptRule) return 0;  // the look-ahead newline is dropped
        const tables::RuleAction& semantic = tables::rule_action[rule];
        if (semantic.action != tables::ActNone && !replaying) {
            if (int result = run_action(semantic.action, semantic.argument)) {
                reporter_.report_error(result);
                return 1;
            }
        }
        int length = tables::yyr2[rule];
        int exposed;
        if (length == 0) {
            // The current state stays and is stacked below the goto target.
            if (depth == kParserStates) {
                reporter_.report_error(ErrStackOverflow);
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

// ---------------------------------------------------------------- the common shapes
//
// Each step below reads tokens as the tables' loop does (one right after
// each shift, checked at once) and runs the actions that a look-ahead
// triggers only once it knows that look-ahead continues the shape; any
// other token is handed over unshifted with its reductions still to do.

namespace {

constexpr uint64_t bit(int token) { return uint64_t(1) << token; }

constexpr uint64_t kPrimaries = bit(TokNumber) | bit(TokString) | bit(TokStar) | bit(TokDollar);
constexpr uint64_t kTermStarts = kPrimaries | bit(TokPlus) | bit(TokMinus);
constexpr uint64_t kExpressionStarts = kTermStarts | bit(TokHi) | bit(TokLo);

static_assert(TokTilde < 64, "token sets are 64-bit masks");

bool in(uint64_t set, int token) { return token >= 0 && token < 64 && (set & bit(token)) != 0; }

}  // namespace

int OperandParser::act(int result) {
    if (result == 0) return 0;
    reporter_.report_error(result);
    return 1;
}

// A token below 1 ends the parse: an abort (the lexer has reported and
// dropped the line), or <illegal>, <badstring> or <eof>.
int OperandParser::bad_token(int token) {
    if (token != TokAbort) reporter_.report_error(ErrInvalidFormat);
    return 1;
}

// An expression of terms joined by binary "+" and "-", each term a
// primary with an optional unary "+" or "-", the whole optionally under hi
// or lo. It ends at a token of `followers` (read, its reductions inside
// the expression done). A String that is a whole byte-list item before ","
// or the newline stays a String.
int OperandParser::common_expression(uint64_t followers, bool byte_item) {
    int r;
    int outer = -1;  // hi or lo
    if (token_ == TokHi || token_ == TokLo) {
        outer = token_ == TokHi ? UnHigh : UnLow;
        if ((r = shift_and_read()) != kGoOn) return r;
    }
    int pending = -1;  // the binary operator before this term
    for (;;) {
        int sign = 0;
        if (token_ == TokPlus || token_ == TokMinus) {
            sign = token_;
            if ((r = shift_and_read()) != kGoOn) return r;
        }
        if (!in(kPrimaries, token_)) return kHandOver;
        const int primary = token_;
        if ((r = shift_and_read()) != kGoOn) return r;
        const bool more = token_ == TokPlus || token_ == TokMinus;
        if (!more && !in(followers, token_)) return kHandOver;

        // The reductions of the look-ahead, innermost first.
        if (primary == TokString) {
            const bool whole_item = byte_item && sign == 0 && pending < 0 && outer < 0 && !more;
            if (!whole_item && act(stack_.string_to_number())) return 1;
        } else if (primary == TokStar || primary == TokDollar) {
            if (act(stack_.push_location(st_.location))) return 1;
        }
        if (sign == TokMinus && act(stack_.apply_unary(UnNegate))) return 1;
        if (pending >= 0 && act(stack_.apply_binary(BinaryOp(pending)))) return 1;
        if (!more) {
            if (outer >= 0 && act(stack_.apply_unary(UnaryOp(outer)))) return 1;
            return kGoOn;
        }
        pending = token_ == TokPlus ? BinAdd : BinSubtract;
        if ((r = shift_and_read()) != kGoOn) return r;
    }
}

// ",x", or an expression with an optional size prefix and an optional ",x".
int OperandParser::common_address() {
    int r;
    if (token_ == TokComma) return common_index(FormIndexNoOffset);
    int size = SizeAuto;
    switch (token_) {
    case TokLess: size = SizeShort; break;
    case TokShiftLeft: size = SizeNoOffset; break;
    case TokGreater: size = SizeLong; break;
    case TokShiftRight: size = SizeLonger; break;
    default: break;
    }
    if (size != SizeAuto && (r = shift_and_read()) != kGoOn) return r;
    if (!in(kExpressionStarts, token_)) return kHandOver;
    st_.operand_size = int16_t(size);
    if ((r = common_expression(bit(TokNewline) | bit(TokComma), false)) != kGoOn) return r;
    if (token_ == TokNewline) {
        st_.addr_form = FormPlain;
        return common_finish();
    }
    return common_index(FormIndexOffset);
}

// ",x" and the newline, from the ","; then addr_form is `form`.
int OperandParser::common_index(int form) {
    int r;
    if ((r = shift_and_read()) != kGoOn) return r;
    if (token_ != TokX) return kHandOver;
    if ((r = shift_and_read()) != kGoOn) return r;
    if (token_ != TokNewline) return kHandOver;
    st_.addr_form = int16_t(form);
    return common_finish();
}

// One expression up to the newline; then addr_form is `form`.
int OperandParser::common_operand(int form) {
    if (!in(kExpressionStarts, token_)) return kHandOver;
    const int r = common_expression(bit(TokNewline), false);
    if (r != kGoOn) return r;
    st_.addr_form = int16_t(form);
    return common_finish();
}

// Expressions (and, in a byte list, Strings) separated by ",".
int OperandParser::common_list(bool byte_items) {
    int r;
    for (;;) {
        if (!in(kExpressionStarts, token_)) return kHandOver;
        if ((r = common_expression(bit(TokNewline) | bit(TokComma), byte_items)) != kGoOn) return r;
        if (token_ == TokNewline) return common_finish();
        if ((r = shift_and_read()) != kGoOn) return r;
    }
}

// The first newline is the current token, its reductions done: it is
// shifted, and the repeated newline read as the look-ahead of the accept.
int OperandParser::common_finish() {
    int r;
    if ((r = shift_and_read()) != kGoOn) return r;
    if (token_ != TokNewline) return kHandOver;
    return 0;
}

int OperandParser::parse_common() {
    int r;
    switch (token_) {
    case TokBlank:
        if ((r = shift_and_read()) != kGoOn) return r;
        if (token_ != TokNewline) return kHandOver;
        return common_finish();
    case TokExpression:
        if ((r = shift_and_read()) != kGoOn) return r;
        return common_operand(FormPlain);
    case TokOptExpr:
        if ((r = shift_and_read()) != kGoOn) return r;
        if (token_ == TokNewline) {
            st_.addr_form = FormNoOperand;
            return common_finish();
        }
        return common_operand(FormOneOperand);
    case TokImmOrAddr:
        if ((r = shift_and_read()) != kGoOn) return r;
        if (token_ != TokHash) return common_address();
        if ((r = shift_and_read()) != kGoOn) return r;
        return common_operand(FormImmediate);
    case TokAddress:
        if ((r = shift_and_read()) != kGoOn) return r;
        return common_address();
    case TokBytelist:
    case TokWordlist: {
        const bool bytes = token_ == TokBytelist;
        if ((r = shift_and_read()) != kGoOn) return r;
        return common_list(bytes);
    }
    case TokBitset:
    case TokBittest: {
        // The "#" is optional and has no action.
        int operands = token_ == TokBitset ? 2 : 3;
        if ((r = shift_and_read()) != kGoOn) return r;
        if (token_ == TokHash && (r = shift_and_read()) != kGoOn) return r;
        for (; operands > 0; --operands) {
            if (!in(kExpressionStarts, token_)) return kHandOver;
            const uint64_t followers = bit(operands == 1 ? TokNewline : TokComma);
            if ((r = common_expression(followers, false)) != kGoOn) return r;
            if (operands > 1 && (r = shift_and_read()) != kGoOn) return r;
        }
        return common_finish();
    }
    default:
        return kHandOver;
    }
}

}  // namespace qz05
