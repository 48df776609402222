// The listing directives nolist, list, page and title: they take their
// operand from the expression stack and set the listing level, a page
// break or the title.
#include <climits>

#include "driver/assembler.h"

namespace qz05 {

int Assembler::listing_directive(uint16_t argument) {
    switch (argument) {
    case ListNolist:  // never wraps round to a positive level
        if (st.listing_level > INT16_MIN) --st.listing_level;
        return 0;
    case ListList:
        if (st.listing_level < INT16_MAX) ++st.listing_level;
        return 0;
    case ListPage: {  // page [n]
        int n = 99;
        if (st.addr_form == FormOneOperand && expr_.top() >= 0) {
            const ExprEntry& top = expr_.top_entry();
            if (top.kind == ExprNumber && (top.value < 1 || top.value > 99))
                return error(ErrRange,
                             out_of_range(0, top.value, 1, 99, "the count of lines that 'page' keeps together"));
            const ExprEntry e = expr_.pop();
            n = e.kind == ExprNumber ? e.value : 0;
        }
        listing_.keep_lines_together(n);
        return 0;
    }
    case ListTitle:  // title "text"
        if (expr_.top() >= 0 && expr_.top_entry().kind == ExprString) {
            const ExprEntry e = expr_.pop();
            listing_.set_title(e.text);
        }
        return 0;
    default: return 0;
    }
}

}  // namespace qz05
