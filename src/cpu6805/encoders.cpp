// The M6805 instruction encoders: the handlers that the instruction table
// names for machine instructions. The operand parser has left the operand
// values on the expression stack and the form in addr_form and
// operand_size; an encoder picks the addressing mode, checks ranges, emits
// the bytes and adjusts the cycle count shown in the listing.
//
// Calls and jumps must keep in pass 2 the length pass 1 gave them, so in
// pass 2 they read back the opcode pass 1 stored at the same address. When
// the passes placed code differently and pass 1 stored no call or jump
// there, the statement is a phase error and is encoded as pass 1 would.
#include "cpu6805/cpu6805.h"

#include "core/error_code.h"
#include "operand/operators.h"

namespace qz05 {

namespace {

// Opcode offsets from the immediate opcode (0xA_ row) of the
// register/memory family.
constexpr int kDirect = 0x10;
constexpr int kExtended = 0x20;
constexpr int kIndexed16 = 0x30;
constexpr int kIndexed8 = 0x40;
constexpr int kIndexed0 = 0x50;

// Offsets from the direct opcode (0x3_ row) of the read-modify-write family.
constexpr int kRmwIndexed8 = 0x30;
constexpr int kRmwIndexed0 = 0x40;

// Displacement bytes of a branch to itself.
constexpr int kSelfBranch = 0xFE;
constexpr int kSelfBitBranch = 0xFD;

}  // namespace

struct FarFamily {
    uint8_t relative, relative_cycles;
    uint8_t direct, direct_cycles;
    uint8_t extended, extended_cycles;
    uint16_t general_base;
    uint8_t general_preset;
};

namespace {

constexpr FarFamily kCallFamily = {0xAD, 8, 0xBD, 7, 0xCD, 8, 0xAD, 5};
constexpr FarFamily kJumpFamily = {0x20, 4, 0xBC, 3, 0xCC, 4, 0xAC, 1};

bool reachable(int16_t d) { return d >= -128 && d <= 127; }

// The cycles of every opcode on the M68HC05/705 parts, by high nibble (row)
// and low nibble; 0 where the opcode does not exist.
// clang-format off
constexpr uint8_t kHc05Cycles[256] = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,   // 0 brset/brclr
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,   // 1 bset/bclr
    3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,   // 2 branches
    5,  0,  0,  5,  5,  0,  5,  5,  5,  5,  5,  0,  5,  4,  0,  5,   // 3 direct
    3,  0, 11,  3,  3,  0,  3,  3,  3,  3,  3,  0,  3,  3,  0,  3,   // 4 A, mul
    3,  0,  0,  3,  3,  0,  3,  3,  3,  3,  3,  0,  3,  3,  0,  3,   // 5 X
    6,  0,  0,  6,  6,  0,  6,  6,  6,  6,  6,  0,  6,  5,  0,  6,   // 6 8-bit offset
    5,  0,  0,  5,  5,  0,  5,  5,  5,  5,  5,  0,  5,  4,  0,  5,   // 7 no offset
    9,  6,  0, 10,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,   // 8 rti rts swi stop wait
    0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  2,  2,  2,  2,  0,  2,   // 9 register, flags
    2,  2,  2,  2,  2,  2,  2,  0,  2,  2,  2,  2,  0,  6,  2,  0,   // A immediate, bsr
    3,  3,  3,  3,  3,  3,  3,  4,  3,  3,  3,  3,  2,  5,  3,  4,   // B direct
    4,  4,  4,  4,  4,  4,  4,  5,  4,  4,  4,  4,  3,  6,  4,  5,   // C extended
    5,  5,  5,  5,  5,  5,  5,  6,  5,  5,  5,  5,  4,  7,  5,  6,   // D 16-bit offset
    4,  4,  4,  4,  4,  4,  4,  5,  4,  4,  4,  4,  3,  6,  4,  5,   // E 8-bit offset
    3,  3,  3,  3,  3,  3,  3,  4,  3,  3,  3,  3,  2,  5,  3,  4,   // F no offset
};
// clang-format on

// What takes an operand's values, for the messages ('@' stands for the
// mnemonic).
const char kImmediate[] = "an immediate byte";
const char kRmwOffset[] = "the offset of @";
const char kRmwAddress[] = "the address of @";
const char kBitAddress[] = "the address of a bit instruction";
const char kBitNumber[] = "a bit number";

}  // namespace

