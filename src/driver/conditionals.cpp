// Conditional assembly: the directives `if`, `else` and `endif`. They
// open, switch and close the levels that Conditionals keeps; the statement
// loop asks it whether the innermost level is active before each
// statement, and the source reader closes the levels a macro expansion
// left open when it ends.
#include "driver/assembler.h"

namespace qz05 {

int Assembler::if_directive(uint16_t) {
    // An Undefined operand (a label further down, in pass 1) is false.
    bool condition = false;
    if (expr_.top() >= 0) {
        ExprEntry operand = expr_.pop();
        condition = operand.kind != ExprUndefined && operand.value != 0;
    }
    return conditionals_.open(condition);
}

int Assembler::else_directive(uint16_t) { return conditionals_.invert(); }

int Assembler::endif_directive(uint16_t) { return conditionals_.close(); }

}  // namespace qz05
