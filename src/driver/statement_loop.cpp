// The statement loop: reads the whole source once per pass, statement by
// statement. It separates the label, finds the mnemonic or directive (or a
// macro call), has the operand field parsed, calls the handler, defines the
// label at the location counter, records the debug line, lists the line
// and advances the location counter. Inside an inactive conditional block
// only if, else and endif are processed.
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
    case Handler::Macro: return define_macro(argument);
    case Handler::Exitm: return exitm_directive(argument);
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

void Assembler::assemble_pass() {
    auto reset_statement = [this]() {
        expr_.reset();
        stmt.pending_error = 0;
        lexer_.set_pending_token(0);
        stmt.label_done = false;
        stmt.byte_count = 0;
        stmt.cycles = 0;
        stmt.list_flags = uint16_t(st.segment * 16);
        stmt.label[0] = 0;
        stmt.cond_control = false;
        entry_ = nullptr;
    };
    auto top_is_macro = [this]() { return reader_.top_is_macro(); };
    // The table entry of the name just read, by the key the lexer packed.
    auto find_mnemonic = [this]() {
        return InstructionTable::find_packed(lexer_.token_key(), opt.ignore_case);
    };

    stmt.from_macro = false;
    reader_.begin_pass();
    lexer_.begin_pass();
    reset_statement();

    int tok = lexer_.next_token(LexMode::Statement);
    stmt.from_macro = top_is_macro();
    while (tok != TokEof) {
        const OpcodeEntry* e = nullptr;
        // The label's length and packed key, as the lexer had them.
        size_t label_length = 0;
        uint64_t label_key = 0;

        if (tok == TokNewline) {
            // An empty statement (a blank or comment line): the statement
            // is as the last reset left it, without a label or a byte, so
            // all there is to do is to list the line.
            if (reader_.line_pending()) list_empty_statement();
            tok = lexer_.next_statement_token();
            stmt.from_macro = top_is_macro();
            continue;
        }
        if (tok == TokIdentifier) e = find_mnemonic();
        if (tok == TokIdentifier && lexer_.ident_at_column1() && e && cond_active()) {
            report_error(ErrOpcodeAsLabel);
            goto step_f;
        }
        // An inactive block processes only if, else and endif as the opcode
        // word; a line that starts in the first column starts with a label,
        // and is skipped whole like any other (no label, no diagnostic).
        if (!cond_active() && (!e || !e->cond_control || lexer_.ident_at_column1())) {
            // Skipped: the line's content causes nothing at all.
            while (tok != TokNewline && tok != TokEof) {
                expr_.reset();
                tok = lexer_.next_token(LexMode::Statement);
            }
            if (tok == TokEof) break;
            goto step_d;
        }
        if (tok != TokIdentifier) {
            report_error(ErrExpectingLabel);
            goto step_f;
        }
        if (lexer_.ident_at_column1()) {
            // The lexer's name (at most kMaxName characters and its NUL)
            // as one block.
            static_assert(sizeof stmt.label == kMaxName + 1, "a label holds the longest name");
            std::memcpy(stmt.label, lexer_.token_text(), sizeof stmt.label);
            label_length = size_t(lexer_.token_length());
            label_key = lexer_.token_key();
            tok = lexer_.next_token(LexMode::Statement);
            if (tok == TokColon) tok = lexer_.next_token(LexMode::Statement);
            if (tok == TokEof) break;
            if (tok == TokNewline) goto step_d;
            if (is_negative_token(tok)) {
                report_error(ErrInvalidFormat);
                goto step_d;
            }
            if (tok == TokEqual) {
                e = &InstructionTable::assignment_entry();
            } else if (tok != TokIdentifier) {
                report_error(ErrInvalidMnemonic);
                goto step_d;
            } else {
                e = find_mnemonic();
            }
        } else if (Symbol* sym = symbols_.has_macros() ? find_macro_call() : nullptr;
                   sym && sym->type == SymMacro && sym->body) {
            // A macro call: the rest of the line, split at top-level commas.
            std::string args;
            const char* p = lexer_.take_rest_of_line();
            while (*p == ' ' || *p == '\t') ++p;
            int depth = 0;
            char quote = 0;
            for (; *p && *p != '\n'; ++p) {
                char c = *p;
                if (c == '"' || c == '\'') {
                    if (!quote) quote = c;
                    else if (quote == c) quote = 0;
                } else if (c == '(') {
                    if (!quote) ++depth;
                } else if (c == ')') {
                    if (!quote && depth > 0) --depth;
                } else if (c == ',') {
                    if (depth == 0 && !quote) c = kArgSeparator;
                } else if (c == kArgSeparator) {
                    continue;
                }
                args += c;
            }
            // The serial stays within 16 bits so "\?" never gives more
            // than 5 digits.
            if (reader_.push_macro(sym->name, sym->body->c_str(), args, uint16_t(st.macro_serial)) == 0)
                st.macro_serial = int16_t(st.macro_serial + 1);
            goto step_d;
        }

        // Step G: an instruction or directive.
        if (!e) {
            report_error(ErrInvalidMnemonic);
            goto step_d;
        }
        if (e->label_rule == LabelRefused && stmt.label[0]) {
            report_error(ErrNoLabelAllowed);
            goto step_f;
        }
        if (e->label_rule == LabelRequired && !stmt.label[0]) {
            report_error(ErrLabelRequired);
            goto step_f;
        }
        entry_ = e;
        if (e->syntax_class == TokStruct) lexer_.set_struct_mode(true);
        stmt.cond_control = e->cond_control != 0;
        if (e->base_cycles != 0) {
            stmt.list_flags |= kInstructionFlags;
            if (st.segment == SegBss) {
                report_error(ErrBssStatement);
                goto step_d;
            }
        }
        stmt.cycles = e->base_cycles;
        if (e->syntax_class != 0) {
            if (parser_.parse(e->syntax_class) != 0) {
                // A structure whose definition failed ends here: the
                // following lines are ordinary statements again.
                if (e->syntax_class == TokStruct) lexer_.set_struct_mode(false);
                goto step_d;
            }
        }
        {
            int r = run_handler(*e);
            if (r != 0) {
                if (stmt.byte_count == 0) stmt.cycles = 0;
                if (r != stmt.pending_error) report_error(r);
            }
            if (stmt.pending_error != 0) report_error(stmt.pending_error);
        }

    step_d:
        if (!stmt.label_done && stmt.label[0]) {
            stmt.label_value = st.location;
            const DefineResult r = symbols_.define_label(stmt.label, label_length, label_key, int32_t(st.location),
                                                         SymFixed, uint8_t(stmt.list_flags & 0xFF));
            if (r != DefineOk) report_error(define_error(r));
        }
    step_f:
        if (st.pass == 1 && debug_.is_open() && stmt.byte_count != 0 && st.segment == SegCode)
            debug_.add_line(st.location, reader_.current_file_number(), reader_.current_line());
        if (reader_.line_pending()) list_line();  // nothing to list otherwise
        st.location = uint16_t(st.location + stmt.byte_count);
        reset_statement();
        // The empty statement of a line's repeated newline would change
        // nothing: the label is cleared, nothing is pending to list, and
        // no byte was emitted.
        tok = lexer_.next_statement_token();
        stmt.from_macro = top_is_macro();
    }

    // A pass cut short has read no endif of the levels still open.
    if (st.cond_depth != 0 && !reader_.cut_short()) report_error(ErrIfWithoutEndif);
}

}  // namespace qz05
