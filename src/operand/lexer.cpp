// The lexer's scan: character classes, numbers in every notation, strings,
// names and keywords, operators and comments; and the escapes of strings.
#include "operand/lexer.h"

#include <cstring>

#include "core/error_code.h"
#include "core/text.h"
#include "operand/scan_tables.h"

namespace qz05 {

using scan::CAt;
using scan::CDigit;
using scan::CDollar;
using scan::CIllegal;
using scan::CName;
using scan::CNewline;
using scan::COperator;
using scan::CQuote;
using scan::CTerminator;
using scan::find_keyword;
using scan::is_hex_digit;
using scan::kClass;
using scan::kDigit;
using scan::kNameChar;
using scan::scan_digits;

namespace {

const char kFullStack[] = "an operand holds at most 100 values";
static_assert(kExprStackSize == 100, "the message names the limit");

}  // namespace

int Lexer::scan_token(LexMode mode) {
    if (*cursor_ == 0) {
        // A statement's line: the empty ones before it (blank and comment
        // lines) start statements that do nothing, unless struct mode
        // gives their line ends a meaning.
        if (reader_.read_line(mode == LexMode::Statement && !struct_mode_) != 0) {
            if (line_end_state_ == LineEndState::InputEnded) return last_token_ = TokEof;
            line_end_state_ = LineEndState::InputEnded;
            return last_token_ = newline_token();
        }
        cursor_ = reader_.line();
    }

    const char* p = cursor_;
    if (*p == '\t' && uint8_t(p[1]) > ' ') {
        // The commonest separation: one tab.
        ++p;
    } else {
        if (*p == ' ') {
            // Indentation is mostly runs of blanks; the line buffer has room
            // to read a word past its terminator.
            uint64_t w;
            for (std::memcpy(&w, p, 8); w == 0x2020202020202020ull; std::memcpy(&w, p, 8)) p += 8;
        }
        while (*p == ' ' || *p == '\t') ++p;
    }
    token_start_ = p;

    // Names, the most common token, are scanned here; the line end and
    // comments too. The rest is out of line, which keeps this part small.
    if (kClass.c[uint8_t(*p)] != CName) {
        // A comment ends the line as its end does ('*' in the first column
        // only).
        if (*p == '\n' || *p == ';' || (*p == '*' && p == reader_.line())) return end_of_line();
        return scan_other(p, mode);
    }
    // A name is at most kMaxName characters; it is copied as one block
    // (the line buffer is padded for it) and its first 8 packed.
    const char* const start = p;
    // The line ends in "\n", which ends the run; a longer run is cut
    // to the name and the rest scanned as the next token.
    while (kNameChar.c[uint8_t(*p)]) ++p;
    if (p - start > kMaxName) p = start + kMaxName;
    const int n = int(p - start);
    std::memcpy(token_text_, start, kMaxName + 1);
    token_text_[n] = 0;
    const uint64_t key = pack_padded_name(token_text_, size_t(n));
    token_key_ = key;
    token_length_ = n;
    cursor_ = p;
    ident_at_column1_ = token_start_ == reader_.line();

    // Where a name outside struct mode is a name anyway (in statement mode
    // and in the first column), only the operand keywords (hi, lo and x,
    // none longer than 2 characters) make it anything else.
    const bool name_anyway = !struct_mode_ && (mode == LexMode::Statement || ident_at_column1_);
    int keyword = n <= 2 || !name_anyway ? find_keyword(key, opt_.ignore_case) : -1;
    if (keyword >= 0) {
        bool operand_keyword = keyword == TokHi || keyword == TokLo || keyword == TokX;
        if (!struct_mode_) return last_token_ = operand_keyword ? keyword : TokIdentifier;
        if (!operand_keyword) return last_token_ = keyword;
        report_about(reporter_, ErrInvalidMnemonic, Where::Token, token_text_);
        struct_mode_ = false;
        return last_token_ = TokNewline;
    }
    if (mode == LexMode::Statement || ident_at_column1_) return last_token_ = TokIdentifier;
    if (struct_mode_) {
        if (!stack_.push_string(token_text_, size_t(n))) return operand_overflow(TokIdentifier);
        return last_token_ = TokIdentifier;
    }
    return name_operand(n);
}

// scan_token for every token but a name (which never comes here), at `p`.
__attribute__((noinline)) int Lexer::scan_other(const char* p, LexMode mode) {
    switch (kClass.c[uint8_t(*p)]) {
    case CTerminator:
        // Only reachable when a line was cut without its line end.
        return end_of_line();
    case CIllegal:
        while (kClass.c[uint8_t(*p)] == CIllegal) ++p;
        cursor_ = p;
        return last_token_ = TokIllegal;
    case CNewline: return end_of_line();
    case CDigit: return scan_number(p, mode);
    case CDollar:
        ++p;
        if (is_hex_digit(*p)) return push_digits(p, 16, mode);
        cursor_ = p;
        return last_token_ = TokDollar;
    case CAt: ++p; return push_digits(p, 8, mode);
    case CQuote: return scan_string(p, mode);
    case COperator:
    default: return scan_operator(p, mode);
    }
}

int Lexer::push_digits(const char* p, uint32_t base, LexMode mode) {
    // The digits first: they move p to the number's end.
    const uint32_t value = scan_digits(p, base);
    return push_number(p, value, mode);
}

int Lexer::push_number(const char* end, uint32_t value, LexMode mode) {
    cursor_ = end;
    if (!stack_.push(ExprNumber, int32_t(value))) return overflow_in(mode, TokNumber);
    return last_token_ = TokNumber;
}

int Lexer::overflow_in(LexMode mode, int token) {
    // A push onto a full stack ends the operand field: the error report
    // has dropped the line, and reading on would parse the next one.
    report_at(reporter_, ErrStackOverflow, Where::Token, kFullStack);
    last_token_ = token;
    return mode == LexMode::Statement ? token : TokAbort;
}

int Lexer::scan_number(const char* p, LexMode mode) {
    // Decimal, or the 0x, 0b and base#digits forms.
    const uint32_t value = scan_digits(p, 10);
    if (*p == 'x' || *p == 'b') {
        if (value != 0) {
            cursor_ = p;
            return last_token_ = TokIllegal;
        }
        const uint32_t base = *p == 'x' ? 16 : 2;
        ++p;
        return push_digits(p, base, mode);
    }
    if (*p == '#') {
        ++p;
        if (value < 2 || value > 36) {
            cursor_ = p;
            return last_token_ = TokIllegal;
        }
        return push_digits(p, value, mode);
    }
    return push_number(p, value, mode);
}

int Lexer::scan_string(const char* p, LexMode mode) {
    const char quote = *p++;
    int n = 0;
    while (*p != quote && *p != '\n' && *p != 0 && n < kLineBudget) token_text_[n++] = *p++;
    token_text_[n] = 0;
    if (*p == quote) {
        cursor_ = p + 1;
        if (!stack_.push_string(token_text_, size_t(n))) return overflow_in(mode, TokString);
        return last_token_ = TokString;
    }
    cursor_ = p;
    return last_token_ = TokBadString;
}

int Lexer::scan_operator(const char* p, LexMode mode) {
    int tok = 0;
    const char c = *p++;
    switch (c) {
    case '!': tok = *p == '=' ? (++p, TokNotEqual) : TokNot; break;
    case '&': tok = *p == '&' ? (++p, TokAndAnd) : TokAmp; break;
    case '<':
        if (*p == '=') ++p, tok = TokLessEqual;
        else if (*p == '<') ++p, tok = TokShiftLeft;
        else tok = TokLess;
        break;
    case '>':
        if (*p == '>') ++p, tok = TokShiftRight;
        else if (*p == '=') ++p, tok = TokGreaterEqual;
        else tok = TokGreater;
        break;
    case '|': tok = *p == '|' ? (++p, TokOrOr) : TokBar; break;
    case '#': tok = TokHash; break;
    case '(': tok = TokLParen; break;
    case ')': tok = TokRParen; break;
    case '+': tok = TokPlus; break;
    case ',': tok = TokComma; break;
    case '-': tok = TokMinus; break;
    case '/': tok = TokSlash; break;
    case ':': tok = TokColon; break;
    case '=': tok = TokEqual; break;
    case '^': tok = TokCaret; break;
    case '~': tok = TokTilde; break;
    case ';': return end_of_line();
    case '*':
        if (token_start_ == reader_.line()) return end_of_line();
        // The location where a value is expected, else the product.
        star_is_value_ = !after_value();
        tok = TokStar;
        break;
    case '%':
        // The remainder after a value; a binary number anywhere else.
        if (after_value()) {
            tok = TokPercent;
            break;
        }
        return push_digits(p, 2, mode);
    default: tok = TokIllegal; break;
    }
    cursor_ = p;
    return last_token_ = tok;
}

// A name in an operand: its value pushed (an Undefined one for a name not
// yet defined in pass 1 or a macro name). Out of the scan's line so that
// the scan stays small.
__attribute__((noinline)) int Lexer::name_operand(int n) {
    // Most names are known: the line of a first use is found only for
    // one that is not.
    int32_t value = 0;
    SymbolType type;
    const Symbol* known = n < 8 ? symbols_.find_short(token_text_, size_t(n), token_key_)
                                : symbols_.find(token_text_, size_t(n),
                                                SymbolTable::hash_plain_name(token_text_, size_t(n)));
    if (known) {
        type = known->type;
        value = known->value;
    } else {
        type = symbols_.reference(token_text_, size_t(n), SymbolTable::hash_plain_name(token_text_, size_t(n)), value,
                                  stmt_.cond_control, reader_.main_line());
    }
    if (st_.pass == 0) {
        const bool undefined = type == SymUnresolved || type == SymMacro;
        if (!stack_.push(undefined ? ExprUndefined : ExprNumber, value)) return operand_overflow(TokNumber);
        return last_token_ = TokNumber;
    }
    if (type == SymUnresolved) {
        // A name first met in pass 2 (pass 1 skipped its line): the
        // statement ends here, and the parse with it.
        report_about(reporter_, ErrUndefinedLabel, Where::Token, token_text_);
        last_token_ = TokIllegal;
        return TokAbort;
    }
    if (type == SymMacro) {
        if (!stack_.push(ExprUndefined, 0)) return operand_overflow(TokIllegal);
        return last_token_ = TokIllegal;
    }
    if (!stack_.push(ExprNumber, value)) return operand_overflow(TokNumber);
    return last_token_ = TokNumber;
}

int Lexer::operand_overflow(int token) {
    report_at(reporter_, ErrStackOverflow, Where::Token, kFullStack);
    last_token_ = token;
    return TokAbort;
}

int Lexer::unescape_string(char* text, int length) {
    int in = 0, out_n = 0;
    while (in < length) {
        char c = text[in++];
        if (c != '\\') {
            text[out_n++] = c;
            continue;
        }
        if (in >= length) break;  // a lone backslash at the end is dropped
        char e = text[in++];
        switch (e) {
        case 'a': text[out_n++] = 7; break;
        case 'b': text[out_n++] = 8; break;
        case 'e': text[out_n++] = 27; break;
        case 'f': text[out_n++] = 12; break;
        case 'n': text[out_n++] = 10; break;
        case 'r': text[out_n++] = 13; break;
        case 't': text[out_n++] = 9; break;
        case 'v': text[out_n++] = 11; break;
        case 'x': {
            int v = 0;
            for (int k = 0; k < 2 && in < length && is_hex_digit(text[in]); ++k)
                v = v * 16 + kDigit.v[uint8_t(text[in++])];
            text[out_n++] = char(v);
            break;
        }
        default:
            if (e >= '0' && e <= '9') {
                int v = e - '0';
                for (int k = 0; k < 2 && in < length && text[in] >= '0' && text[in] <= '9'; ++k)
                    v = v * 10 + (text[in++] - '0');
                text[out_n++] = char(v & 0xFF);
            } else {
                text[out_n++] = e;
            }
            break;
        }
    }
    if (out_n < length) text[out_n] = 0;
    return out_n;
}

}  // namespace qz05
