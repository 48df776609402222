// The operand value stack: 100 entries of a kind (Number, String or
// Undefined) and a signed 32-bit value. The lexer pushes every number,
// string and symbol value as it scans them; the parser's actions apply the
// operators; the handlers take the results. Values wrap without error; an
// Undefined operand (a forward reference in pass 1) makes every result that
// depends on it Undefined. A push onto a full stack fails and its caller
// reports "Stack overflow". The driver owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "operand/operators.h"

namespace qz05 {

enum ExprKind : uint8_t { ExprNumber = 1, ExprString = 2, ExprUndefined = 3 };

struct ExprEntry {
    ExprKind kind = ExprNumber;
    int32_t value = 0;
    std::string text;  // String entries: the raw characters between quotes
};

constexpr int kExprStackSize = 100;

class ExprStack {
public:
    // Pushes a value (Undefined ones hold 0); false when the stack is full.
    bool push(ExprKind kind, int32_t value) {
        if (top_ >= kExprStackSize - 1) return false;
        ExprEntry& e = entries_[++top_];
        e.kind = kind;
        e.value = kind == ExprUndefined ? 0 : value;
        e.text.clear();
        return true;
    }
    // Pushes a String entry holding the text; false when the stack is full.
    bool push_string(const char* text, size_t length) {
        if (!push(ExprString, 0)) return false;
        entries_[top_].text.assign(text, length);
        return true;
    }
    // Takes the top entry; an empty stack gives an Undefined one.
    ExprEntry pop();
    // The index of the top entry, -1 when the stack is empty.
    int top() const { return top_; }
    ExprEntry& entry(int index) { return entries_[index]; }
    ExprEntry& top_entry() { return entries_[top_]; }
    // Empties the stack.
    void reset() { top_ = -1; }

    // What the handlers take: an empty stack reads as an Undefined operand,
    // so a handler never looks below the stack whatever the parser left.
    ExprKind top_kind() const { return top_ >= 0 ? entries_[top_].kind : ExprUndefined; }
    // The top value, 0 when it is not a Number.
    int32_t top_value() const { return top_kind() == ExprNumber ? entries_[top_].value : 0; }
    // Whether the top is a Number outside low..high (only known values are
    // range-checked).
    bool top_outside(int32_t low, int32_t high) const {
        if (top_kind() != ExprNumber) return false;
        const int32_t v = entries_[top_].value;
        return v < low || v > high;
    }
    // Removes the top operand and gives its value; Undefined counts as 0.
    int32_t pop_value() {
        if (top_ < 0) return 0;
        ExprEntry& e = entries_[top_--];
        return e.kind == ExprNumber ? e.value : 0;
    }

    // The actions of the operand grammar; each returns 0 or an ErrorCode.
    // The location counter as a Number.
    int push_location(uint16_t location);
    // The top String as a number: 0, 1, 2 or 4 characters after escapes.
    int string_to_number();
    // The number a String's raw characters stand for, as string_to_number
    // takes it; false when it stands for none (3 or more than 4 characters).
    static bool string_value(const char* raw, size_t length, int32_t& value);
    int apply_unary(UnaryOp op);
    int apply_binary(BinaryOp op);
    // What apply_binary computes of two Numbers: 0 and the result, or
    // ErrDivisionByZero.
    static int binary_value(BinaryOp op, int32_t l, int32_t r, int32_t& result);

private:
    ExprEntry entries_[kExprStackSize];
    int top_ = -1;
};

}  // namespace qz05
