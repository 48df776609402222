// Expression stack: every binary and unary operator on signed 32-bit
// values, Undefined propagation, division by zero, string_to_number and
// the 100-entry limit. The operands are pushed directly, as the lexer
// would; the actions are called as the parser calls them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "core/error_code.h"
#include "operand/expr_stack.h"

namespace qz05 {
namespace {

// Short names for the operator codes in the case tables.
enum Binary {
    Or = BinOr,
    Xor = BinXor,
    And = BinAnd,
    Eq = BinEqual,
    Ne = BinNotEqual,
    Lt = BinLess,
    Gt = BinGreater,
    Le = BinLessEqual,
    Ge = BinGreaterEqual,
    Shl = BinShiftLeft,
    Shr = BinShiftRight,
    Add = BinAdd,
    Sub = BinSubtract,
    Mul = BinMultiply,
    Div = BinDivide,
    Mod = BinRemainder,
    LogOr = BinLogicalOr,
    LogAnd = BinLogicalAnd
};
enum Unary { Neg = UnNegate, Not = UnNot, Compl = UnInvert, Hi = UnHigh, Lo = UnLow };

// The operator codes the grammar's actions pass are the ones the stack
// applies, in the order of the expression grammar.
static_assert(BinLogicalOr == 16 && BinLogicalAnd == 17 && BinOr == 0 && BinRemainder == 15);

constexpr int32_t kU = 0x7EADBEEF;  // stands for an Undefined operand in the tables

void push(ExprStack& a, int32_t v) {
    if (v == kU) a.push(ExprUndefined, 0);
    else a.push(ExprNumber, v);
}

struct BinaryCase {
    int op;
    int32_t left, right;
    int32_t result;  // kU: an Undefined result
};

TEST(Expr, BinaryOperators) {
    // clang-format off
    const BinaryCase cases[] = {
        // logical, bitwise
        {LogOr, 0, 0, 0}, {LogOr, 0, -5, 1}, {LogOr, 3, 0, 1},
        {LogAnd, 2, 3, 1}, {LogAnd, 2, 0, 0}, {LogAnd, 0, 0, 0},
        {Or, 0x0F0, 0x00F, 0x0FF}, {Xor, 0xFF, 0x0F, 0xF0}, {And, -1, 0x1234, 0x1234},
        {Or, INT_MIN, 1, INT_MIN + 1},
        // comparisons are signed
        {Eq, 5, 5, 1}, {Eq, 5, 6, 0}, {Ne, 5, 6, 1}, {Ne, -1, -1, 0},
        {Lt, -1, 0, 1}, {Lt, 0, -1, 0}, {Gt, -1, 0, 0},   // 0xFFFFFFFF > 0 is 0
        {Gt, INT_MAX, INT_MIN, 1}, {Le, 3, 3, 1}, {Le, 4, 3, 0}, {Ge, -2, -2, 1}, {Ge, -3, -2, 0},
        // shifts: the count is the low 16 bits, unsigned
        {Shl, 1, 31, INT_MIN}, {Shl, 1, 32, 0}, {Shl, 1, 33, 0}, {Shl, 1, -1, 0},
        {Shl, 3, 65536, 3}, {Shl, 1, 65537, 2}, {Shl, 0x12345678, 4, 0x23456780}, {Shl, 1, 0, 1},
        {Shr, -16, 2, -4}, {Shr, INT_MIN, 31, -1}, {Shr, INT_MIN, 32, -1}, {Shr, INT_MAX, 32, 0},
        {Shr, -1, 65535, -1}, {Shr, 0x40000000, 65536, 0x40000000}, {Shr, 256, 4, 16},
        {Shr, 5, -1, 0}, {Shr, -5, -1, -1},
        // arithmetic wraps modulo 2^32
        {Add, 2, 3, 5}, {Add, INT_MAX, 1, INT_MIN}, {Sub, INT_MIN, 1, INT_MAX}, {Sub, 3, 5, -2},
        {Mul, 6, -7, -42}, {Mul, 0x10000, 0x10000, 0}, {Mul, 0x12345, 0x10001, 0x23462345},
        // division truncates toward zero; the remainder has the left's sign
        {Div, 7, 2, 3}, {Div, -7, 2, -3}, {Div, 7, -2, -3}, {Div, -7, -2, 3},
        {Mod, 7, 2, 1}, {Mod, -7, 2, -1}, {Mod, 7, -2, 1}, {Mod, -7, -2, -1},
        {Div, INT_MIN, -1, INT_MIN}, {Mod, INT_MIN, -1, 0},   // the quotient wraps, no trap
        {Div, INT_MIN, 1, INT_MIN}, {Mod, INT_MIN, 3, -2},
        // an Undefined side makes the result Undefined, whatever the operator
        {Add, kU, 1, kU}, {Mul, kU, 0, kU}, {Mul, 0, kU, kU}, {LogAnd, 0, kU, kU}, {LogOr, 1, kU, kU},
        {Div, kU, 0, kU}, {Mod, kU, 0, kU}, {Div, 1, kU, kU}, {Eq, kU, kU, kU}, {Shl, kU, 1, kU},
    };
    // clang-format on
    for (const BinaryCase& c : cases) {
        ExprStack a;
        push(a, 111);  // an entry below, which must stay untouched
        push(a, c.left);
        push(a, c.right);
        EXPECT_EQ(a.apply_binary(BinaryOp(c.op)), 0) << "op " << c.op << " " << c.left << ", " << c.right;
        ASSERT_EQ(a.top(), 1);
        const ExprEntry& e = a.entry(1);
        if (c.result == kU) {
            EXPECT_EQ(e.kind, ExprUndefined) << "op " << c.op << " " << c.left << ", " << c.right;
            EXPECT_EQ(e.value, 0);
        } else {
            EXPECT_EQ(e.kind, ExprNumber) << "op " << c.op << " " << c.left << ", " << c.right;
            EXPECT_EQ(e.value, c.result) << "op " << c.op << " " << c.left << ", " << c.right;
        }
        EXPECT_EQ(a.entry(0).value, 111);
    }
}

TEST(Expr, DivisionByZero) {
    for (int op : {Div, Mod}) {
        ExprStack a;
        push(a, 111);
        push(a, 5);
        push(a, 0);
        // Both operands are gone and nothing is pushed; the parser reports.
        EXPECT_EQ(a.apply_binary(BinaryOp(op)), ErrDivisionByZero);
        EXPECT_EQ(a.top(), 0);
    }
}

struct UnaryCase {
    int op;
    int32_t operand;
    int32_t result;
};

TEST(Expr, UnaryOperators) {
    // clang-format off
    const UnaryCase cases[] = {
        {Neg, 5, -5}, {Neg, 0, 0}, {Neg, INT_MIN, INT_MIN},
        {Not, 5, 0}, {Not, 0, 1}, {Not, -1, 0},
        {Compl, 0, -1}, {Compl, 0x0F0F0F0F, int32_t(0xF0F0F0F0)},
        {Hi, 0x1234, 0x12}, {Hi, -1, 0xFF}, {Hi, 0x123456, 0x34}, {Hi, 0xFF, 0},
        {Lo, 0x1234, 0x34}, {Lo, -1, 0xFF}, {Lo, 0x100, 0},
        {Neg, kU, kU}, {Not, kU, kU}, {Compl, kU, kU}, {Hi, kU, kU}, {Lo, kU, kU},
    };
    // clang-format on
    for (const UnaryCase& c : cases) {
        ExprStack a;
        push(a, 111);
        push(a, c.operand);
        EXPECT_EQ(a.apply_unary(UnaryOp(c.op)), 0);
        ASSERT_EQ(a.top(), 1);
        const ExprEntry& e = a.entry(1);
        if (c.result == kU) {
            EXPECT_EQ(e.kind, ExprUndefined) << "op " << c.op;
        } else {
            EXPECT_EQ(e.kind, ExprNumber) << "op " << c.op << " " << c.operand;
            EXPECT_EQ(e.value, c.result) << "op " << c.op << " " << c.operand;
        }
        EXPECT_EQ(a.entry(0).value, 111);
    }
}

struct StringCase {
    std::string raw;  // the characters between the quotes, escapes unprocessed
    int result;       // 0 or the ErrorCode
    int32_t value;
};

TEST(Expr, StringToNumber) {
    using namespace std::string_literals;
    // clang-format off
    const StringCase cases[] = {
        {"", 0, 0},
        {"A", 0, 0x41},
        {"AB", 0, 0x4142},
        {"ABCD", 0, 0x41424344},
        {"\\x41\\x42", 0, 0x4142},       // counted after the escapes
        {"A\\0", 0, 0x4100},
        {"\\0A", 0, 0x41},
        {"\xff", 0, -1},                 // signed characters
        {"\\xff", 0, -1},
        {"\x80", 0, -128},
        {"\x01\xff", 0, 0xFF},           // 256 - 1
        {"\xff\x01", 0, -255},
        {"\xff\xff", 0, -257},           // the second borrows from the first
        {"\x7f\x80", 0, 0x7F00 - 128},
        {"\x80\x00"s, 0, -32768},
        {"\xff\xff\xff\xff", 0, int32_t(0xFEFEFEFF)},  // each byte borrows from the one before
        {"\x80\\0\\0\\0", 0, INT_MIN},
        {"\x12\x34\x56\x78", 0, 0x12345678},
        {"\x01\x80\x00\x00"s, 0, 0x00800000},  // 0x01000000 - 0x00800000
        {"\x01\x00\x80\x00"s, 0, 0x00FF8000},
        {"\x01\x00\x00\x80"s, 0, 0x00FFFF80},
        {"\x01\x00\x80\x80"s, 0, 0x00FF7F80},
        {"\x01\xff\xff\xff", 0, 0x00FEFEFF},  // every byte borrows
        {"ABC", ErrRange, 0},
        {"ABCDE", ErrRange, 0},
        {"\\n\\n\\n", ErrRange, 0},
        {"\\", 0, 0},                    // a lone backslash is dropped
    };
    // clang-format on
    for (const StringCase& c : cases) {
        ExprStack a;
        push(a, 111);
        a.push_string(c.raw.data(), c.raw.size());
        EXPECT_EQ(a.string_to_number(), c.result) << "text: " << c.raw;
        if (c.result == 0) {
            ASSERT_EQ(a.top(), 1) << "text: " << c.raw;
            EXPECT_EQ(a.entry(1).kind, ExprNumber);
            EXPECT_EQ(a.entry(1).value, c.value) << "text: " << c.raw;
        } else {
            EXPECT_EQ(a.top(), 0) << "nothing is pushed";
        }
        EXPECT_EQ(a.entry(0).value, 111);
    }
}

TEST(Expr, PushLocationIsTheStatementAddress) {
    ExprStack a;
    EXPECT_EQ(a.push_location(0xFFFE), 0);
    ASSERT_EQ(a.top(), 0);
    EXPECT_EQ(a.entry(0).kind, ExprNumber);
    EXPECT_EQ(a.entry(0).value, 0xFFFE);  // zero-extended
    // On a full stack the location is a stack overflow.
    for (int i = 1; i < 100; ++i) ASSERT_TRUE(a.push(ExprNumber, i));
    EXPECT_EQ(a.push_location(0), ErrStackOverflow);
}

TEST(Expr, HundredEntriesAtMost) {
    ExprStack a;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(a.push(ExprNumber, i));

    // The 101st is refused (its caller reports it); the 100 stay.
    EXPECT_FALSE(a.push(ExprNumber, 100));
    EXPECT_FALSE(a.push_string("s", 1));
    EXPECT_EQ(a.top(), 99);
    EXPECT_EQ(a.entry(99).value, 99);

    // A binary action makes room for one again.
    EXPECT_EQ(a.apply_binary(BinaryOp(Add)), 0);
    EXPECT_EQ(a.entry(98).value, 98 + 99);
    EXPECT_TRUE(a.push(ExprNumber, 7));
    EXPECT_EQ(a.top(), 99);
}

TEST(Expr, PopAndReset) {
    ExprStack a;
    a.push(ExprNumber, 1);
    a.push_string("text", 4);
    a.push(ExprUndefined, 99);
    ExprEntry u = a.pop();
    EXPECT_EQ(u.kind, ExprUndefined);
    EXPECT_EQ(u.value, 0);  // an Undefined entry carries 0
    ExprEntry t = a.pop();
    EXPECT_EQ(t.kind, ExprString);
    EXPECT_EQ(t.text, "text");
    EXPECT_EQ(a.top(), 0);
    a.reset();
    EXPECT_EQ(a.top(), -1);
}

}  // namespace
}  // namespace qz05
