// Structure definitions: the actions the operand parser runs while it reads
// a `struct` body (one parse spans every line up to "end struct"), and the
// `struct` handler that defines the structure's own name afterwards.
// Members are ordinary Fixed symbols holding their offset; the structure's
// name holds the offset after the last member. Nothing is emitted. The
// state (struct_offset_, struct_name_) lives from the head line to the end
// of the statement; a new head line starts it afresh, so a definition whose
// parse failed leaves nothing behind for the next one.
#include <cstring>

#include "driver/assembler.h"

namespace qz05 {

namespace {

constexpr uint8_t kStructFlags = 0x40;

// Low 16 bits of a value, as a signed number.
int16_t low16(int32_t value) {
    return int16_t(uint16_t(uint32_t(value)));
}

// Pops a number operand of the structure language; an Undefined one (a
// name not yet known in pass 1) is ErrorCode 15 and stays on the stack.
int pop_operand(Assembler& a, int16_t& value) {
    if (a.expr_top() < 0) return ErrSyntax;
    if (a.expr_top_entry().kind == ExprUndefined) return ErrUndefinedLabel;
    value = low16(a.expr_pop().value);
    return 0;
}

std::string pop_name(Assembler& a) {
    if (a.expr_top() < 0) return std::string();
    return a.expr_pop().text;
}

int define_result(int result) {
    if (result == 4) return ErrRedefinition;
    if (result == 18) return ErrPhase;
    return 0;
}

}  // namespace

int Assembler::begin_struct(int arg) {
    struct_offset_ = 0;
    struct_name_.clear();
    if (arg == 1) {
        int16_t start = 0;
        if (int r = pop_operand(*this, start)) return r;
        struct_offset_ = start;
    }
    struct_name_ = pop_name(*this);
    listing_.list_struct_line(true, struct_offset_);
    return 0;
}

int Assembler::define_member(int kind) {
    int16_t size = int16_t(kind);
    if (kind == 3) {
        if (int r = pop_operand(*this, size)) return r;
        if (size < 1) return ErrRange;
    }
    std::string name = pop_name(*this);
    int16_t offset = struct_offset_;
    int r = symbols_.define(name.c_str(), offset, SymFixed, uint8_t(kStructFlags + kind));
    if (r != 0) return define_result(r);
    struct_offset_ = low16(int32_t(struct_offset_) + size);
    listing_.list_struct_line(true, offset);
    return 0;
}

int Assembler::reserve_member_space(int arg) {
    int32_t offset = struct_offset_;
    if (arg == 0) {
        if (offset & 1) ++offset;
    } else {
        int16_t n = 0;
        if (int r = pop_operand(*this, n)) return r;
        if (arg == 1) {
            if (n < 2) return ErrRange;
            // The remainder keeps the offset's sign: an aligned offset still
            // moves by a whole boundary.
            offset += n - offset % n;
        } else {
            if (n < 1) return ErrRange;
            offset += n;
        }
    }
    struct_offset_ = low16(offset);
    listing_.list_struct_line(false, 0);
    return 0;
}

int Assembler::end_struct_body() {
    // The newline after "end struct" must arrive as an ordinary one.
    struct_mode_ = false;
    return 0;
}

int Assembler::struct_directive(uint16_t) {
    int r = symbols_.define(struct_name_.c_str(), struct_offset_, SymFixed, kStructFlags);
    struct_name_.clear();
    struct_mode_ = false;
    return define_result(r);
}

}  // namespace qz05
