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

namespace {

const char kKnownInPass1[] = "the operand must be known where it is used";
const char kMemsizes[] = "memsize takes 0 to 16 address bits, or 256 to 65536 bytes";

}  // namespace

int Cpu6805::dir_equ(uint16_t argument) {
    stmt_.label_done = true;
    int32_t v = stack_.pop_value();
    stmt_.label_value = v;
    const DefineResult r = symbols_.define_label(stmt_.label, v, argument == 0 ? SymFixed : SymVariable,
                                                 kClassConstant);
    if (r == DefineOk) return 0;
    // A phase error is about the value of pass 2.
    return report_value(report_, define_error(r), Where::Label, v);
}

int Cpu6805::dir_org(uint16_t) {
    // The origin must be known in pass 1.
    if (stack_.top_kind() != ExprNumber) return report_at(report_, ErrUndefinedLabel, Where::Operand, kKnownInPass1);
    int32_t v = stack_.top_entry().value;
    if (v < -32768 || v > 65535) return report_range(report_, 0, v, -32768, 65535, "an origin");
    uint16_t o = uint16_t(stack_.pop_value());
    if (st_.pass == 0 && image_.used(o))
        return report_value(report_, ErrOrigin, Where::Operand, o, "code or data was placed there already");
    // The label of an org line is deliberately left undefined.
    stmt_.label_done = true;
    st_.location = o;
    stmt_.label_value = o;
    if (st_.memory_size != 0 && o >= st_.memory_size) return outside_memory(o, Where::Operand);
    return 0;
}

int Cpu6805::outside_memory(uint32_t address, Where where) {
    return report_value(report_, ErrOutsideMemory, where, address, nullptr, int32_t(memory_limit()));
}

int Cpu6805::dir_segment(uint16_t argument) {
    if (argument > SegBss || st_.segment < SegCode || st_.segment > SegBss)
        return report_at(report_, ErrRange, Where::Mnemonic);
    st_.segment_location[st_.segment] = st_.location;
    st_.segment = int16_t(argument);
    st_.location = st_.segment_location[argument];
    if (st_.memory_size != 0 && st_.location >= st_.memory_size) return outside_memory(st_.location, Where::Mnemonic);
    return 0;
}

int Cpu6805::dir_memsize(uint16_t) {
    if (stack_.top_kind() != ExprNumber) return report_at(report_, ErrUndefinedLabel, Where::Operand, kKnownInPass1);
    int32_t v = stack_.pop_value();
    if (v >= 1 && v <= 15) st_.memory_size = uint16_t(1u << v);  // a number of address bits
    else if (v == 0 || v == 16 || v == 65536) st_.memory_size = 0;
    else if (v >= 256 && v <= 65535) st_.memory_size = uint16_t(v);  // a number of bytes
    else return report_value(report_, ErrRange, Where::Operand, v, kMemsizes);
    // A limit below a byte this pass has written would drop that byte from
    // the object without a word; the limit is set all the same.
    if (st_.memory_size != 0 && image_.used_from(st_.memory_size))
        return report_at(report_, ErrOutsideMemory, Where::Operand, "bytes were written at or above the new limit");
    return 0;
}

int Cpu6805::dir_end(uint16_t) {
    if (st_.addr_form == FormNoOperand) return 0;
    stmt_.label_done = true;
    if (stack_.top_kind() == ExprNumber && !target_in_range(stack_.top_entry().value)) return bad_target(0);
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
