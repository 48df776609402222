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
#include "driver/assembler.h"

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

// addr_form values.
constexpr int kFormImmediate = -1;
constexpr int kFormPlain = 0;
constexpr int kFormIndexNoOffset = 1;
constexpr int kFormIndexOffset = 2;

// Displacement bytes of a branch to itself.
constexpr int kSelfBranch = 0xFE;
constexpr int kSelfBitBranch = 0xFD;

struct FarFamily {
    uint8_t relative, relative_cycles;
    uint8_t direct, direct_cycles;
    uint8_t extended, extended_cycles;
    uint16_t general_base;
    uint8_t general_preset;
};

constexpr FarFamily kCallFamily = {0xAD, 8, 0xBD, 7, 0xCD, 8, 0xAD, 5};
constexpr FarFamily kJumpFamily = {0x20, 4, 0xBC, 3, 0xCC, 4, 0xAC, 1};

// An empty stack reads as an Undefined operand, so a handler never looks
// below the stack whatever the parser left.
ExprKind top_kind(Assembler& a) {
    return a.expr_.top() >= 0 ? a.expr_.top_entry().kind : ExprUndefined;
}

int32_t top_value(Assembler& a) {
    return top_kind(a) == ExprNumber ? a.expr_.top_entry().value : 0;
}

// Removes the top operand; Undefined counts as 0.
int32_t pop_value(Assembler& a) {
    if (a.expr_.top() < 0) return 0;
    ExprEntry e = a.expr_.pop();
    return e.kind == ExprNumber ? e.value : 0;
}

// Only known values are range-checked.
bool top_outside(Assembler& a, int32_t low, int32_t high) {
    if (top_kind(a) != ExprNumber) return false;
    int32_t v = a.expr_.top_entry().value;
    return v < low || v > high;
}

bool top_bad_target(Assembler& a) {
    return top_kind(a) == ExprNumber && !a.target_in_range(a.expr_.top_entry().value);
}

bool optimizing(const Assembler& a) { return a.opt.optimization == 0; }

bool short_prefix(const Assembler& a) { return a.st.operand_size < 0; }

// Displacement from the end of an instruction of `length` bytes.
int16_t displacement(const Assembler& a, int32_t target, int length) {
    return int16_t(uint16_t(target - a.st.location - length));
}

bool reachable(int16_t d) { return d >= -128 && d <= 127; }

}  // namespace

bool Assembler::target_in_range(int32_t v) const {
    if (st.memory_size != 0 && (v < 0 || v >= int32_t(st.memory_size))) return false;
    return v >= -32767 && v <= 65535;
}

int Assembler::encode_inherent(uint16_t argument) { return image_.emit_opcode(argument); }

int Assembler::encode_rmw(uint16_t argument) {
    if (st.addr_form == kFormIndexNoOffset) {
        stmt.cycles += 2;
        return image_.emit_opcode(argument + kRmwIndexed0);
    }
    // There is no extended form: a direct address or an offset is one byte.
    if (top_outside(*this, 0, 255)) return ErrRange;
    if (st.addr_form != kFormIndexOffset) {
        stmt.cycles += 2;
        image_.emit_opcode(argument);
        return image_.emit_byte(pop_value(*this));
    }
    if (top_kind(*this) != ExprNumber) {
        stmt.cycles += 3;
        image_.emit_opcode(argument + kRmwIndexed8);
        return image_.emit_opcode(0);
    }
    int32_t v = pop_value(*this);
    if (v == 0 && (optimizing(*this) || short_prefix(*this))) {
        stmt.cycles += 2;
        return image_.emit_opcode(argument + kRmwIndexed0);
    }
    stmt.cycles += 3;
    image_.emit_opcode(argument + kRmwIndexed8);
    return image_.emit_opcode(v);
}

