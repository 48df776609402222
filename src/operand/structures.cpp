// The structure actions and the end of a `struct` statement.
#include "operand/structures.h"

#include <cstdint>

#include "core/error_code.h"

namespace qz05 {

namespace {

const char kKnownInPass1[] = "a size in a structure must be known where it is used";

// Low 16 bits of a value, as a signed number.
int16_t low16(int32_t value) { return int16_t(uint16_t(uint32_t(value))); }

// Pops a number operand of the structure language, operand `item` of its
// line; an Undefined one (a name not yet known in pass 1) is ErrorCode 15
// and stays on the stack.
int pop_operand(ExprStack& stack, Reporter& reporter, int item, int16_t& value) {
    if (stack.top() < 0) return report_at(reporter, ErrSyntax, Where::Field);
    if (stack.top_entry().kind == ExprUndefined)
        return report_at(reporter, ErrUndefinedLabel, Where::Operand, kKnownInPass1, item);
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
        if (int r = pop_operand(stack_, reporter_, 1, start)) return r;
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
        if (int r = pop_operand(stack_, reporter_, 1, size)) return r;
        if (size < 1) return report_range(reporter_, 1, size, 1, INT16_MAX, "the size of a member");
    }
    std::string name = pop_name(stack_);
    int16_t offset = offset_;
    DefineResult r = symbols_.define(name.c_str(), offset, SymFixed, SymbolFlags(kClassStructure + kind));
    if (r != DefineOk) return report_about(reporter_, define_error(r), Where::Operand, name.c_str());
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
        if (int r = pop_operand(stack_, reporter_, 0, n)) return r;
        if (space == SpaceAlign) {
            if (n < 2) return report_range(reporter_, 0, n, 2, INT16_MAX, "an alignment");
            // The remainder keeps the offset's sign: an aligned offset still
            // moves by a whole boundary.
            offset += n - offset % n;
        } else {
            if (n < 1) return report_range(reporter_, 0, n, 1, INT16_MAX, "a space");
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
    std::string name;
    name.swap(name_);
    lexer_.set_struct_mode(false);
    return r == DefineOk ? 0 : report_about(reporter_, define_error(r), Where::Operand, name.c_str());
}

}  // namespace qz05
