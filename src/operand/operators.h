// The operator codes that the operand grammar's actions name and the
// expression stack applies, and the values its other actions set. The
// grammar (operand_grammar.y) names them, gen_tables.py reads the values
// from this header, so the two cannot drift apart.
#pragma once

#include <cstdint>

namespace qz05 {

// apply_binary: the binary operators, by their codes. How tightly each
// binds is the grammar's to say: gen_tables.py writes the levels into
// operand_tables.h (binary_level).
// clang-format off
enum BinaryOp : int8_t {
    BinOr = 0,          // |
    BinXor = 1,         // ^
    BinAnd = 2,         // &
    BinEqual = 3,       // =
    BinNotEqual = 4,    // !=
    BinLess = 5,        // <
    BinGreater = 6,     // >
    BinLessEqual = 7,   // <=
    BinGreaterEqual = 8,  // >=
    BinShiftLeft = 9,   // <<
    BinShiftRight = 10,  // >>
    BinAdd = 11,        // +
    BinSubtract = 12,   // -
    BinMultiply = 13,   // *
    BinDivide = 14,     // /
    BinRemainder = 15,  // %
    BinLogicalOr = 16,  // ||
    BinLogicalAnd = 17,  // &&
};
// clang-format on

// apply_unary: the unary operators and hi/lo.
// clang-format off
enum UnaryOp : int8_t {
    UnNegate = 0,  // -
    UnNot = 1,     // !
    UnInvert = 2,  // ~
    UnHigh = 3,    // hi
    UnLow = 4,     // lo
};
// clang-format on

// set_addr_form: the addressing form of the operand (AsmState::addr_form),
// and for the optional operands of page, align, nop, end and cmap how many
// there are.
// clang-format off
enum AddrForm : int8_t {
    FormImmediate = -1,        // #E
    FormPlain = 0,             // E
    FormIndexNoOffset = 1,     // ,x
    FormIndexOffset = 2,       // E,x
    FormNoOperand = 0,         // page, align, nop, end, cmap alone
    FormOneOperand = 1,        // ... with one operand
    FormPositionAndList = 2,   // cmap position,list
};
// clang-format on

// set_operand_size: the size prefix (AsmState::operand_size).
enum SizePrefix : int8_t {
    SizeNoOffset = -2,  // <<
    SizeShort = -1,     // <
    SizeAuto = 0,       // none
    SizeLong = 1,       // >
    SizeLonger = 2,     // >>
};

// The member kinds of a structure (define_member) and the spaces
// (reserve_member_space).
enum MemberKind : int8_t {
    MemberLabel = 0,
    MemberByte = 1,
    MemberWord = 2,
    MemberSpace = 3,  // ds name,n
    MemberLong = 4,
};
enum SpaceKind : int8_t {
    SpaceAlignEven = 0,  // align
    SpaceAlign = 1,      // align n
    SpaceSkip = 2,       // ds n
};

}  // namespace qz05
