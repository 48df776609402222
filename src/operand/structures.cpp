// The structure actions and the end of a `struct` statement.
#include "operand/structures.h"

#include "core/error_code.h"

namespace qz05 {

namespace {

// Low 16 bits of a value, as a signed number.
int16_t low16(int32_t value) { return int16_t(uint16_t(uint32_t(value))); }

// Pops a number operand of the structure language; an Undefined one (a
// name not yet known in pass 1) is ErrorCode 15 and stays on the stack.
int pop_operand(ExprStack& stack, int16_t& value) {
    if (stack.top() < 0) return ErrSyntax;
    if (stack.top_entry().kind == ExprUndefined) return ErrUndefinedLabel;
    value = low16(stack.pop().value);
    return 0;
}

std::string pop_name(ExprStack& stack) {
    if (stack.top() < 0) return std::string();
    return stack.pop().text;
}

}  // namespace

int Structures::begin(int with_start) {
    offset_ = 0;
    name_.clear();
    if (with_start == 1) {
        int16_t start = 0;
        if (int r = pop_operand(stack_, start)) return r;
        offset_ = start;
    }
    name_ = pop_name(stack_);
    listing_.list_struct_line(true, offset_);
    return 0;
}

int Structures::define_member(MemberKind kind) {
    // The size of a member is its kind: a label takes 0 bytes, db 1, dw 2,
    // dd 4; ds takes its operand.
    int16_t size = int16_t(kind);
    if (kind == MemberSpace) {
        if (int r = pop_operand(stack_, size)) return r;
        if (size < 1) return ErrRange;
    }
    std::string name = pop_name(stack_);
    int16_t offset = offset_;
    DefineResult r = symbols_.define(name.c_str(), offset, SymFixed, SymbolFlags(kClassStructure + kind));
    if (r != DefineOk) return define_error(r);
    offset_ = low16(int32_t(offset_) + size);
    listing_.list_struct_line(true, offset);
    return 0;
}

int Structures::reserve_space(SpaceKind space) {
    int32_t offset = offset_;
    if (space == SpaceAlignEven) {
        if (offset & 1) ++offset;
    } else {
        int16_t n = 0;
        if (int r = pop_operand(stack_, n)) return r;
        if (space == SpaceAlign) {
            if (n < 2) return ErrRange;
            // The remainder keeps the offset's sign: an aligned offset still
            // moves by a whole boundary.
            offset += n - offset % n;
        } else {
            if (n < 1) return ErrRange;
            offset += n;
        }
    }
    offset_ = low16(offset);
    listing_.list_struct_line(false, 0);
    return 0;
}

int Structures::end_body() {
    // The newline after "end struct" must arrive as an ordinary one.
    lexer_.set_struct_mode(false);
    return 0;
}

int Structures::finish() {
    DefineResult r = symbols_.define(name_.c_str(), offset_, SymFixed, kClassStructure);
    if (r == DefineOk)
        if (const Symbol* symbol = symbols_.find(name_.c_str())) structure_names_.insert(symbol);
    name_.clear();
    lexer_.set_struct_mode(false);
    return define_error(r);
}

}  // namespace qz05
