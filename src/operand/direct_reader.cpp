// The direct reader: an operand field read whole from the line's text,
// its values computed as the stack computes them, and taken only when the
// tables would have read it without an error.
#include "operand/direct_reader.h"

#include <cassert>
#include <cstring>

#include "core/text.h"
#include "operand/operand_tables.h"
#include "operand/scan_tables.h"

namespace qz05 {

using scan::CDigit;
using scan::CName;
using scan::find_keyword;
using scan::is_hex_digit;
using scan::kClass;
using scan::kNameChar;
using scan::scan_digits;

namespace {

namespace tables = operand_tables;

// The quick reading of a sum folds its terms from the left, which is what
// the grammar does only when "+" and "-" share a level.
static_assert(tables::binary_level[BinAdd] == tables::binary_level[BinSubtract]);

const char* skip_blanks(const char* p) {
    // Mostly there is no blank to skip: one test says so (a blank or a tab
    // is at most ' ', and so is the line end).
    if (uint8_t(*p) > ' ') return p;
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Whether the field ends at `p` (after its blanks): a comment or the line
// end.
bool at_field_end(const char* p) { return *p == '\n' || *p == ';'; }

// One item of a field: the value of an expression, as its pushes
// and reductions would leave it on the stack, or, in a byte list, a whole
// String. Left uninitialised until read, as a list holds many.
struct DirectItem {
    ExprKind kind;
    int32_t value;
    const char* string;  // a String's text in the line, or null
    int string_length;
};
// The longest String (with its escapes) that the direct reader reads as a
// number.
constexpr int kMaxConstantString = 16;

// Enters the names a field used first, in their order, as the scan
// would have entered them: each Unresolved, its value `line`.
__attribute__((noinline)) void enter_names_used_first(SymbolTable& symbols, const DirectReader::FirstUse* uses,
                                                      int count, int32_t line) {
    for (int i = 0; i < count; ++i) {
        int32_t value;
        symbols.reference(uses[i].name, size_t(uses[i].length),
                          SymbolTable::hash_plain_name(uses[i].name, size_t(uses[i].length)), value, false, line);
    }
}

// Characters after a term that start a binary operator other than "+" and
// "-" ("|", "&", "^", "=", "!", "<", ">", "*", "/", "%"), and characters
// where a term cannot start but an operand of an operator can ("(", "!",
// "~"): the field is then read again in full.
struct CharSet {
    bool c[256];
    constexpr explicit CharSet(const char* chars) : c{} {
        for (const char* s = chars; *s; ++s) c[uint8_t(*s)] = true;
    }
};
constexpr CharSet kBinaryStart("|&^=!<>*/%");
constexpr CharSet kAfterOperator("(!~");

// The reading of one field, over the symbols and options: where it
// stands, what the scan would leave behind, the last name read (it
// becomes the token key) and the last name or String read (the token
// text), and the names it uses first, which the scan would have entered
// (kept in `first_uses`, the direct reader's, so that the reading itself
// stays in registers). Strings that stand for numbers, and text fields,
// are read only `WithStrings`: a reading without them notes that it met
// one, and the field is read again with them, so that the common fields'
// reading stays free of the calls they need.
template <bool WithStrings>
class FieldReading {
public:
    // Reads `text`, the rest of the reader's line, for the statement of
    // `state`.
    FieldReading(const char* text, const AsmState& state, const SourceReader& reader, SymbolTable& symbols,
                 bool ignore_case, bool in_condition, DirectReader::FirstUse* first_uses)
        : p(skip_blanks(text)), st_(state), reader_(reader), symbols_(symbols), ignore_case_(ignore_case),
          pass1_(state.pass == 0), in_condition_(in_condition), first_uses_(first_uses) {}

    // Values joined by "+" and "-", each with an optional sign, the whole
    // optionally under hi or lo, and the blanks after them, into `item`,
    // computed as the stack computes them (negation, hi and lo keep an
    // Undefined value, and an Undefined operand makes the result
    // Undefined); `depth` set. With `byte_item` a whole String is an item.
    // Any other expression is left to the full reading.
    __attribute__((always_inline)) bool expression(DirectItem& item, bool byte_item) {
        item.string = nullptr;
        if constexpr (WithStrings) return full_expression(item, byte_item);
        int outer = -1;  // hi or lo
        int op = -1;     // the operator before the term
        ExprKind kind = ExprNumber;
        uint32_t sum = 0;
        for (;;) {
            const char* q = p;
            const bool sign = *q == '+' || *q == '-';
            const bool negate = *q == '-';
            if (sign) {
                q = skip_blanks(q + 1);
            } else if (byte_item && op < 0 && outer < 0 && (*q == '"' || *q == '\'')) {
                // At the item's start (q is p): a String that is the whole
                // item; any other is a number, read as a term below.
                if (const WholeString w = whole_string_item(item); w != kNotWhole) return w == kWhole;
            }
            ExprKind term_kind;
            int32_t term;
            const Read read = value(q, term_kind, term);
            if (read != kValue) {
                // A parenthesis, "!" or "~": the full reading.
                if (read == kRefused && kAfterOperator.c[uint8_t(*q)]) return full_read_needed();
                // hi or lo may come first, unsigned, over the whole sum.
                if (read != kKeyword || op >= 0 || sign || outer >= 0 || (term != TokHi && term != TokLo)) return false;
                outer = term == TokHi ? UnHigh : UnLow;
                p = skip_blanks(q);
                continue;
            }
            if (negate && term_kind == ExprNumber) term = int32_t(0u - uint32_t(term));
            if (op < 0) {
                kind = term_kind;
                sum = uint32_t(term);
            } else if (kind == ExprUndefined || term_kind == ExprUndefined) {
                kind = ExprUndefined;
                sum = 0;
            } else {
                sum = op == BinAdd ? sum + uint32_t(term) : sum - uint32_t(term);
            }
            q = skip_blanks(q);
            if (*q != '+' && *q != '-') {
                // Another binary operator: the full reading.
                if (kBinaryStart.c[uint8_t(*q)]) return full_read_needed();
                if (outer >= 0 && kind != ExprUndefined) sum = outer == UnHigh ? (sum >> 8) & 0xFF : sum & 0xFF;
                item.kind = kind;
                item.value = int32_t(sum);
                // A sum holds its left operand while a term is pushed.
                depth = op < 0 ? 1 : 2;
                p = q;
                return true;
            }
            op = *q == '+' ? BinAdd : BinSubtract;
            p = skip_blanks(q + 1);
        }
    }

    // ",x" from the ",", and the blanks after it: x as a whole word, the
    // keyword (folded under -i).
    bool index() {
        const char* q = skip_blanks(p + 1);
        if (!(q[0] == 'x' || (q[0] == 'X' && ignore_case_)) || kNameChar.c[uint8_t(q[1])]) return false;
        name_read(q, 1, uint8_t(q[0]));
        p = skip_blanks(q + 1);
        return true;
    }

    // A String (the whole operand of a text field) into `item`, and the
    // blanks after it.
    bool text_string(DirectItem& item) {
        if (!strings_read()) return false;
        const char* q = p;
        const char* text;
        int length;
        if ((*q != '"' && *q != '\'') || !quoted(q, text, length)) return false;
        string_item(item, text, length);
        p = skip_blanks(q);
        return true;
    }

    // One term at q without a sign (a number or a name, as the scan reads
    // it), q past it; false for anything else, a keyword included.
    bool plain_term(const char*& q, ExprKind& kind, int32_t& v) { return value(q, kind, v) == kValue; }

    // Enters the names the field used first (in pass 1), once it was read
    // whole; the main-file line of `reader` is the value they get.
    void enter_first_uses(const SourceReader& reader) {
        if (first_use_count_ != 0) enter_names_used_first(symbols_, first_uses_, first_use_count_, reader.main_line());
    }

    const char* p;
    bool needs_strings = false;  // refused at a String that it reads only WithStrings
    Lexer::LineRead last;        // the last name and the last name or String
    // The most entries the tables would hold on the stack at once while
    // reading the last item, counting from its start: its operands that
    // wait for an operator's right side, and one.
    int depth = 1;

private:
    // What value() read: a value, a keyword (its token in the value), or
    // nothing it takes.
    enum Read { kRefused, kValue, kKeyword };

    // Whether this reader reads Strings that stand for numbers (and text
    // fields); one that does not notes that it met one.
    bool strings_read() {
        if (!WithStrings) needs_strings = true;
        return WithStrings;
    }

    // A String at q, from its opening quote: its text, and q past its
    // closing quote. False when the scan would not read it as a String
    // (no closing quote before the line's end), or for one as long as a
    // line holds, which is left to the scan.
    static bool quoted(const char*& q, const char*& text, int& length) {
        const char quote = *q++;
        text = q;
        while (*q != quote && *q != '\n' && *q != 0) ++q;
        if (*q != quote || q - text >= kLineBudget) return false;
        length = int(q - text);
        ++q;
        return true;
    }

    // The String at p, at the start of a byte-list item: a String that is
    // the whole item stays a String (kWhole, the item taken and p past its
    // blanks); kUnclosed for one the scan would not read as a String.
    enum WholeString { kNotWhole, kWhole, kUnclosed };
    WholeString whole_string_item(DirectItem& item) {
        const char* r = p;
        const char* text;
        int length;
        if (!quoted(r, text, length)) return kUnclosed;
        r = skip_blanks(r);
        if (*r != ',' && !at_field_end(r)) return kNotWhole;
        string_item(item, text, length);
        depth = 1;
        p = r;
        return kWhole;
    }

    void string_item(DirectItem& item, const char* text, int length) {
        item.kind = ExprString;
        item.value = 0;
        item.string = text;
        item.string_length = length;
        string_read(text, length);
    }

    void string_read(const char* text, int length) {
        last.text = text;
        last.text_length = length;
        last.text_is_string = true;
    }

    void name_read(const char* name, int length, uint64_t key) {
        last.name = last.text = name;
        last.name_key = key;
        last.name_length = last.text_length = length;
        last.text_is_string = false;
    }

    // A number ("$" and hex digits, decimal digits, "%" and binary ones, "@"
    // and octal ones), a name or the location ("*", or "$" alone) at q, as
    // the scan and the tables would push it; q moves past it. A name
    // unknown in a condition reads as 0; one unknown elsewhere is a first
    // use in pass 1, Undefined until entered. A keyword is read as the scan
    // reads it, its token in `value`. Refused: anything else, including a
    // name the scan would reject.
    __attribute__((always_inline)) Read value(const char*& q, ExprKind& kind, int32_t& value) {
        const uint8_t first = uint8_t(*q);
        // Names first, the commonest terms.
        if (kClass.c[first] == CName) return name_value(q, kind, value);
        if (kClass.c[first] == CDigit || (first == '$' && is_hex_digit(q[1]))) {
            // As the scan reads them: the value wraps at 32 bits. A digit
            // run that a name character or "#" continues is some other
            // notation.
            const uint32_t base = first == '$' ? 16 : 10;
            const char* r = q + (base == 16);
            const uint32_t v = scan_digits(r, base);
            if (kNameChar.c[uint8_t(*r)] || *r == '#') return kRefused;
            kind = ExprNumber;
            value = int32_t(v);
            q = r;
            return kValue;
        }
        if (first == '%' || first == '@') {
            // At the start of a term "%" is the binary prefix. No digit
            // reads as 0, and what follows the digits is a token of its own.
            const char* r = q + 1;
            const uint32_t v = scan_digits(r, first == '%' ? 2 : 8);
            kind = ExprNumber;
            value = int32_t(v);
            q = r;
            return kValue;
        }
        if (first == '"' || first == '\'') return string_term(q, kind, value);
        if (first == '*' || first == '$') {
            // The location of the statement ("$" with a hex digit after it
            // was read above). A "*" in the first column starts a comment.
            if (q == reader_.line()) return kRefused;
            kind = ExprNumber;
            value = int32_t(st_.location);
            ++q;
            return kValue;
        }
        return kRefused;
    }

    // A name at q, for value: a keyword, a known symbol's value, or an
    // unknown name.
    __attribute__((always_inline)) Read name_value(const char*& q, ExprKind& kind, int32_t& value) {
        const char* r = q;
        while (kNameChar.c[uint8_t(*r)]) ++r;
        const int n = int(r - q);
        // A name the scan would cut in two is left to it.
        if (n >= kMaxName) return kRefused;
        const uint64_t key = pack_padded_name(q, size_t(n));
        if (const int keyword = find_keyword(key, ignore_case_); keyword >= 0) {
            name_read(q, n, key);
            value = keyword;
            q = r;
            return kKeyword;
        }
        // The line buffer is padded for the word-at-a-time hash.
        const Symbol* known = n < 8 ? symbols_.find_short(q, size_t(n), key)
                                    : symbols_.find(q, size_t(n), SymbolTable::hash_plain_name(q, size_t(n)));
        if (!known) {
            if (in_condition_) {
                kind = ExprNumber;
                value = 0;
            } else {
                if (!pass1_ || first_use_count_ == DirectReader::kMaxFirstUses) return kRefused;
                first_uses_[first_use_count_++] = {q, n};
                kind = ExprUndefined;
                value = 0;
            }
            name_read(q, n, key);
            q = r;
            return kValue;
        }
        const bool undefined = known->type == SymUnresolved || known->type == SymMacro;
        if (undefined && !pass1_) return kRefused;
        kind = undefined ? ExprUndefined : ExprNumber;
        value = undefined ? 0 : known->value;
        name_read(q, n, key);
        q = r;
        return kValue;
    }

    // A quoted string at q, for value: a String in an expression is the
    // number its characters stand for; a short one only.
    Read string_term(const char*& q, ExprKind& kind, int32_t& value) {
        if (!strings_read()) return kRefused;
        const char* r = q;
        const char* text;
        int length;
        if (!quoted(r, text, length) || length > kMaxConstantString) return kRefused;
        int32_t v;
        if (!ExprStack::string_value(text, size_t(length), v)) return kRefused;
        kind = ExprNumber;
        value = v;
        string_read(text, length);
        q = r;
        return kValue;
    }

    // The full reading, which the reader WithStrings does, of an item: the
    // whole expression grammar, computed as the stack computes it; a
    // division by zero is left to the tables, which report it. The pending
    // operators and parentheses stay few (the parser's stacks are
    // bounded); a field that nests deeper is left to the tables too. A
    // reader without it notes that it met an item that needs it.
    static constexpr int kMostPending = 8;
    struct Value {
        ExprKind kind;
        uint32_t v;
    };

    bool full_read_needed() {
        needs_strings = true;
        return false;
    }

    __attribute__((noinline)) bool full_expression(DirectItem& item, bool byte_item) {
        if (byte_item && (*p == '"' || *p == '\'')) {
            // A String that is the whole item; any other is a number, read
            // as a primary below.
            if (const WholeString w = whole_string_item(item); w != kNotWhole) return w == kWhole;
        }
        Value v;
        held_ = 0;
        depth = 1;
        if (!general_expression(v, 0)) return false;
        item.kind = v.kind;
        item.value = v.kind == ExprUndefined ? 0 : int32_t(v.v);
        return true;
    }

    // [hi | lo] or_expr
    bool general_expression(Value& v, int pending) {
        int outer = -1;
        if (kClass.c[uint8_t(*p)] == CName) {
            // hi or lo: read as the scan reads a keyword; any other name
            // is a primary, read below.
            const char* r = p;
            while (kNameChar.c[uint8_t(*r)]) ++r;
            if (r - p == 2) {
                const uint64_t key = pack_padded_name(p, 2);
                const int keyword = find_keyword(key, ignore_case_);
                if (keyword == TokHi || keyword == TokLo) {
                    name_read(p, 2, key);
                    outer = keyword == TokHi ? UnHigh : UnLow;
                    p = skip_blanks(r);
                }
            }
        }
        if (!general_binary(1, v, pending)) return false;
        if (outer >= 0 && v.kind != ExprUndefined) v.v = outer == UnHigh ? (v.v >> 8) & 0xFF : v.v & 0xFF;
        return true;
    }

    // The binary operator at p, split off as the scan splits them: its
    // length, or 0 for anything else. It follows an operand, so "%" is the
    // remainder, also after "*" as the location.
    int binary_operator(BinaryOp& op) const {
        const char c = p[0], d = p[1];
        switch (c) {
        case '*': op = BinMultiply; return 1;
        case '/': op = BinDivide; return 1;
        case '%': op = BinRemainder; return 1;
        case '|': op = d == '|' ? BinLogicalOr : BinOr; return d == '|' ? 2 : 1;
        case '&': op = d == '&' ? BinLogicalAnd : BinAnd; return d == '&' ? 2 : 1;
        case '^': op = BinXor; return 1;
        case '=': op = BinEqual; return 1;
        case '!': op = BinNotEqual; return d == '=' ? 2 : 0;
        case '<':
        case '>':
            if (d == '=') {
                op = c == '<' ? BinLessEqual : BinGreaterEqual;
                return 2;
            }
            if (d == c) {
                op = c == '<' ? BinShiftLeft : BinShiftRight;
                return 2;
            }
            op = c == '<' ? BinLess : BinGreater;
            return 1;
        case '+': op = BinAdd; return 1;
        case '-': op = BinSubtract; return 1;
        default: return 0;
        }
    }

    // `l` op `r` into `l`, as the stack computes it; false for a division
    // by zero, which the tables report.
    static bool apply(BinaryOp op, Value& l, Value r) {
        if (l.kind == ExprUndefined || r.kind == ExprUndefined) {
            l = {ExprUndefined, 0};
            return true;
        }
        int32_t result;
        if (ExprStack::binary_value(op, int32_t(l.v), int32_t(r.v), result) != 0) return false;
        l = {ExprNumber, uint32_t(result)};
        return true;
    }

    // Operands joined by the operators of level `lowest` and up (the
    // grammar's levels), each level left-associative.
    bool general_binary(int lowest, Value& v, int pending) {
        if (!general_unary(v, pending)) return false;
        for (;;) {
            BinaryOp op;
            const int length = binary_operator(op);
            if (length == 0) return true;
            const int level = tables::binary_level[op];
            if (level < lowest) return true;
            if (pending + 1 > kMostPending) return false;
            p = skip_blanks(p + length);
            Value right;
            // The left operand waits on the stack while the right one is
            // read.
            ++held_;
            if (!general_binary(level + 1, right, pending + 1)) return false;
            --held_;
            if (!apply(op, v, right)) return false;
        }
    }

    // "+" and "-" before a primary; "!" and "~" nest.
    bool general_unary(Value& v, int pending) {
        const char c = *p;
        if (c == '+' || c == '-') {
            p = skip_blanks(p + 1);
            if (!general_primary(v, pending)) return false;
            if (c == '-' && v.kind == ExprNumber) v.v = 0u - v.v;
            return true;
        }
        if (c == '!' || c == '~') {
            if (p[1] == '=' || pending + 1 > kMostPending) return false;
            p = skip_blanks(p + 1);
            if (!general_unary(v, pending + 1)) return false;
            if (v.kind == ExprNumber) v.v = c == '!' ? (v.v == 0 ? 1u : 0u) : ~v.v;
            return true;
        }
        return general_primary(v, pending);
    }

    // A number, a name, a String that stands for a number, the location,
    // or an expression in parentheses.
    bool general_primary(Value& v, int pending) {
        if (*p == '(') {
            if (pending + 1 > kMostPending) return false;
            p = skip_blanks(p + 1);
            if (!general_expression(v, pending + 1) || *p != ')') return false;
            p = skip_blanks(p + 1);
            return true;
        }
        const char* q = p;
        ExprKind kind;
        int32_t value_read;
        if (value(q, kind, value_read) != kValue) return false;
        v = {kind, kind == ExprUndefined ? 0u : uint32_t(value_read)};
        if (held_ + 1 > depth) depth = held_ + 1;
        p = skip_blanks(q);
        return true;
    }

    const AsmState& st_;
    const SourceReader& reader_;
    SymbolTable& symbols_;
    const bool ignore_case_;
    const bool pass1_;
    const bool in_condition_;
    DirectReader::FirstUse* const first_uses_;
    int first_use_count_ = 0;
    // The full reading: the operands waiting for a right side.
    int held_ = 0;
};

}  // namespace

bool DirectReader::read_term(int start) {
    FieldReading<false> r(lexer_.rest_of_line(), st_, reader_, symbols_, opt_.ignore_case, stmt_.cond_control,
                          first_uses_);
    const char* q = r.p;
    Forms f;
    bool has_item = true;
    switch (start) {
    case TokOptExpr:
        // The field is not empty: read_field took that one.
        f.form = FormOneOperand;
        break;
    case TokExpression: f.form = FormPlain; break;
    case TokImmOrAddr:
        if (*q == '#') {
            q = skip_blanks(q + 1);
            f.form = FormImmediate;
            break;
        }
        [[fallthrough]];
    case TokAddress:
        if (*q == ',') {
            r.p = q;
            if (!r.index()) return false;
            q = r.p;
            has_item = false;
            f.form = FormIndexNoOffset;
            break;
        }
        f.size = SizeAuto;
        f.form = FormPlain;
        break;
    default: return false;
    }
    ExprKind kind = ExprNumber;
    int32_t value = 0;
    if (has_item) {
        if (!r.plain_term(q, kind, value)) return false;
        q = skip_blanks(q);
        if (*q == ',' && f.size == SizeAuto) {
            r.p = q;
            if (!r.index()) return false;
            q = r.p;
            f.form = FormIndexOffset;
        }
    }
    if (!at_field_end(q)) return false;
    r.enter_first_uses(reader_);
    // The stack is empty, so the push succeeds.
    if (has_item) {
        [[maybe_unused]] const bool pushed = stack_.push(kind, value);
        assert(pushed);
    }
    lexer_.end_line_read(r.last);
    set_forms(f);
    return true;
}

namespace {

// An address operand for read_operands: ",x" alone, or an expression with
// an optional size prefix ("<", "<<", ">", ">>", as the scan reads them;
// "<=" and ">=" are operators) and an optional ",x". False when refused.
template <typename Reading>
__attribute__((always_inline)) inline bool address_operand(Reading& r, DirectItem& item, bool& has_item,
                                                           std::optional<AddrForm>& form,
                                                           std::optional<SizePrefix>& size) {
    if (*r.p == ',') {
        if (!r.index()) return false;
        has_item = false;
        form = FormIndexNoOffset;
        return true;
    }
    size = SizeAuto;
    if (*r.p == '<' || *r.p == '>') {
        const char c = *r.p;
        const char* q = r.p + 1;
        if (*q == c) {
            size = c == '<' ? SizeNoOffset : SizeLonger;
            ++q;
        } else if (*q == '=') {
            return false;
        } else {
            size = c == '<' ? SizeShort : SizeLong;
        }
        r.p = skip_blanks(q);
    }
    if (!r.expression(item, false)) return false;
    form = FormPlain;
    if (*r.p == ',') {
        if (!r.index()) return false;
        form = FormIndexOffset;
    }
    return true;
}

}  // namespace

template <bool WithStrings>
bool DirectReader::read_operands(int start) {
    FieldReading<WithStrings> r(lexer_.rest_of_line(), st_, reader_, symbols_, opt_.ignore_case, stmt_.cond_control,
                                first_uses_);
    DirectItem item{ExprNumber, 0, nullptr, 0};
    bool has_item = true;
    Forms f;
    // The whole field is read first, with no effect.
    switch (start) {
    case TokBlank: has_item = false; break;
    case TokOptExpr:
        if (at_field_end(r.p)) {
            has_item = false;
            f.form = FormNoOperand;
            break;
        }
        if (!r.expression(item, false)) goto refused;
        f.form = FormOneOperand;
        break;
    case TokExpression:
        if (!r.expression(item, false)) goto refused;
        f.form = FormPlain;
        break;
    case TokImmOrAddr:
        if (*r.p == '#') {
            r.p = skip_blanks(r.p + 1);
            if (!r.expression(item, false)) goto refused;
            f.form = FormImmediate;
            break;
        }
        [[fallthrough]];
    case TokAddress:
        if (!address_operand(r, item, has_item, f.form, f.size)) goto refused;
        break;
    case TokText:
        if (!r.text_string(item)) goto refused;
        break;
    default: goto refused;
    }
    if (!at_field_end(r.p)) goto refused;
    r.enter_first_uses(reader_);
    // The stack is empty, so the push succeeds.
    if (has_item) {
        [[maybe_unused]] const bool pushed = item.string ? stack_.push_string(item.string, size_t(item.string_length))
                                                         : stack_.push(item.kind, item.value);
        assert(pushed);
    }
    lexer_.end_line_read(r.last);
    set_forms(f);
    return true;
refused:
    if constexpr (!WithStrings) {
        if (r.needs_strings) return read_operands<true>(start);
    }
    return false;
}

template <bool WithStrings>
bool DirectReader::read_list(int start) {
    FieldReading<WithStrings> r(lexer_.rest_of_line(), st_, reader_, symbols_, opt_.ignore_case, stmt_.cond_control,
                                first_uses_);
    // As many items as the stack holds, and one that is refused.
    DirectItem items[kExprStackSize + 1];
    int count = 0;
    // The whole field is read first, with no effect.
    if (start == TokBitset || start == TokBittest) {
        // The "#" is optional and has no action.
        if (*r.p == '#') r.p = skip_blanks(r.p + 1);
        for (int operands = start == TokBitset ? 2 : 3; operands > 0; --operands) {
            if (!r.expression(items[count++], false)) goto refused;
            if (operands > 1) {
                if (*r.p != ',') goto refused;
                r.p = skip_blanks(r.p + 1);
            }
        }
    } else {
        for (;;) {
            if (!r.expression(items[count], start == TokBytelist)) goto refused;
            // The items before this one and what it holds at its deepest
            // must fit, or the tables report the full stack.
            if (count + r.depth > kExprStackSize) goto refused;
            ++count;
            if (*r.p != ',') break;
            r.p = skip_blanks(r.p + 1);
        }
    }
    if (!at_field_end(r.p)) goto refused;
    r.enter_first_uses(reader_);
    // The stack was empty and the items fit, so every push succeeds.
    for (int i = 0; i < count; ++i) {
        const DirectItem& item = items[i];
        if (item.string) stack_.push_string(item.string, size_t(item.string_length));
        else stack_.push(item.kind, item.value);
    }
    lexer_.end_line_read(r.last);
    return true;
refused:
    if constexpr (!WithStrings) {
        if (r.needs_strings) return read_list<true>(start);
    }
    return false;
}

// The readings read_field starts with; each goes on to its WithStrings
// twin itself.
template bool DirectReader::read_operands<false>(int);
template bool DirectReader::read_list<false>(int);

}  // namespace qz05
