// The expression stack's actions: the operators, strings as numbers and the
// location counter.
#include "operand/expr_stack.h"

#include <climits>
#include <cstring>

#include "core/error_code.h"
#include "operand/lexer.h"

namespace qz05 {

ExprEntry ExprStack::pop() {
    if (top_ < 0) return ExprEntry{ExprUndefined, 0, {}};
    ExprEntry e = std::move(entries_[top_]);
    --top_;
    return e;
}

int ExprStack::push_location(uint16_t location) {
    return push(ExprNumber, int32_t(location)) ? 0 : int(ErrStackOverflow);
}

bool ExprStack::string_value(const char* raw, size_t length, int32_t& value) {
    char text[256];
    const size_t len = length < sizeof text - 1 ? length : sizeof text - 1;
    std::memcpy(text, raw, len);
    text[len] = 0;
    int n = Lexer::unescape_string(text, int(len));
    auto c = [&](int i) { return int32_t(int8_t(text[i])); };
    switch (n) {
    case 0: value = 0; return true;
    case 1: value = c(0); return true;
    case 2: value = int16_t(uint16_t(c(0) * 256 + c(1))); return true;
    case 4:
        value = int32_t(uint32_t(c(0)) * 16777216u + uint32_t(c(1)) * 65536u + uint32_t(c(2)) * 256u + uint32_t(c(3)));
        return true;
    default: return false;
    }
}

int ExprStack::string_to_number() {
    ExprEntry e = pop();
    int32_t value;
    if (!string_value(e.text.data(), e.text.size(), value)) return ErrRange;
    push(ExprNumber, value);
    return 0;
}

int ExprStack::apply_unary(UnaryOp op) {
    if (top_ < 0) return 0;
    ExprEntry& e = entries_[top_];
    if (e.kind == ExprUndefined) return 0;
    uint32_t v = uint32_t(e.value);
    switch (op) {
    case UnNegate: v = 0u - v; break;
    case UnNot: v = v == 0 ? 1 : 0; break;
    case UnInvert: v = ~v; break;
    case UnHigh: v = (v >> 8) & 0xFF; break;
    case UnLow: v = v & 0xFF; break;
    }
    e.kind = ExprNumber;
    e.value = int32_t(v);
    return 0;
}

int ExprStack::apply_binary(BinaryOp op) {
    if (top_ < 1) return 0;
    ExprEntry right = pop();
    ExprEntry left = pop();
    if (right.kind == ExprUndefined || left.kind == ExprUndefined) {
        push(ExprUndefined, 0);
        return 0;
    }
    int32_t result = 0;
    if (const int error = binary_value(op, left.value, right.value, result)) return error;
    push(ExprNumber, result);
    return 0;
}

int ExprStack::binary_value(BinaryOp op, int32_t l, int32_t r, int32_t& result) {
    uint32_t ul = uint32_t(l), ur = uint32_t(r);
    result = 0;
    switch (op) {
    case BinLogicalOr: result = (l != 0 || r != 0); break;
    case BinLogicalAnd: result = (l != 0 && r != 0); break;
    case BinOr: result = int32_t(ul | ur); break;
    case BinXor: result = int32_t(ul ^ ur); break;
    case BinAnd: result = int32_t(ul & ur); break;
    case BinEqual: result = l == r; break;
    case BinNotEqual: result = l != r; break;
    case BinLess: result = l < r; break;
    case BinGreater: result = l > r; break;
    case BinLessEqual: result = l <= r; break;
    case BinGreaterEqual: result = l >= r; break;
    case BinShiftLeft: {
        unsigned count = ur & 0xFFFF;
        result = count >= 32 ? 0 : int32_t(ul << count);
        break;
    }
    case BinShiftRight: {
        unsigned count = ur & 0xFFFF;
        result = count >= 32 ? (l < 0 ? -1 : 0) : (l >> count);
        break;
    }
    case BinAdd: result = int32_t(ul + ur); break;
    case BinSubtract: result = int32_t(ul - ur); break;
    case BinMultiply: result = int32_t(ul * ur); break;
    case BinDivide:
    case BinRemainder:
        if (r == 0) return ErrDivisionByZero;
        if (l == INT32_MIN && r == -1) {
            // The one quotient that does not fit wraps like every other value.
            result = op == BinDivide ? INT32_MIN : 0;
        } else {
            result = op == BinDivide ? l / r : l % r;
        }
        break;
    }
    return 0;
}

}  // namespace qz05
