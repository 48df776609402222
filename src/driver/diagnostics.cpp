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

namespace {

const char* const kMessages[] = {
    "",
    "Syntax error",
    "Invalid format",
    "Expecting label or opcode",
    "Illegal character",
    "Stack overflow",
    "No label allowed",
    "Invalid mnemonic",
    "Label must be present",
    "Include file nesting limit reached",
    "No memory",
    "File not found",
    "Division by zero",
    "Operator not allowed",
    "Value not within allowed range",
    "Undefined label",
    "Label unreachable by short branch",
    "Redefinition of label",
    "Phase error between passes",
    "Invalid origin statement",
    "Else or endif without if",
    "Opcode may not be used as label",
    "Only data statements can be used in the bss segment",
    "If without endif",
    "Overwriting previously used memory location",
    "Location counter outside memory space",
    "Error in macro definition",
    "Endm, exitm or local used outside macro",
    "Invalid line in S-records or intel-hex include file",
    "Label must be reachable via zero page",
};

constexpr int kErrorCount = int(sizeof kMessages / sizeof kMessages[0]) - 1;

}  // namespace

const char* Assembler::error_message(int code) {
    if (code < 1 || code > kErrorCount) return "Internal error";
    return kMessages[code];
}

Diagnostic Assembler::statement_diagnostic(int code, const ErrorDetail&) {
    Diagnostic d;
    d.code = code;
    ClassicText& c = d.classic;
    c.message = error_message(code);
    if (reader_.empty()) {
        c.form = ClassicForm::NoSource;
        return d;
    }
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
    diagnose(d);
}

int Assembler::reject_statement(uint16_t argument) { return error(argument, at(Where::Mnemonic)); }

bool Assembler::console_gnu_errors() const { return opt.gnu_errors && !listing_.is_stdout(); }

void Assembler::diagnose(const Diagnostic& d) {
    if (d.counted) st.error_count += 1;
    const bool gnu = console_gnu_errors();
    classic_.show_on_console(!gnu);
    classic_.diagnose(d);
    if (gnu) one_line_.diagnose(d);
    for (DiagnosticSink* sink : tool_sinks_) sink->diagnose(d);
}

}  // namespace qz05
