// Conditional assembly: `if`, `else` and `endif`. Up to 10 levels live in
// cond_stack_ (level 0, always active, is the outside of every `if`); an
// `if` met while the innermost level is inactive opens no level and is only
// counted in cond_skip_depth, so that its `else` and `endif` are recognised
// and ignored. The statement loop asks cond_active() before each statement;
// the end of a macro expansion closes the levels opened inside it
// (the source reader).
#include "driver/assembler.h"

namespace qz05 {

int Assembler::if_directive(uint16_t) {
    // An Undefined operand (a label further down, in pass 1) is false.
    bool condition = false;
    if (expr_.top() >= 0) {
        ExprEntry operand = expr_.pop();
        condition = operand.kind != ExprUndefined && operand.value != 0;
    }

    if (st.cond_skip_depth > 0 || !cond_active()) {
        st.cond_skip_depth = int16_t(st.cond_skip_depth + 1);
        return 0;
    }
    if (st.cond_depth >= kCondLevels - 1) return ErrStackOverflow;
    st.cond_depth = int16_t(st.cond_depth + 1);
    cond_stack_[st.cond_depth] = condition ? 1 : 0;
    return 0;
}

int Assembler::else_directive(uint16_t) {
    if (st.cond_depth == 0) return ErrElseWithoutIf;
    // An `else` of a level that is only counted changes nothing.
    if (st.cond_skip_depth == 0) cond_stack_[st.cond_depth] = cond_stack_[st.cond_depth] ? 0 : 1;
    return 0;
}

int Assembler::endif_directive(uint16_t) {
    if (st.cond_depth == 0) return ErrElseWithoutIf;
    if (st.cond_skip_depth > 0)
        st.cond_skip_depth = int16_t(st.cond_skip_depth - 1);
    else
        st.cond_depth = int16_t(st.cond_depth - 1);
    return 0;
}

}  // namespace qz05
