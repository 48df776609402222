// Conditional assembly: the directives `if`, `else` and `endif`. They
// open, switch and close the levels that Conditionals keeps; the statement
// loop asks it whether the innermost level is active before each
// statement, and the source reader closes the levels a macro expansion
// left open when it ends.
#include "driver/assembler.h"

namespace qz05 {

static_assert(kCondLevels - 1 == 9, "the message names the limit");

int Assembler::if_directive(uint16_t) {
    // An Undefined operand (a label further down, in pass 1) is false.
    bool condition = false;
    if (expr_.top() >= 0) {
        ExprEntry operand = expr_.pop();
        condition = operand.kind != ExprUndefined && operand.value != 0;
    }
    if (const int r = conditionals_.open(condition))
        return error(r, because(Where::Mnemonic, "at most 9 levels of 'if' nest"));
    if (notes_wanted() && !reader_.empty()) {
        // Where it stands, for the note of an "If without endif".
        sync_open_ifs();
        SourceLocation place = level_place(reader_.depth());
        place.column = word_column(Where::Mnemonic);
        place.end_column = place.column + 2;
        open_ifs_.push_back(place);
        // What it decided, for a phase error that it may cause.
        stmt_is_if_ = true;
        stmt_condition_ = conditionals_.active();
    }
    return 0;
}

int Assembler::else_directive(uint16_t) {
    if (const int r = conditionals_.invert()) return error(r, because(Where::Mnemonic, "no 'if' is open"));
    return 0;
}

int Assembler::endif_directive(uint16_t) {
    if (const int r = conditionals_.close()) return error(r, because(Where::Mnemonic, "no 'if' is open"));
    sync_open_ifs();
    return 0;
}

}  // namespace qz05
