// Diagnostics: the table of the 29 numbered errors, the records the
// modules' reports become and the run's sink, which counts them and hands
// them to the renderers: the two-line form (the echo of the source line,
// the file and line, the macro inside an expansion) on the console and in
// the listing, and with --error-format=gnu the one-line form on the
// console instead (the listing, also one on standard output, keeps the
// two-line form).
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/assembler.h"

namespace qz05 {


const char* Assembler::error_message(int code) { return error_text(code); }

TextRange Assembler::text_range(const ErrorDetail& d, const std::string& line, const StatementParts& parts) const {
    const int length = int(line.size());
    switch (d.where) {
    case Where::Line: return {};
    case Where::Token: {
        // The token the lexer read last, in the line it is reading: a line
        // end stands right after the statement's text.
        if (token_is_line_end()) {
            const int end = parts.field.empty() ? parts.mnemonic.end : parts.field.end;
            return {end, end + 1};
        }
        const char* text = reader_.line();
        const int begin = int(lexer_.token_start() - text);
        if (begin < 0 || begin > length) return {};
        int end = int(lexer_.scan_position() - text);
        if (end <= begin || end > length) end = begin + 1;
        return {begin, end};
    }
    case Where::Label: return parts.label.empty() ? TextRange{0, 1} : parts.label;
    case Where::Mnemonic: return parts.mnemonic.empty() ? TextRange{} : parts.mnemonic;
    case Where::Operand:
        if (d.item >= 0 && size_t(d.item) < parts.items.size() && !parts.items[size_t(d.item)].empty())
            return parts.items[size_t(d.item)];
        [[fallthrough]];
    case Where::Field:
        if (!parts.field.empty()) return parts.field;
        return parts.mnemonic;
    }
    return {};
}

int32_t Assembler::word_column(Where where) {
    if (reader_.empty()) return 0;
    const std::string line(reader_.line(), reader_.line_length() - 1);
    const TextRange r = text_range(at(where), line, split_statement(line));
    return r.empty() ? 0 : reader_.piece_start(reader_.top()) + r.begin + 1;
}

SourceLocation Assembler::level_place(int index) const {
    const SourceFrame& f = reader_.frame(index);
    SourceLocation place;
    if (!f.is_macro) {
        place.file = reader_.open_name(f);
        place.line = reader_.line_number(f);
        return place;
    }
    // A body line is placed at the line of the definition it came from
    // (or, when that is not known, at the call).
    const MacroOrigin* origin = macros_.origin_of(f);
    const int32_t k = reader_.line_number(f);
    if (origin && k >= 1 && size_t(k) <= origin->lines.size()) {
        place.file = origin->file;
        place.line = origin->lines[size_t(k - 1)];
        return place;
    }
    return index > 0 ? level_place(index - 1) : place;
}

bool Assembler::token_is_line_end() const {
    return lexer_.last_token() == TokNewline || lexer_.last_token() == TokNewline2;
}

MessageContext Assembler::message_context(const ErrorDetail& d, const std::string& line, const StatementParts& parts,
                                          TextRange range) {
    MessageContext c;
    const bool at_end = d.where == Where::Token && token_is_line_end();
    if (!range.empty() && !at_end && size_t(range.begin) < line.size())
        c.subject = line.substr(size_t(range.begin), size_t(range.end - range.begin));
    if (!parts.mnemonic.empty())
        c.mnemonic = line.substr(size_t(parts.mnemonic.begin), size_t(parts.mnemonic.end - parts.mnemonic.begin));
    c.location = st.location;
    // A name whose value differs in pass 2 still holds its value of pass 1.
    const std::string& name = d.name.empty() ? c.subject : d.name;
    if (const Symbol* sym = name.empty() ? nullptr : symbols_.find(name.c_str()); sym && sym->type != SymUnresolved) {
        c.has_old_value = true;
        c.old_value = sym->value;
    }
    return c;
}

void Assembler::locate(Diagnostic& d, const ErrorDetail& detail) {
    const std::string line(reader_.line(), reader_.line_length() - 1);
    const StatementParts parts = split_statement(line);
    const TextRange range = text_range(detail, line, parts);
    const int top = reader_.depth();
    d.location = level_place(top);
    d.source_line = line;
    d.source_offset = reader_.piece_start(reader_.top());
    if (!range.empty()) {
        d.location.column = d.source_offset + range.begin + 1;
        d.location.end_column = d.source_offset + range.end + 1;
    }
    ErrorDetail named = detail;
    if (d.code == ErrUndefinedLabel && named.name.empty()) named.name = first_undefined_name(line, range);
    const MessageContext context = message_context(named, line, parts, range);
    d.message = compose_message(d.code, named, context);
    if (!detail.place.file.empty()) {
        // An error about a line read before: no line to show.
        d.location = detail.place;
        d.source_line.clear();
    }
    d.notes = detail.notes;
    for (DiagnosticNote& n : d.notes)
        if (n.location.file.empty()) n.location = d.location;  // at the error
    add_hints(d, line, parts, named.name.empty() ? context.subject : named.name);
    // An error in an expansion or an include: a note at each call and
    // include that led there.
    // The same level many times over (a file that includes itself) is one
    // note with its count.
    int repeats = 0;
    for (int i = top; i > 0; --i) {
        DiagnosticNote note;
        note.location = level_place(i - 1);
        note.location.column = entry_columns_[i];
        const SourceFrame& f = reader_.frame(i);
        note.message = f.is_macro ? "in expansion of macro '" + f.name + "' called here" : "included from here";
        const bool again = !d.notes.empty() && d.notes.back().message.rfind(note.message, 0) == 0 &&
                           d.notes.back().location.file == note.location.file &&
                           d.notes.back().location.line == note.location.line &&
                           d.notes.back().location.column == note.location.column;
        if (again) {
            d.notes.back().message = note.message + ", " + std::to_string(++repeats + 1) + " times";
            continue;
        }
        repeats = 0;
        d.notes.push_back(std::move(note));
    }
}

std::string Assembler::first_undefined_name(const std::string& line, TextRange within) {
    for (const TextRange& r : names_in(line, within)) {
        const std::string name = line.substr(size_t(r.begin), size_t(r.end - r.begin));
        const Symbol* sym = symbols_.find(name.c_str());
        if (!sym || sym->type == SymUnresolved) return name;
    }
    return std::string();
}

Diagnostic Assembler::statement_diagnostic(int code, const ErrorDetail& detail) {
    Diagnostic d;
    d.code = code;
    ClassicText& c = d.classic;
    c.message = error_message(code);
    if (reader_.empty()) {
        c.form = ClassicForm::NoSource;
        d.message = compose_message(code, detail, MessageContext{});
        d.notes = detail.notes;
        return d;
    }
    locate(d, detail);
    const SourceFrame& top = reader_.top();
    const SourceFrame& file = reader_.innermost_file();
    c.form = ClassicForm::Statement;
    c.echo_line = reader_.line_number(top);
    c.echo_text = reader_.line();
    c.file = file.name;
    c.file_line = reader_.line_number(file);
    if (top.is_macro) c.macro = top.name;
    return d;
}

int Assembler::error(int code, const ErrorDetail& detail) {
    Diagnostic d = statement_diagnostic(code, detail);
    if (code == ErrPhase && st.pass == 1 && tracking_) {
        // A label or value that moved with a statement reported already.
        ErrorDetail named = detail;
        if (named.name.empty()) named.name = stmt.label;
        d.folded = fold_phase_error(named, d.location);
    }
    lexer_.discard_line();
    diagnose(d);
    return kReported;
}

void Assembler::report_fatal(int code, const ErrorDetail& detail) {
    Diagnostic d = statement_diagnostic(code, detail);
    d.fatal = true;
    lexer_.discard_line();
    diagnose(d);
}

void Assembler::report_read_failure(const char* name, int error) {
    Diagnostic d;
    d.fatal = true;
    d.counted = false;
    d.location.file = name;
    d.message = std::string("Can't read file: ") + std::strerror(error);
    d.classic.form = ClassicForm::Text;
    d.classic.text = std::string("Can't read file ") + name + ": " + std::strerror(error) + ".\n";
    diagnose(d);
}

void Assembler::undefined_name(const Symbol& symbol) {
    // The value holds the main-file line of the first use; it is kept wide
    // so that sources past 32,767 lines report it right.
    Diagnostic d;
    d.code = ErrUndefinedLabel;
    ClassicText& c = d.classic;
    c.form = ClassicForm::UndefinedLabel;
    c.message = error_message(ErrUndefinedLabel);
    c.file = opt.source_name;
    c.file_line = symbol.value;
    c.text = symbol.name;
    // The gnu form places it at its first use (the default form names the
    // main file's line, as it always has).
    if (const auto use = first_uses_.find(&symbol); use != first_uses_.end()) {
        d.location = use->second.location;
        d.source_line = use->second.source_line;
        d.source_offset = use->second.source_offset;
        d.notes = use->second.notes;
    } else {
        d.location.file = main_open_name_;
        d.location.line = symbol.value;
    }
    d.message = std::string(c.message) + " '" + symbol.name + "'";
    diagnose(d);
}

int Assembler::reject_statement(uint16_t argument) { return error(argument, at(Where::Mnemonic)); }

bool Assembler::console_gnu_errors() const { return opt.gnu_errors && !listing_.is_stdout(); }

void Assembler::diagnose(const Diagnostic& d) {
    // A report held back comes before the end of the run.
    if (d.fatal) flush_phase_report();
    if (d.counted) st.error_count += 1;
    classic_.show_on_console(!console_gnu_errors());
    classic_.diagnose(d);
    if (opt.gnu_errors) gnu_.diagnose(d);
    for (DiagnosticSink* sink : tool_sinks_) sink->diagnose(d);
    if (d.counted && !d.fatal && opt.max_errors != 0 && st.error_count >= opt.max_errors) stop_at_error_limit();
}

void Assembler::stop_at_error_limit() {
    flush_phase_report();
    Diagnostic d;
    d.counted = false;
    d.fatal = true;
    d.classic.form = ClassicForm::NoSource;
    d.classic.message = "Too many errors";
    d.message = "Too many errors";
    diagnose(d);
    fail_pass();
}

}  // namespace qz05
