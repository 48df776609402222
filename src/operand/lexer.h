// The lexer: turns the reader's current line into tokens for the statement
// loop and the macro definer (statement mode) and the operand parser
// (operand mode). In operand mode it also evaluates what it scans: numbers,
// strings and symbol values go onto the expression stack the moment they
// are recognised. When a line is used up it asks the reader for the next;
// every line ends with the newline token delivered twice, so the parser
// can take its look-ahead without reading into the next line. A field
// that the direct reader reads straight from the text ends the line
// through it. It owns the scan position in the line, the line-end state,
// the start token handed to the parser, struct mode and the text of the
// last name or string.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/records.h"
#include "core/reporter.h"
#include "core/token.h"
#include "operand/expr_stack.h"
#include "operand/operators.h"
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
    // Where the token read last starts and where the scan stands (in the
    // reader's line, unless the line is used up); diagnostics point there.
    const char* token_start() const { return token_start_; }
    const char* scan_position() const { return cursor_; }
    // The last name (at most 31 characters) or string (at most 250).
    const char* token_text() const { return token_text_; }
    // The last name's first 8 characters packed (as pack_name packs them)
    // and its length.
    uint64_t token_key() const { return token_key_; }
    int token_length() const { return token_length_; }

    // Whether the scan stands inside a line with nothing pending: no start
    // token to come, the line's newline not yet given, not in struct mode.
    // Only then may another reader read the rest of the line.
    bool inside_line() const {
        return pending_token_ == 0 && line_end_state_ == LineEndState::Scanning && !struct_mode_;
    }
    // The rest of the line from the scan position.
    const char* rest_of_line() const { return cursor_; }
    // What a reader of the line's text read last, in the line: the last
    // name (with its packed key) and the last name or String (its text, a
    // String's without the quotes); null when there was none.
    struct LineRead {
        const char* name = nullptr;
        int name_length = 0;
        uint64_t name_key = 0;
        const char* text = nullptr;
        int text_length = 0;
        bool text_is_string = false;
    };
    // The rest of the line read by another reader (the direct reader): the
    // scan is left as the tokens of what it read would have left it, the
    // last name and text taken from `read`, the line's newline and its
    // repeat given.
    void end_line_read(const LineRead& read) {
        if (read.name) {
            token_key_ = read.name_key;
            token_length_ = read.name_length;
            ident_at_column1_ = read.name == reader_.line();
        }
        if (read.text) {
            // As the scan copies them: a name as one block, a String as its
            // characters.
            if (read.text_is_string) std::memcpy(token_text_, read.text, size_t(read.text_length));
            else std::memcpy(token_text_, read.text, kMaxName + 1);
            token_text_[read.text_length] = 0;
        }
        cursor_ = kEmpty;
        line_end_state_ = LineEndState::Scanning;
        last_token_ = newline_token();
    }

    // Rewrites a string's escapes in place; returns how many characters it
    // holds now (there may be zero bytes among them).
    static int unescape_string(char* text, int length);

    // For tests.
    LineEndState line_end_state() const { return line_end_state_; }

private:
    static constexpr char kEmpty[] = "";

    int scan_token(LexMode mode);
    int scan_other(const char* p, LexMode mode);
    // The tokens scan_other reads: a number that starts with a digit, a
    // string, an operator or punctuation; each starts at `p`.
    int scan_number(const char* p, LexMode mode);
    int scan_string(const char* p, LexMode mode);
    int scan_operator(const char* p, LexMode mode);
    // A number that ends at `end`, pushed; the digits of `base` at `p`,
    // read and pushed.
    int push_number(const char* end, uint32_t value, LexMode mode);
    int push_digits(const char* p, uint32_t base, LexMode mode);
    // A push onto a full stack: reported; the operand field ends, and a
    // statement gets the token.
    int overflow_in(LexMode mode, int token);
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
    // Whether the last token ends a value: a number (a name in an operand
    // is one), a name, a String, ")", or "$" or "*" standing for the
    // location. A "%" after it is the remainder, and a "*" the product.
    bool after_value() const {
        return last_token_ == TokRParen || last_token_ == TokIdentifier || last_token_ == TokNumber ||
               last_token_ == TokString || last_token_ == TokDollar || (last_token_ == TokStar && star_is_value_);
    }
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
    // Whether the last "*" stood where a value is expected (the location).
    bool star_is_value_ = false;
    bool ident_at_column1_ = false;
    char token_text_[kLineBufferSize] = "";
    uint64_t token_key_ = 0;
    int token_length_ = 0;
    const char* token_start_ = kEmpty;
};

}  // namespace qz05
