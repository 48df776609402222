// The data directives: bytes and strings (db, fcb, fcc), 16- and 32-bit
// words (dw, fcw, fdb, dd), reserved and padding space (ds, rmb, align),
// repeated nop, and the character map through which string bytes pass.
// Their operands are on the expression stack in source order; all bytes go
// out through the emit operations, most significant byte first.
#include <algorithm>
#include <cstring>

#include "cpu6805/cpu6805.h"

#include "core/error_code.h"
#include "operand/lexer.h"
#include "operand/operators.h"

namespace qz05 {

namespace {

constexpr int kMapSize = 256;
constexpr int kStringBuffer = 256;
constexpr int kMaxNopCount = 32767;
constexpr int kCycleCap = 99;  // the listing's cycle column shows two digits

bool outside(const ExprEntry& e, int32_t low, int32_t high) {
    return e.kind == ExprNumber && (e.value < low || e.value > high);
}

int32_t value_of(const ExprEntry& e) { return e.kind == ExprNumber ? e.value : 0; }

const char kByte[] = "a byte";
const char kWord[] = "a word";
const char kMapEntry[] = "a character map entry";
const char kKnownInPass1[] = "the operand must be known where it is used";
const char kPastTheMap[] = "the list runs past the end of the character map";

// The count operand of ds, align and nop (`what` takes low..high): it must
// be known in pass 1.
int take_count(ExprStack& stack, Reporter& report, int32_t low, int32_t high, const char* what, int32_t& count) {
    if (stack.top_kind() != ExprNumber) return report_at(report, ErrUndefinedLabel, Where::Operand, kKnownInPass1);
    if (stack.top_outside(low, high)) return report_range(report, 0, stack.top_value(), low, high, what);
    count = stack.pop_value();
    return 0;
}

}  // namespace

// Zero bytes for ds and align; stops at the first error the emitter notes.
int Cpu6805::emit_zeros(int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (image_.emit_byte(0)) break;
    return stmt_.pending_error;
}

void Cpu6805::reset_char_map() {
    for (int c = 0; c < kMapSize; ++c) char_map_[c] = uint8_t(c);
}


int Cpu6805::dir_db(uint16_t) {
    stmt_.list_flags |= kKindByte;
    for (int i = 0; i <= stack_.top(); ++i) {
        const ExprEntry& e = stack_.entry(i);
        if (e.kind == ExprString) {
            char text[kStringBuffer];
            int length = int(std::min(e.text.size(), size_t(kStringBuffer - 1)));
            std::memcpy(text, e.text.data(), size_t(length));
            text[length] = '\0';
            int n = std::clamp(Lexer::unescape_string(text, length), 0, length);
            image_.emit_mapped(text, n, char_map_);
        } else {
            if (outside(e, -128, 255)) return report_range(report_, i, e.value, -128, 255, kByte);
            image_.emit_byte(value_of(e));
        }
    }
    stack_.reset();
    return stmt_.pending_error;
}

int Cpu6805::dir_dw(uint16_t argument) {
    bool is_long = argument != 0;
    stmt_.list_flags |= is_long ? kKindLong : kKindWord;
    for (int i = 0; i <= stack_.top(); ++i) {
        const ExprEntry& e = stack_.entry(i);
        if (is_long) {
            image_.emit_long(value_of(e));
        } else {
            if (outside(e, -32768, 65535)) return report_range(report_, i, e.value, -32768, 65535, kWord);
            image_.emit_word(value_of(e));
        }
    }
    stack_.reset();
    return stmt_.pending_error;
}

int Cpu6805::dir_ds(uint16_t argument) {
    int32_t count = 0;
    if (argument == 0) {
        stmt_.list_flags |= kKindByte;
        if (int r = take_count(stack_, report_, 1, 65535, "the count of 'ds'", count)) return r;
    } else {
        // align: without an operand to even addresses; any n, not only
        // powers of two. An aligned location still gets n bytes.
        int32_t n = 2;
        if (st_.addr_form != FormNoOperand)
            if (int r = take_count(stack_, report_, 2, 65535, "an alignment", n)) return r;
        count = n - int32_t(st_.location % uint32_t(n));
    }
    return emit_zeros(count);
}

int Cpu6805::dir_nop(uint16_t argument) {
    int32_t n = 1;
    if (st_.addr_form != FormNoOperand)
        if (int r = take_count(stack_, report_, 1, kMaxNopCount, "the count of 'nop'", n)) return r;
    stmt_.cycles = std::min(int32_t(stmt_.cycles) * n, int32_t(kCycleCap));
    for (int32_t i = 0; i < n; ++i)
        if (image_.emit_opcode(argument)) break;
    return stmt_.pending_error;
}

int Cpu6805::dir_cmap(uint16_t) {
    if (st_.addr_form == FormOneOperand) {
        if (stack_.top() < 0 || stack_.top_entry().kind != ExprNumber)
            return report_at(report_, ErrUndefinedLabel, Where::Operand, kKnownInPass1);
        if (outside(stack_.top_entry(), -128, 255))
            return report_range(report_, 0, stack_.top_value(), -128, 255, kMapEntry);
        std::memset(char_map_, uint8_t(stack_.pop().value), sizeof char_map_);
        return 0;
    }
    if (st_.addr_form != FormPositionAndList) {
        reset_char_map();
        return 0;
    }
    if (stack_.top() < 0) return report_at(report_, ErrUndefinedLabel, Where::Operand, kKnownInPass1);
    const ExprEntry& start = stack_.entry(0);
    if (start.kind != ExprNumber) return report_at(report_, ErrUndefinedLabel, Where::Operand, kKnownInPass1);
    // A start below 0 lies outside the map: refused like one above 255.
    if (outside(start, 0, 255)) return report_range(report_, 0, start.value, 0, 255, "a position in the character map");
    int32_t p = start.value;
    for (int i = 1; i <= stack_.top(); ++i) {
        const ExprEntry& e = stack_.entry(i);
        if (e.kind == ExprString) {
            // Characters as written: no escape processing in the map.
            for (char c : e.text) {
                if (p >= kMapSize) return report_at(report_, ErrRange, Where::Operand, kPastTheMap, i);
                char_map_[p++] = uint8_t(c);
            }
        } else if (e.kind == ExprNumber) {
            if (outside(e, -128, 255)) return report_range(report_, i, e.value, -128, 255, kMapEntry);
            if (p >= kMapSize) return report_at(report_, ErrRange, Where::Operand, kPastTheMap, i);
            char_map_[p++] = uint8_t(e.value);
        } else {
            return report_at(report_, ErrUndefinedLabel, Where::Operand, kKnownInPass1, i);
        }
    }
    stack_.reset();
    return 0;
}

}  // namespace qz05
