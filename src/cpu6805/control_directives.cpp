// The location and control directives: equ, set and label = E name values;
// org moves the location counter; code, data and bss switch between the
// three segments, each with its own saved location; memsize limits the
// target memory; end gives the start address; opt and noopt switch the
// encoders' optimisations. They take their operand from the expression
// stack and emit nothing.
#include "cpu6805/cpu6805.h"

#include "core/error_code.h"
#include "operand/operators.h"

namespace qz05 {

namespace {}  // namespace

int Cpu6805::dir_equ(uint16_t argument) {
    stmt_.label_done = true;
    int32_t v = stack_.pop_value();
    stmt_.label_value = v;
    return define_error(symbols_.define_label(stmt_.label, v, argument == 0 ? SymFixed : SymVariable, kClassConstant));
}

int Cpu6805::dir_org(uint16_t) {
    // The origin must be known in pass 1.
    if (stack_.top_kind() != ExprNumber) return ErrUndefinedLabel;
    int32_t v = stack_.top_entry().value;
    if (v < -32768 || v > 65535) return ErrRange;
    uint16_t o = uint16_t(stack_.pop_value());
    if (st_.pass == 0 && image_.used(o)) return ErrOrigin;
    // The label of an org line is deliberately left undefined.
    stmt_.label_done = true;
    st_.location = o;
    stmt_.label_value = o;
    if (st_.memory_size != 0 && o >= st_.memory_size) return ErrOutsideMemory;
    return 0;
}

int Cpu6805::dir_segment(uint16_t argument) {
    if (argument > SegBss || st_.segment < SegCode || st_.segment > SegBss) return ErrRange;
    st_.segment_location[st_.segment] = st_.location;
    st_.segment = int16_t(argument);
    st_.location = st_.segment_location[argument];
    if (st_.memory_size != 0 && st_.location >= st_.memory_size) return ErrOutsideMemory;
    return 0;
}

int Cpu6805::dir_memsize(uint16_t) {
    if (stack_.top_kind() != ExprNumber) return ErrUndefinedLabel;
    int32_t v = stack_.pop_value();
    if (v >= 1 && v <= 15) st_.memory_size = uint16_t(1u << v);  // a number of address bits
    else if (v == 0 || v == 16 || v == 65536) st_.memory_size = 0;
    else if (v >= 256 && v <= 65535) st_.memory_size = uint16_t(v);  // a number of bytes
    else return ErrRange;
    // A limit below a byte this pass has written would drop that byte from
    // the object without a word; the limit is set all the same.
    if (st_.memory_size != 0 && image_.used_from(st_.memory_size)) return ErrOutsideMemory;
    return 0;
}

int Cpu6805::dir_end(uint16_t) {
    if (st_.addr_form == FormNoOperand) return 0;
    stmt_.label_done = true;
    if (stack_.top_kind() == ExprNumber && !target_in_range(stack_.top_entry().value)) return ErrRange;
    uint16_t start = uint16_t(stack_.pop_value());
    st_.start_address = start;
    stmt_.label_value = start;
    return 0;
}

int Cpu6805::dir_opt(uint16_t argument) {
    // -n keeps the optimisations off, whatever opt and noopt say.
    if (opt_.optimization != OptimizeOffByOption) opt_.optimization = Optimization(int16_t(argument));
    return 0;
}

}  // namespace qz05