int Assembler::encode_general(uint16_t argument) {
    ExprKind k = top_kind(*this);
    switch (st.addr_form) {
    case kFormImmediate:
        // The opcode is emitted before the operand is checked.
        image_.emit_opcode(argument);
        if (top_outside(*this, -128, 255)) return ErrRange;
        return image_.emit_byte(pop_value(*this));
    case kFormIndexNoOffset:
        stmt.cycles += 2;
        return image_.emit_opcode(argument + kIndexed0);
    case kFormIndexOffset: {
        if (top_bad_target(*this)) return ErrRange;
        uint16_t v = uint16_t(pop_value(*this));
        if (st.operand_size == -2) {
            stmt.cycles += 2;
            if (k != ExprNumber || v == 0) return image_.emit_opcode(argument + kIndexed0);
            return ErrRange;
        }
        bool wide;
        if (st.operand_size == -1) {
            wide = false;
        } else if (st.operand_size > 0 || k != ExprNumber) {
            // A forward offset takes the 16-bit form until it is known.
            wide = true;
        } else if (v == 0 && optimizing(*this)) {
            stmt.cycles += 2;
            return image_.emit_opcode(argument + kIndexed0);
        } else {
            wide = v >= 0x100;
        }
        if (wide) {
            stmt.cycles += 4;
            image_.emit_opcode(argument + kIndexed16);
            return image_.emit_word(v);
        }
        stmt.cycles += 3;
        image_.emit_opcode(argument + kIndexed8);
        return image_.emit_byte(v);
    }
    default: {
        if (top_bad_target(*this)) return ErrRange;
        stmt.cycles += 2;
        uint16_t v = uint16_t(pop_value(*this));
        bool extended;
        if (st.operand_size > 0)
            extended = true;
        else if (st.operand_size < 0)
            extended = false;
        else
            extended = k != ExprNumber || v >= 0x100;
        if (extended) {
            stmt.cycles += 1;
            image_.emit_opcode(argument + kExtended);
            return image_.emit_word(v);
        }
        image_.emit_opcode(argument + kDirect);
        return image_.emit_byte(v);
    }
    }
}

int Assembler::encode_branch(uint16_t argument) {
    if (top_bad_target(*this)) return ErrRange;
    image_.emit_opcode(argument);
    ExprKind k = top_kind(*this);
    int16_t d = displacement(*this, pop_value(*this), 2);
    if (k != ExprNumber) return image_.emit_byte(kSelfBranch);
    if (reachable(d)) return image_.emit_byte(d);
    image_.emit_byte(kSelfBranch);
    return ErrBranchReach;
}

namespace {

// The address and bit number operands of bset/bclr/brset/brclr, taken from
// the top of the stack. An Undefined entry counts as 0 and stays, so while
// the address is Undefined the bit number is read as 0 and not examined.
int take_bit_operands(Assembler& a, int32_t& bit, int32_t& address) {
    if (top_outside(a, 0, 255)) return ErrRange;
    address = top_value(a);
    if (top_kind(a) == ExprNumber) pop_value(a);
    if (top_outside(a, 0, 7)) return ErrRange;
    bit = top_value(a);
    if (top_kind(a) == ExprNumber) pop_value(a);
    return 0;
}

}  // namespace

int Assembler::encode_bit(uint16_t argument) {
    int32_t bit = 0, address = 0;
    if (int r = take_bit_operands(*this, bit, address)) return r;
    image_.emit_opcode(argument | (bit << 1));
    return image_.emit_byte(address);
}

int Assembler::encode_bit_branch(uint16_t argument) {
    if (top_bad_target(*this)) return ErrRange;
    ExprKind k = top_kind(*this);
    int16_t d = displacement(*this, pop_value(*this), 3);
    int32_t bit = 0, address = 0;
    if (int r = take_bit_operands(*this, bit, address)) return r;
    image_.emit_opcode(argument | (bit << 1));
    image_.emit_byte(address);
    if (k != ExprNumber) return image_.emit_byte(kSelfBitBranch);
    if (reachable(d)) return image_.emit_byte(d);
    image_.emit_byte(kSelfBitBranch);
    return ErrBranchReach;
}

