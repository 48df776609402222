// The location and control directives: equ, set and label = E name values;
// org moves the location counter; code, data and bss switch between the
// three segments, each with its own saved location; memsize limits the
// target memory; end gives the start address; opt and noopt switch the
// encoders' optimisations. They take their operand from the expression
// stack and emit nothing.
#include "driver/assembler.h"

namespace qz05 {

namespace {

constexpr uint8_t kSymbolFlags = 0x50;
// symbol_define's results besides 0.
constexpr int kSymbolExists = 4;
constexpr int kSymbolPhaseError = 18;
constexpr int16_t kOptimizeOffByOption = 1;  // -n: opt and noopt cannot change it

bool top_is_number(Assembler& a) {
    return a.expr_.top() >= 0 && a.expr_.top_entry().kind == ExprNumber;
}

// Removes the top operand; Undefined counts as 0.
int32_t pop_value(Assembler& a) {
    if (a.expr_.top() < 0) return 0;
    ExprEntry e = a.expr_.pop();
    return e.kind == ExprNumber ? e.value : 0;
}

}  // namespace

int Assembler::dir_equ(uint16_t argument) {
    stmt.label_done = true;
    int32_t v = pop_value(*this);
    stmt.label_value = v;
    int r = symbols_.define(stmt.label, v, argument == 0 ? SymFixed : SymVariable, kSymbolFlags);
    if (r == kSymbolExists) return ErrRedefinition;
    if (r == kSymbolPhaseError) return ErrPhase;
    return 0;
}

int Assembler::dir_org(uint16_t) {
    // The origin must be known in pass 1.
    if (!top_is_number(*this)) return ErrUndefinedLabel;
    int32_t v = expr_.top_entry().value;
    if (v < -32768 || v > 65535) return ErrRange;
    uint16_t o = uint16_t(pop_value(*this));
    if (st.pass == 0 && image_.used(o)) return ErrOrigin;
    // The label of an org line is deliberately left undefined.
    stmt.label_done = true;
    st.location = o;
    stmt.label_value = o;
    if (st.memory_size != 0 && o >= st.memory_size) return ErrOutsideMemory;
    return 0;
}

int Assembler::dir_segment(uint16_t argument) {
    if (argument > SegBss || st.segment < SegCode || st.segment > SegBss) return ErrRange;
    st.segment_location[st.segment] = st.location;
    st.segment = int16_t(argument);
    st.location = st.segment_location[argument];
    if (st.memory_size != 0 && st.location >= st.memory_size) return ErrOutsideMemory;
    return 0;
}

int Assembler::dir_memsize(uint16_t) {
    if (!top_is_number(*this)) return ErrUndefinedLabel;
    int32_t v = pop_value(*this);
    if (v >= 1 && v <= 15)
        st.memory_size = uint16_t(1u << v);  // a number of address bits
    else if (v == 0 || v == 16 || v == 65536)
        st.memory_size = 0;
    else if (v >= 256 && v <= 65535)
        st.memory_size = uint16_t(v);  // a number of bytes
    else
        return ErrRange;
    return 0;
}

int Assembler::dir_end(uint16_t) {
    if (st.addr_form == 0) return 0;
    stmt.label_done = true;
    if (top_is_number(*this) && !target_in_range(expr_.top_entry().value)) return ErrRange;
    uint16_t start = uint16_t(pop_value(*this));
    st.start_address = start;
    stmt.label_value = start;
    return 0;
}

int Assembler::dir_opt(uint16_t argument) {
    if (opt.optimization != kOptimizeOffByOption) opt.optimization = int16_t(argument);
    return 0;
}

}  // namespace qz05
