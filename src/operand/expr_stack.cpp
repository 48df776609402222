// Expression evaluation on the operand value stack. The lexer pushes every
// number, string and symbol value as it scans them; the parser's actions
// apply the operators; the handlers take the results. Values are signed
// 32-bit and wrap without error; an Undefined operand (a forward reference
// in pass 1) makes every result that depends on it Undefined.
#include <climits>

#include "driver/assembler.h"

namespace qz05 {

bool Assembler::expr_push(ExprKind kind, int32_t value) {
    if (expr_top_ >= kExprStackSize - 1) {
        report_error(ErrStackOverflow);
        // The line is gone; the parse of this statement ends here.
        parse_abort_ = true;
        return false;
    }
    ExprEntry& e = expr_stack_[++expr_top_];
    e.kind = kind;
    e.value = kind == ExprUndefined ? 0 : value;
    e.text.clear();
    return true;
}

bool Assembler::expr_push_string(const char* text, size_t length) {
    if (!expr_push(ExprString, 0)) return false;
    expr_stack_[expr_top_].text.assign(text, length);
    return true;
}

ExprEntry Assembler::expr_pop() {
    if (expr_top_ < 0) return ExprEntry{ExprUndefined, 0, {}};
    ExprEntry e = std::move(expr_stack_[expr_top_]);
    --expr_top_;
    return e;
}

int Assembler::push_location() {
    expr_push(ExprNumber, int32_t(st.location));
    return 0;
}

int Assembler::string_to_number() {
    ExprEntry e = expr_pop();
    char text[kLineBufferSize];
    size_t len = e.text.size() < sizeof text - 1 ? e.text.size() : sizeof text - 1;
    e.text.copy(text, len);
    text[len] = 0;
    int n = unescape_string(text, int(len));
    auto c = [&](int i) { return int32_t(int8_t(text[i])); };
    int32_t value;
    switch (n) {
    case 0:
        value = 0;
        break;
    case 1:
        value = c(0);
        break;
    case 2:
        value = int16_t(uint16_t(c(0) * 256 + c(1)));
        break;
    case 4:
        value = int32_t(uint32_t(c(0)) * 16777216u + uint32_t(c(1)) * 65536u + uint32_t(c(2)) * 256u +
                        uint32_t(c(3)));
        break;
    default:
        return ErrRange;
    }
    expr_push(ExprNumber, value);
    return 0;
}

int Assembler::apply_unary(int op) {
    if (expr_top_ < 0) return 0;
    ExprEntry& e = expr_stack_[expr_top_];
    if (e.kind == ExprUndefined) return 0;
    uint32_t v = uint32_t(e.value);
    switch (op) {
    case 0: v = 0u - v; break;
    case 1: v = v == 0 ? 1 : 0; break;
    case 2: v = ~v; break;
    case 3: v = (v >> 8) & 0xFF; break;
    case 4: v = v & 0xFF; break;
    default: break;
    }
    e.kind = ExprNumber;
    e.value = int32_t(v);
    return 0;
}

int Assembler::apply_binary(int op) {
    if (expr_top_ < 1) return 0;
    ExprEntry right = expr_pop();
    ExprEntry left = expr_pop();
    if (right.kind == ExprUndefined || left.kind == ExprUndefined) {
        expr_push(ExprUndefined, 0);
        return 0;
    }
    int32_t l = left.value, r = right.value;
    uint32_t ul = uint32_t(l), ur = uint32_t(r);
    int32_t result = 0;
    switch (op) {
    case 16: result = (l != 0 || r != 0); break;
    case 17: result = (l != 0 && r != 0); break;
    case 0: result = int32_t(ul | ur); break;
    case 1: result = int32_t(ul ^ ur); break;
    case 2: result = int32_t(ul & ur); break;
    case 3: result = l == r; break;
    case 4: result = l != r; break;
    case 5: result = l < r; break;
    case 6: result = l > r; break;
    case 7: result = l <= r; break;
    case 8: result = l >= r; break;
    case 9: {
        unsigned count = ur & 0xFFFF;
        result = count >= 32 ? 0 : int32_t(ul << count);
        break;
    }
    case 10: {
        unsigned count = ur & 0xFFFF;
        result = count >= 32 ? (l < 0 ? -1 : 0) : (l >> count);
        break;
    }
    case 11: result = int32_t(ul + ur); break;
    case 12: result = int32_t(ul - ur); break;
    case 13: result = int32_t(ul * ur); break;
    case 14:
    case 15:
        if (r == 0) return ErrDivisionByZero;
        if (l == INT32_MIN && r == -1) {
            // The one quotient that does not fit wraps like every other value.
            result = op == 14 ? INT32_MIN : 0;
        } else {
            result = op == 14 ? l / r : l % r;
        }
        break;
    default: break;
    }
    expr_push(ExprNumber, result);
    return 0;
}

}  // namespace qz05
