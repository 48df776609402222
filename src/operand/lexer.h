// The lexer: turns the reader's current line into tokens for the statement
// loop and the macro definer (statement mode) and the operand parser
// (operand mode). In operand mode it also evaluates what it scans: numbers,
// strings and symbol values go onto the expression stack the moment they
// are recognised. When a line is used up it asks the reader for the next;
// every line ends with the newline token delivered twice, so the parser
// can take its look-ahead without reading into the next line. The
// simplest operand fields it reads straight from the line's text for the
// parser (the direct path), leaving the stack and itself as the tokens
// would have. It owns the scan position in the line, the line-end state,
// the start token handed to the parser, struct mode and the text of the
// last name or string.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "core/reporter.h"
#include "core/token.h"
#include "operand/operators.h"
#include "operand/expr_stack.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// Not a grammar token: the lexer has reported an error in the middle of an
// operand field (a full expression stack, a name first met in pass 2) and
// the line is gone, so the parse of the statement ends here.
constexpr int TokAbort = -3;

// Who asks for a token: the statement loop and the macro definer
// (Statement), or the operand parser (Operand), for whom names are values
// and are pushed.
enum class LexMode : uint8_t { Operand = 0, Statement = 1 };

// Where the scan stands at the end of a line: inside it (Scanning), just
// past its newline token, whose repeat comes next (NewlineGiven), or past
// the end of the input, reported once (InputEnded).
enum class LineEndState : int8_t { InputEnded = -1, Scanning = 0, NewlineGiven = 1 };

class Lexer {
public:

    Lexer(const AsmOptions& options, const AsmState& state, const Statement& statement, SourceReader& reader,
          ExprStack& stack, SymbolTable& symbols, Reporter& reporter)
        : opt_(options), st_(state), stmt_(statement), reader_(reader), stack_(stack), symbols_(symbols),
          reporter_(reporter) {}

    // The next token, for the statement loop or the operand parser. The
    // start token and the repeated newline, a third of all tokens, are
    // taken here; the rest is scanned.
    int next_token(LexMode mode) {
        if (pending_token_ != 0) {
            const int tok = pending_token_;
            pending_token_ = 0;
            if (tok == TokStruct) struct_mode_ = true;
            return last_token_ = tok;
        }
        if (*cursor_ == 0 && line_end_state_ == LineEndState::NewlineGiven) {
            line_end_state_ = LineEndState::Scanning;
            return last_token_ = newline_token();
        }
        // The line ends right after the last token: its first newline.
        if (*cursor_ == '\n') return end_of_line();
        return scan_token(mode);
    }
    // The start of a pass: the line-end state and the start token cleared
    // (struct mode stays as it is).
    void begin_pass() {
        line_end_state_ = LineEndState::Scanning;
        pending_token_ = 0;
    }
    // Takes the repeated newline when it comes next outside struct mode:
    // the empty statement it would start does nothing, so the statement
    // loop skips it.
    void skip_repeated_newline() {
        if (pending_token_ == 0 && line_end_state_ == LineEndState::NewlineGiven && *cursor_ == 0 && !struct_mode_) {
            line_end_state_ = LineEndState::Scanning;
            last_token_ = TokNewline;
        }
    }
    // The first token of the next statement: skip_repeated_newline, then
    // next_token in statement mode. When the line is used up, as a field
    // read straight from the text leaves it, the scan reads the next line
    // at once.
    int next_statement_token() {
        if (pending_token_ == 0 && *cursor_ == 0 && !struct_mode_) {
            if (line_end_state_ == LineEndState::NewlineGiven) {
                line_end_state_ = LineEndState::Scanning;
                last_token_ = TokNewline;
            }
            return scan_token(LexMode::Statement);
        }
        skip_repeated_newline();
        return next_token(LexMode::Statement);
    }
    // Drops the rest of the line: the next call reads a new one.
    void discard_line() {
        cursor_ = kEmpty;
        line_end_state_ = LineEndState::Scanning;
    }
    // The rest of the line from the scan position, which is then at an
    // empty text (a macro call takes its arguments so).
    const char* take_rest_of_line() {
        const char* rest = cursor_;
        cursor_ = kEmpty;
        return rest;
    }
    // Reads one token in statement mode starting at `p` in the current
    // line; `after` is where it ended (the macro definer's scan of a body
    // line).
    int token_at(const char* p, const char*& after) {
        cursor_ = p;
        const int token = next_token(LexMode::Statement);
        after = cursor_;
        return token;
    }
    // Continues the current line at `p`.
    void continue_at(const char* p) { cursor_ = p; }

    // The token the next call returns before any text (the statement's
    // syntax class), or 0.
    void set_pending_token(int token) { pending_token_ = token; }
    // Takes the start token of an operand field as the next call would
    // have taken it pending (the parser's first token).
    int take_start_token(int start) {
        if (start == TokStruct) struct_mode_ = true;
        return last_token_ = start;
    }
    bool struct_mode() const { return struct_mode_; }
    void set_struct_mode(bool on) { struct_mode_ = on; }
    int last_token() const { return last_token_; }
    // Whether the last name began in the first column.
    bool ident_at_column1() const { return ident_at_column1_; }
    // The last name (at most 31 characters) or string (at most 250).
    const char* token_text() const { return token_text_; }
    // The last name's first 8 characters packed (as pack_name packs them)
    // and its length.
    uint64_t token_key() const { return token_key_; }
    int token_length() const { return token_length_; }