int Cpu6805::hc05_cycles(uint8_t opcode) { return kHc05Cycles[opcode]; }

AddressingForm Cpu6805::addressing_form(uint8_t opcode) {
    using F = AddressingForm;
    // clang-format off
    static constexpr F kByRow[16] = {
        F::BitBranch, F::BitSet,   F::Relative, F::Direct,   F::Inherent, F::Inherent,  F::Indexed8, F::Indexed,
        F::Inherent,  F::Inherent, F::Immediate, F::Direct,  F::Extended, F::Indexed16, F::Indexed8, F::Indexed,
    };
    // clang-format on
    if (opcode == 0xAD) return F::Relative;  // bsr
    return kByRow[opcode >> 4];
}

const char* Cpu6805::form_name(AddressingForm form) {
    switch (form) {
    case AddressingForm::Inherent: return "inherent";
    case AddressingForm::Immediate: return "immediate";
    case AddressingForm::Direct: return "direct";
    case AddressingForm::Extended: return "extended";
    case AddressingForm::Indexed: return "indexed, no offset";
    case AddressingForm::Indexed8: return "indexed, 8-bit offset";
    case AddressingForm::Indexed16: return "indexed, 16-bit offset";
    case AddressingForm::Relative: return "relative";
    case AddressingForm::BitSet: return "bit, direct";
    case AddressingForm::BitBranch: return "bit test, direct, and relative branch";
    }
    return "";
}

bool Cpu6805::target_in_range(int32_t v) const {
    if (st_.memory_size != 0 && (v < 0 || v >= int32_t(st_.memory_size))) return false;
    return v >= -32767 && v <= 65535;
}

inline bool Cpu6805::top_bad_target() {
    return stack_.top_kind() == ExprNumber && !target_in_range(stack_.top_entry().value);
}

int Cpu6805::bad_target(int item) {
    const int32_t v = stack_.top_value();
    if (st_.memory_size != 0)
        return report_range(report_, item, v, 0, st_.memory_size - 1, "an address below the memsize");
    return report_range(report_, item, v, -32767, 65535, "an address");
}

int Cpu6805::unreachable(int code, int item, int32_t d) {
    ErrorDetail detail = at(Where::Operand, item);
    detail.shape = Shape::Reach;
    detail.value = d;
    return report_.error(code, detail);
}

// Displacement from the end of an instruction of `length` bytes.
int16_t Cpu6805::displacement(int32_t target, int length) const {
    return int16_t(uint16_t(target - st_.location - length));
}

int Cpu6805::encode_inherent(uint16_t argument) { return image_.emit_opcode(argument); }

int Cpu6805::encode_rmw(uint16_t argument) {
    if (st_.addr_form == FormIndexNoOffset) {
        stmt_.cycles += 2;
        return image_.emit_opcode(argument + kRmwIndexed0);
    }
    // There is no extended form: a direct address or an offset is one byte.
    if (stack_.top_outside(0, 255)) {
        if (st_.addr_form == FormIndexOffset)
            return report_range(report_, 0, stack_.top_value(), 0, 255, kRmwOffset, "@ has no 16-bit offset");
        return report_range(report_, 0, stack_.top_value(), 0, 255, kRmwAddress, "@ has no extended form");
    }
    if (st_.addr_form != FormIndexOffset) {
        stmt_.cycles += 2;
        image_.emit_opcode(argument);
        return image_.emit_byte(stack_.pop_value());
    }
    if (stack_.top_kind() != ExprNumber) {
        stmt_.cycles += 3;
        image_.emit_opcode(argument + kRmwIndexed8);
        return image_.emit_opcode(0);
    }
    int32_t v = stack_.pop_value();
    if (v == 0 && (opt_.optimization == OptimizeOn || st_.operand_size < 0)) {
        stmt_.cycles += 2;
        return image_.emit_opcode(argument + kRmwIndexed0);
    }
    stmt_.cycles += 3;
    image_.emit_opcode(argument + kRmwIndexed8);
    return image_.emit_opcode(v);
}