namespace {

int emit_relative(Assembler& a, const FarFamily& f, int16_t d) {
    a.stmt.cycles = f.relative_cycles;
    a.image_.emit_opcode(f.relative);
    return a.image_.emit_byte(d);
}

int emit_direct(Assembler& a, const FarFamily& f, uint16_t t) {
    a.stmt.cycles = f.direct_cycles;
    a.image_.emit_opcode(f.direct);
    return a.image_.emit_byte(t);
}

int emit_extended(Assembler& a, const FarFamily& f, uint16_t t) {
    a.stmt.cycles = f.extended_cycles;
    a.image_.emit_opcode(f.extended);
    return a.image_.emit_word(t);
}

// An out-of-reach relative form keeps its two bytes with a branch to itself.
int emit_unreachable(Assembler& a, const FarFamily& f, int code) {
    a.stmt.cycles = f.relative_cycles;
    a.image_.emit_opcode(f.relative);
    a.image_.emit_byte(kSelfBranch);
    return code;
}

// The plain-address form with optimisation on, as pass 1 chooses it. The
// "<expression>" operand of bsr/bra carries no size prefix, so
// operand_size is only read for jsr/jmp: for bsr/bra it would be left over
// from an earlier statement.
int encode_far_first_pass(Assembler& a, const FarFamily& f, bool is_short) {
    bool forced_short = !is_short && short_prefix(a);
    ExprKind k = top_kind(a);
    uint16_t t = uint16_t(pop_value(a));
    if (k != ExprNumber) {
        if (is_short) return emit_relative(a, f, int16_t(kSelfBranch));
        if (forced_short) return emit_direct(a, f, 0);
        // The instruction's own address stands in for the unknown target.
        return emit_extended(a, f, a.st.location);
    }
    if (forced_short || t < 0x100) return emit_direct(a, f, t);
    int16_t d = displacement(a, t, 2);
    if (reachable(d)) return emit_relative(a, f, d);
    return emit_extended(a, f, t);
}

// jsr/bsr and jmp/bra: one algorithm, two sets of opcodes. `is_short` is
// the argument: 1 for bsr/bra, 0 for jsr/jmp.
int encode_far(Assembler& a, const FarFamily& f, bool is_short) {
    bool plain = a.st.addr_form == kFormPlain;
    if (a.st.addr_form != kFormIndexNoOffset && top_bad_target(a)) return ErrRange;

    if (a.st.pass == 1 && optimizing(a) && plain) {
        // Keep the length pass 1 chose: its opcode is in pass 1's image.
        uint8_t p = a.image_.pass1_byte(a.st.location);
        if (p != f.relative && p != f.direct && p != f.extended) {
            // Pass 1 stored no call or jump here: the passes placed code
            // apart. The statement loop reports a memory error the emits
            // noted after this one.
            encode_far_first_pass(a, f, is_short);
            return ErrPhase;
        }
        uint16_t t = uint16_t(pop_value(a));
        int16_t d = displacement(a, t, 2);
        if (p == f.extended) return emit_extended(a, f, t);
        if (t < 0x100) return emit_direct(a, f, t);
        if (reachable(d)) return emit_relative(a, f, d);
        return emit_unreachable(a, f, p == f.relative ? ErrBranchReach : ErrZeroPage);
    }

    if (!optimizing(a) && is_short) {
        ExprKind k = top_kind(a);
        int16_t d = displacement(a, pop_value(a), 2);
        if (k != ExprNumber) return emit_relative(a, f, int16_t(kSelfBranch));
        if (reachable(d)) return emit_relative(a, f, d);
        return emit_unreachable(a, f, ErrBranchReach);
    }

    if (!optimizing(a) || !plain) {
        a.stmt.cycles = f.general_preset;
        return a.encode_general(f.general_base);
    }

    return encode_far_first_pass(a, f, is_short);
}

}  // namespace

int Assembler::encode_call(uint16_t argument) { return encode_far(*this, kCallFamily, argument != 0); }

int Assembler::encode_jump(uint16_t argument) { return encode_far(*this, kJumpFamily, argument != 0); }

}  // namespace qz05