    // The direct path: the simplest operand fields read straight from the
    // line's text, for the parser. The field after start token `start` is
    // read whole first, without any effect; only when it is one of the
    // shapes below are its values pushed, as its tokens and reductions
    // would have left them, and the line ended as its tokens would have
    // (its line end and the repeated one taken, the last name and the last
    // name or String as the scan leaves them). The shapes: no operand, "#"
    // and an expression, an expression with an optional size prefix, ",x",
    // such an expression and ",x", the two or three expressions of a bit
    // operation, and lists, where an expression is numbers (decimal, "$",
    // "%" and "@") and names joined by "+" and "-", each with an optional
    // sign, the whole optionally under hi or lo, and a byte-list item may
    // be a whole String. A name first used in pass 1 is entered once the
    // field has been read whole, as the scan would have entered it. False,
    // with nothing changed, for any other field, when the stack is not
    // empty, and when the scan is not in the middle of a line (struct mode,
    // a start token still to come).
    struct DirectForm {
        int form;  // the addr_form, or kKeepForm
        int size;  // the operand_size, or kKeepSize
    };
    static constexpr int kKeepForm = -100;
    static constexpr int kKeepSize = -100;
    bool take_direct_field(int start, DirectForm& form) {
        if (pending_token_ != 0 || line_end_state_ != LineEndState::Scanning || struct_mode_ || stack_.top() != -1) return false;
        if (start == TokBlank || start == TokOptExpr) {
            // No operand (an inherent instruction, say): the field ends
            // after its blanks.
            const char* p = cursor_;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == '\n' || *p == ';') {
                cursor_ = kEmpty;
                last_token_ = newline_token();
                form = {start == TokOptExpr ? FormNoOperand : kKeepForm, kKeepSize};
                return true;
            }
        }
        if (start == TokBitset || start == TokBittest || start == TokBytelist || start == TokWordlist) {
            form = {kKeepForm, kKeepSize};
            return direct_list<false>(start);
        }
        return direct_term(start, form) || direct_operands<false>(start, form);
    }

    // A name a direct field uses first, entered once the field was read.
    struct FirstUse {
        const char* name;
        int length;
    };
    static constexpr int kMaxFirstUses = 8;

    // Rewrites a string's escapes in place; returns how many characters it
    // holds now (there may be zero bytes among them).
    static int unescape_string(char* text, int length);

    // For tests.
    LineEndState line_end_state() const { return line_end_state_; }

private:
    static constexpr char kEmpty[] = "";

    int scan_token(LexMode mode);
    int scan_other(const char* p, LexMode mode);
    // The newline token: <newline2> in struct mode.
    int newline_token() const { return struct_mode_ ? TokNewline2 : TokNewline; }
    // The first newline of a line: the rest of the line is gone, and the
    // repeated newline comes next.
    int end_of_line() {
        cursor_ = kEmpty;
        line_end_state_ = LineEndState::NewlineGiven;
        return last_token_ = newline_token();
    }
    int name_operand(int length);
    // take_direct_field for a field with operands: lists and bit operands
    // in direct_list, the others in direct_operands. Each reads without
    // Strings that stand for numbers (and text fields) first, and again
    // with them when it met one.
    template <bool WithStrings>
    bool direct_operands(int start, DirectForm& form);
    // The commonest fields, read apart from direct_operands, whose whole is
    // too large to keep its state in registers: one term without a sign
    // or a size prefix, "#" and one, ",x", and one and ",x". False, with
    // nothing changed, for any other field.
    bool direct_term(int start, DirectForm& form);
    template <bool WithStrings>
    bool direct_list(int start);
    // The end of every direct field (the last name and text as the scan
    // leaves them).
    __attribute__((always_inline)) void end_direct_field(const char* name, int name_length, uint64_t name_key,
                                                         const char* text, int text_length, bool text_is_string);
    // A push onto a full stack in an operand: reported, and the parse ends.
    int operand_overflow(int token);

    const AsmOptions& opt_;
    const AsmState& st_;
    const Statement& stmt_;
    SourceReader& reader_;
    ExprStack& stack_;
    SymbolTable& symbols_;
    Reporter& reporter_;

    const char* cursor_ = kEmpty;
    LineEndState line_end_state_ = LineEndState::Scanning;
    int pending_token_ = 0;
    bool struct_mode_ = false;
    int last_token_ = 0;
    bool ident_at_column1_ = false;
    char token_text_[kLineBufferSize] = "";
    uint64_t token_key_ = 0;
    int token_length_ = 0;
    const char* token_start_ = kEmpty;
    FirstUse first_uses_[kMaxFirstUses];
};

}  // namespace qz05
