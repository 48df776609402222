// The statement loop: reads the whole source once per pass, statement by
// statement. Each statement goes through a few steps: its label is read
// (or it is a macro call, or a line an inactive conditional block skips),
// its mnemonic or directive is assembled (the operand field parsed, the
// handler called), and it is finished: the label defined at the location
// counter, the debug line recorded, the line listed and the location
// counter advanced. Inside an inactive conditional block only if, else and
// endif are processed. The steps are forced inline: they run for every
// statement.
#include <cstring>

#include "driver/assembler.h"

#include "core/text.h"

namespace qz05 {

namespace {

bool is_negative_token(int tok) { return tok < 0 && tok != TokEof; }

}  // namespace

inline __attribute__((always_inline)) int Assembler::run_handler(const OpcodeEntry& e) {
    const uint16_t argument = e.argument;
    switch (e.handler) {
    case Handler::EncodeInherent: return cpu_.encode_inherent(argument);
    case Handler::EncodeRmw: return cpu_.encode_rmw(argument);
    case Handler::EncodeGeneral: return cpu_.encode_general(argument);
    case Handler::EncodeBranch: return cpu_.encode_branch(argument);
    case Handler::EncodeBit: return cpu_.encode_bit(argument);
    case Handler::EncodeBitBranch: return cpu_.encode_bit_branch(argument);
    case Handler::EncodeCall: return cpu_.encode_call(argument);
    case Handler::EncodeJump: return cpu_.encode_jump(argument);
    case Handler::DataBytes: return cpu_.dir_db(argument);
    case Handler::DataWords: return cpu_.dir_dw(argument);
    case Handler::DataSpace: return cpu_.dir_ds(argument);
    case Handler::DataNop: return cpu_.dir_nop(argument);
    case Handler::CharMap: return cpu_.dir_cmap(argument);
    case Handler::Equ: return cpu_.dir_equ(argument);
    case Handler::Org: return cpu_.dir_org(argument);
    case Handler::Segment: return cpu_.dir_segment(argument);
    case Handler::Memsize: return cpu_.dir_memsize(argument);
    case Handler::End: return cpu_.dir_end(argument);
    case Handler::Opt: return cpu_.dir_opt(argument);
    case Handler::Include: return include_directive(argument);
    case Handler::Macro: return macros_.define_macro();
    case Handler::Exitm: return macros_.exitm_directive();
    case Handler::If: return if_directive(argument);
    case Handler::Else: return else_directive(argument);
    case Handler::Endif: return endif_directive(argument);
    case Handler::Struct: return struct_directive(argument);
    case Handler::Listing: return listing_directive(argument);
    case Handler::Reject: return reject_statement(argument);
    }
    return 0;
}

Symbol* Assembler::find_macro_call() {
    // The lexer's copy of the name is padded for the word-at-a-time hash.
    const size_t length = size_t(lexer_.token_length());
    if (length < 8) return symbols_.find_short(lexer_.token_text(), length, lexer_.token_key());
    return symbols_.find(lexer_.token_text(), length, SymbolTable::hash_plain_name(lexer_.token_text(), length));
}

void Assembler::empty_statement_read() {
    // A file's line, read at the start of a statement, which is as the
    // reset left it.
    stmt.from_macro = false;
    list_empty_statement();
}

inline __attribute__((always_inline)) const OpcodeEntry* Assembler::find_mnemonic() const {
    return InstructionTable::find_packed(lexer_.token_key(), opt.ignore_case);
}

inline __attribute__((always_inline)) void Assembler::reset_statement() {
    expr_.reset();
    stmt.pending_error = 0;
    lexer_.set_pending_token(0);
    stmt.label_done = false;
    stmt.byte_count = 0;
    stmt.cycles = 0;
    stmt.list_flags = segment_class(st.segment);
    stmt.label[0] = 0;
    stmt.cond_control = false;
}

inline __attribute__((always_inline)) Assembler::Next Assembler::skip_statement(int tok) {
    // The line's content causes nothing at all.
    while (tok != TokNewline && tok != TokEof) {
        expr_.reset();
        tok = lexer_.next_token(LexMode::Statement);
    }
    return tok == TokEof ? Next::Eof : Next::Label;
}

inline __attribute__((always_inline)) Assembler::Next Assembler::read_label(LabelKey& label, const OpcodeEntry*& e) {
    // The lexer's name (at most kMaxName characters and its NUL) as one
    // block.
    static_assert(sizeof stmt.label == kMaxName + 1, "a label holds the longest name");
    std::memcpy(stmt.label, lexer_.token_text(), sizeof stmt.label);
    label.length = size_t(lexer_.token_length());
    label.key = lexer_.token_key();
    int tok = lexer_.next_token(LexMode::Statement);
    if (tok == TokColon) tok = lexer_.next_token(LexMode::Statement);
    if (tok == TokEof) return Next::Eof;  // the label is not defined
    if (tok == TokNewline) return Next::Label;
    if (is_negative_token(tok)) {
        error(ErrInvalidFormat, at(Where::Token));
        return Next::Label;
    }
    if (tok == TokEqual) {
        e = &InstructionTable::assignment_entry();
    } else if (tok != TokIdentifier) {
        error(ErrInvalidMnemonic, at(Where::Token));
        return Next::Label;
    } else {
        // A macro name after a label is no call: it is looked up as a
        // mnemonic.
        e = find_mnemonic();
    }
    return Next::Entry;
}

inline __attribute__((always_inline)) Assembler::Next Assembler::read_statement(int tok, LabelKey& label,
                                                                                const OpcodeEntry*& e) {
    if (tok == TokIdentifier) e = find_mnemonic();
    if (tok == TokIdentifier && lexer_.ident_at_column1() && e && cond_active()) {
        error(ErrOpcodeAsLabel, at(Where::Label));
        return Next::End;
    }
    // An inactive block processes only if, else and endif as the opcode
    // word; a line that starts in the first column starts with a label,
    // and is skipped whole like any other (no label, no diagnostic).
    if (!cond_active() && (!e || !e->cond_control || lexer_.ident_at_column1())) return skip_statement(tok);
    if (tok != TokIdentifier) {
        error(ErrExpectingLabel, at(Where::Token));
        return Next::End;
    }
    if (lexer_.ident_at_column1()) return read_label(label, e);
    if (Symbol* sym = symbols_.has_macros() ? find_macro_call() : nullptr; sym && sym->type == SymMacro && sym->body) {
        // A macro call hides a mnemonic of the same name; it carries no
        // label.
        call_macro(*sym);
        return Next::Label;
    }
    return Next::Entry;
}

inline __attribute__((always_inline)) Assembler::Next Assembler::assemble_entry(const OpcodeEntry* e) {
    if (!e) {
        error(ErrInvalidMnemonic, at(Where::Mnemonic));
        return Next::Label;
    }
    if (e->label_rule == LabelRefused && stmt.label[0]) {
        error(ErrNoLabelAllowed, at(Where::Label));
        return Next::End;
    }
    if (e->label_rule == LabelRequired && !stmt.label[0]) {
        error(ErrLabelRequired, at(Where::Mnemonic));
        return Next::End;
    }
    if (e->syntax_class == TokStruct) lexer_.set_struct_mode(true);
    stmt.cond_control = e->cond_control != 0;
    if (e->base_cycles != 0) {
        stmt.list_flags |= kKindInstruction;
        if (st.segment == SegBss) {
            error(ErrBssStatement, at(Where::Mnemonic));
            return Next::Label;
        }
    }
    stmt.cycles = e->base_cycles;
    if (e->syntax_class != 0 && parser_.parse(e->syntax_class) != 0) {
        // A structure whose definition failed ends here: the following
        // lines are ordinary statements again.
        if (e->syntax_class == TokStruct) lexer_.set_struct_mode(false);
        return Next::Label;
    }
    // A handler reports its errors where it finds them and returns
    // kReported; what else it returns is the memory image's note, which is
    // reported after it (or a code it left to be reported here).
    const int r = run_handler(*e);
    cpu_.apply_cycle_timing(e->handler);
    if (r != 0) {
        if (stmt.byte_count == 0) stmt.cycles = 0;
        if (r != kReported && r != stmt.pending_error) error(r, at(Where::Mnemonic));
    }
    if (stmt.pending_error != 0) report_pending();
    return Next::Label;
}

inline __attribute__((always_inline)) void Assembler::finish_statement(Next next, const LabelKey& label) {
    if (tracking_) [[unlikely]]
        track_statement();
    if (next == Next::Label && !stmt.label_done && stmt.label[0]) {
        stmt.label_value = st.location;
        const DefineResult r = symbols_.define_label(stmt.label, label.length, label.key, int32_t(st.location),
                                                     SymFixed, stmt.list_flags);
        if (r != DefineOk) label_error(r);
    }
    if (st.pass == 1 && debug_.is_open() && stmt.byte_count != 0 && st.segment == SegCode)
        debug_.add_line(st.location, reader_.current_file_number(), reader_.current_line());
    if (reader_.line_pending()) list_line();  // nothing to list otherwise
    st.location = uint16_t(st.location + stmt.byte_count);
    reset_statement();
}

void Assembler::call_macro(const Symbol& macro) {
    if (!notes_wanted() && !observer_) {
        macros_.call_macro(macro);
        return;
    }
    // Where the call stands in its line, for the notes of the expansion's
    // diagnostics.
    const int32_t column = reader_.piece_start(reader_.top()) + int32_t(lexer_.token_start() - reader_.line()) + 1;
    const int depth = reader_.depth();
    if (observer_) observe_macro_call(macro, column);
    macros_.call_macro(macro);
    if (reader_.depth() > depth) entry_columns_[reader_.depth()] = column;
    stmt_body_ = macro.body;
}

void Assembler::report_pending() {
    // The memory image noted it and where.
    ErrorDetail d = at(Where::Mnemonic);
    d.has_value = true;
    d.value = stmt.pending_address;
    d.high = int32_t(cpu_.memory_limit());
    error(stmt.pending_error, d);
}

void Assembler::label_error(DefineResult r) {
    ErrorDetail d = about(Where::Label, stmt.label);
    d.has_value = true;
    d.value = st.location;  // a phase error: the label's address in pass 2
    d.what = "address";
    error(define_error(r), d);
    // An error of the statement's end, not of the next statement.
    errors_seen_ = st.error_count;
}

void Assembler::report_open_ifs() {
    // A note at each `if` still open, the outermost first.
    ErrorDetail d = at(Where::Line);
    sync_open_ifs();
    for (const SourceLocation& place : open_ifs_) d.notes.push_back({place, "this 'if' has no 'endif'"});
    error(ErrIfWithoutEndif, d);
}

void Assembler::assemble_pass() {
    stmt.from_macro = false;
    reader_.begin_pass();
    lexer_.begin_pass();
    reset_statement();

    int tok = lexer_.next_token(LexMode::Statement);
    stmt.from_macro = reader_.top_is_macro();
    while (tok != TokEof) {
        if (tok == TokNewline) {
            // An empty statement (a blank or comment line): the statement
            // is as the last reset left it, without a label or a byte, so
            // all there is to do is to list the line.
            if (reader_.line_pending()) list_empty_statement();
            tok = lexer_.next_statement_token();
            stmt.from_macro = reader_.top_is_macro();
            continue;
        }
        const OpcodeEntry* e = nullptr;
        LabelKey label;
        Next next = read_statement(tok, label, e);
        if (next == Next::Entry) {
            // A tool's observer hears of the statement before and after.
            if (observer_) [[unlikely]]
                begin_observation();
            next = assemble_entry(e);
            if (observer_) [[unlikely]]
                end_observation(e);
        }
        if (next == Next::Eof) break;
        finish_statement(next, label);
        // The empty statement of a line's repeated newline would change
        // nothing: the label is cleared, nothing is pending to list, and
        // no byte was emitted.
        tok = lexer_.next_statement_token();
        stmt.from_macro = reader_.top_is_macro();
    }

    // A pass cut short has read no endif of the levels still open.
    if (conditionals_.cond_depth() != 0 && !reader_.cut_short()) report_open_ifs();
}

}  // namespace qz05