int Cpu6805::encode_general(uint16_t argument) {
    ExprKind k = stack_.top_kind();
    switch (st_.addr_form) {
    case FormImmediate:
        // The opcode is emitted before the operand is checked.
        image_.emit_opcode(argument);
        if (stack_.top_outside(-128, 255)) return report_range(report_, 0, stack_.top_value(), -128, 255, kImmediate);
        return image_.emit_byte(stack_.pop_value());
    case FormIndexNoOffset: stmt_.cycles += 2; return image_.emit_opcode(argument + kIndexed0);
    case FormIndexOffset: {
        if (top_bad_target()) return bad_target(0);
        uint16_t v = uint16_t(stack_.pop_value());
        if (st_.operand_size == SizeNoOffset) {
            stmt_.cycles += 2;
            if (k != ExprNumber || v == 0) return image_.emit_opcode(argument + kIndexed0);
            return report_range(report_, 0, v, 0, 0, "an offset written with '<<'");
        }
        bool wide;
        if (st_.operand_size == SizeShort) {
            wide = false;
        } else if (st_.operand_size > 0 || k != ExprNumber) {
            // A forward offset takes the 16-bit form until it is known.
            wide = true;
        } else if (v == 0 && opt_.optimization == OptimizeOn) {
            stmt_.cycles += 2;
            return image_.emit_opcode(argument + kIndexed0);
        } else {
            wide = v >= 0x100;
        }
        if (wide) {
            stmt_.cycles += 4;
            image_.emit_opcode(argument + kIndexed16);
            return image_.emit_word(v);
        }
        stmt_.cycles += 3;
        image_.emit_opcode(argument + kIndexed8);
        return image_.emit_byte(v);
    }
    default: {
        if (top_bad_target()) return bad_target(0);
        stmt_.cycles += 2;
        uint16_t v = uint16_t(stack_.pop_value());
        bool extended;
        if (st_.operand_size > 0) extended = true;
        else if (st_.operand_size < 0) extended = false;
        else extended = k != ExprNumber || v >= 0x100;
        if (extended) {
            stmt_.cycles += 1;
            image_.emit_opcode(argument + kExtended);
            return image_.emit_word(v);
        }
        image_.emit_opcode(argument + kDirect);
        return image_.emit_byte(v);
    }
    }
}

int Cpu6805::encode_branch(uint16_t argument) {
    if (top_bad_target()) return bad_target(0);
    image_.emit_opcode(argument);
    ExprKind k = stack_.top_kind();
    int16_t d = displacement(stack_.pop_value(), 2);
    if (k != ExprNumber) return image_.emit_byte(kSelfBranch);
    if (reachable(d)) return image_.emit_byte(d);
    image_.emit_byte(kSelfBranch);
    return unreachable(ErrBranchReach, 0, d);
}

namespace {

// The address and bit number operands of bset/bclr/brset/brclr (the first
// two), taken from the top of the stack. An Undefined entry counts as 0
// and stays, so while the address is Undefined the bit number is read as 0
// and not examined.
int take_bit_operands(ExprStack& stack, Reporter& report, int32_t& bit, int32_t& address) {
    if (stack.top_outside(0, 255)) return report_range(report, 1, stack.top_value(), 0, 255, kBitAddress);
    address = stack.top_value();
    if (stack.top_kind() == ExprNumber) stack.pop_value();
    if (stack.top_outside(0, 7)) return report_range(report, 0, stack.top_value(), 0, 7, kBitNumber);
    bit = stack.top_value();
    if (stack.top_kind() == ExprNumber) stack.pop_value();
    return 0;
}

}  // namespace

int Cpu6805::encode_bit(uint16_t argument) {
    int32_t bit = 0, address = 0;
    if (int r = take_bit_operands(stack_, report_, bit, address)) return r;
    image_.emit_opcode(argument | (bit << 1));
    return image_.emit_byte(address);
}

int Cpu6805::encode_bit_branch(uint16_t argument) {
    if (top_bad_target()) return bad_target(2);
    ExprKind k = stack_.top_kind();
    int16_t d = displacement(stack_.pop_value(), 3);
    int32_t bit = 0, address = 0;
    if (int r = take_bit_operands(stack_, report_, bit, address)) return r;
    image_.emit_opcode(argument | (bit << 1));
    image_.emit_byte(address);
    if (k != ExprNumber) return image_.emit_byte(kSelfBitBranch);
    if (reachable(d)) return image_.emit_byte(d);
    image_.emit_byte(kSelfBitBranch);
    return unreachable(ErrBranchReach, 2, d);
}

int Cpu6805::emit_relative(const FarFamily& f, int16_t d) {
    stmt_.cycles = f.relative_cycles;
    image_.emit_opcode(f.relative);
    return image_.emit_byte(d);
}

int Cpu6805::emit_direct(const FarFamily& f, uint16_t t) {
    stmt_.cycles = f.direct_cycles;
    image_.emit_opcode(f.direct);
    return image_.emit_byte(t);
}

int Cpu6805::emit_extended(const FarFamily& f, uint16_t t) {
    stmt_.cycles = f.extended_cycles;
    image_.emit_opcode(f.extended);
    return image_.emit_word(t);
}

// An out-of-reach relative form keeps its two bytes with a branch to itself;
// the target was `d` bytes away.
int Cpu6805::emit_unreachable(const FarFamily& f, int code, int32_t d) {
    stmt_.cycles = f.relative_cycles;
    image_.emit_opcode(f.relative);
    image_.emit_byte(kSelfBranch);
    return unreachable(code, 0, d);
}

// The plain-address form with optimisation on, as pass 1 chooses it. The
// "<expression>" operand of bsr/bra carries no size prefix, so
// operand_size is only read for jsr/jmp: for bsr/bra it would be left over
// from an earlier statement. A ">" or ">>" keeps jsr/jmp extended, whatever
// the target (the entries of a jump table must all be 3 bytes long); pass 2
// reads the extended opcode back and keeps it.
int Cpu6805::encode_far_first_pass(const FarFamily& f, bool is_short) {
    const bool forced_short = !is_short && st_.operand_size < 0;
    const bool forced_long = !is_short && st_.operand_size > 0;
    ExprKind k = stack_.top_kind();
    uint16_t t = uint16_t(stack_.pop_value());
    if (k != ExprNumber) {
        if (is_short) return emit_relative(f, int16_t(kSelfBranch));
        if (forced_short) return emit_direct(f, 0);
        // The instruction's own address stands in for the unknown target.
        return emit_extended(f, st_.location);
    }
    if (forced_long) return emit_extended(f, t);
    if (forced_short || t < 0x100) return emit_direct(f, t);
    int16_t d = displacement(t, 2);
    if (reachable(d)) return emit_relative(f, d);
    return emit_extended(f, t);
}

// jsr/bsr and jmp/bra: one algorithm, two sets of opcodes. `is_short` is
// the argument: 1 for bsr/bra, 0 for jsr/jmp.
int Cpu6805::encode_far(const FarFamily& f, bool is_short) {
    bool plain = st_.addr_form == FormPlain;
    if (st_.addr_form != FormIndexNoOffset && top_bad_target()) return bad_target(0);

    if (st_.pass == 1 && opt_.optimization == OptimizeOn && plain) {
        // Keep the length pass 1 chose: its opcode is in pass 1's image.
        uint8_t p = image_.pass1_byte(st_.location);
        if (p != f.relative && p != f.direct && p != f.extended) {
            // Pass 1 stored no call or jump here: the passes placed code
            // apart. The statement loop reports a memory error the emits
            // noted after this one.
            encode_far_first_pass(f, is_short);
            return report_at(report_, ErrPhase, Where::Mnemonic, "pass 1 placed no call or jump here");
        }
        uint16_t t = uint16_t(stack_.pop_value());
        int16_t d = displacement(t, 2);
        if (p == f.extended) return emit_extended(f, t);
        if (t < 0x100) return emit_direct(f, t);
        if (reachable(d)) return emit_relative(f, d);
        return emit_unreachable(f, p == f.relative ? ErrBranchReach : ErrZeroPage, d);
    }

    if (opt_.optimization != OptimizeOn && is_short) {
        ExprKind k = stack_.top_kind();
        int16_t d = displacement(stack_.pop_value(), 2);
        if (k != ExprNumber) return emit_relative(f, int16_t(kSelfBranch));
        if (reachable(d)) return emit_relative(f, d);
        return emit_unreachable(f, ErrBranchReach, d);
    }

    if (opt_.optimization != OptimizeOn || !plain) {
        stmt_.cycles = f.general_preset;
        return encode_general(f.general_base);
    }

    return encode_far_first_pass(f, is_short);
}

int Cpu6805::encode_call(uint16_t argument) { return encode_far(kCallFamily, argument != 0); }

int Cpu6805::encode_jump(uint16_t argument) { return encode_far(kJumpFamily, argument != 0); }

}  // namespace qz05
