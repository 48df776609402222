// Diagnostics: the table of the 29 numbered errors and the two-line
// diagnostic that echoes the source line and names the file and line (and
// the macro, inside an expansion). Any module may call report_error; it
// counts the error, drops the rest of the line and prints. Only "No memory"
// ends the run. With --error-format=gnu the console shows each diagnostic
// as one "file:line: error: message" line instead; the listing (also a
// listing on standard output) keeps the default form.
#include <cstdio>
#include <cstring>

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

void Assembler::report_error(int code) {
    st.error_count += 1;
    lexer_.discard_line();
    print_diagnostic(error_message(code));
    if (code == ErrNoMemory) throw AsmExit{4};
}

void Assembler::read_failed(const char* name, int error) {
    std::fprintf(out, "Can't read file %s: %s.\n", name, std::strerror(error));
    if (listing_.is_file()) {
        std::fprintf(listing_.stream(), "Can't read file %s: %s.\n", name, std::strerror(error));
        listing_.advance();
    }
    throw AsmExit{2};
}

int Assembler::reject_statement(uint16_t argument) { return argument; }

bool Assembler::console_gnu_errors() const { return opt.gnu_errors && !listing_.is_stdout(); }

void Assembler::print_diagnostic(const char* message) {
    const bool to_listing = listing_.is_file();
    const bool gnu = console_gnu_errors();
    if (reader_.empty()) {
        if (gnu) std::fprintf(out, "qz05: error: %s\n", message);
        else std::fprintf(out, "QZ%02d : %s.\n", 5, message);
        if (to_listing) {
            std::fprintf(listing_.stream(), "QZ%02d : %s.\n", 5, message);
            listing_.advance();
        }
        return;
    }
    const SourceFrame& top = reader_.top();
    const SourceFrame& file = reader_.innermost_file();
    if (gnu) {
        if (top.is_macro)
            std::fprintf(out, "%s:%u: error: %s (in macro %s)\n", file.name.c_str(),
                         unsigned(reader_.line_number(file)), message, top.name.c_str());
        else std::fprintf(out, "%s:%u: error: %s\n", file.name.c_str(), unsigned(reader_.line_number(file)), message);
    }
    // The default form: on the console, and in a listing file, where each
    // line is counted; there the second line asks for the stream again, as
    // the page header that the first may have started waits in the block of
    // lines.
    auto two_lines = [&](FILE* f, bool counted) {
        std::fprintf(f, "%u:%s", unsigned(reader_.line_number(top)), reader_.line());
        if (counted) {
            listing_.advance();
            f = listing_.stream();
        }
        if (top.is_macro)
            std::fprintf(f, "\"%s\",%u (%s) : %s.\n", file.name.c_str(), unsigned(reader_.line_number(file)),
                         top.name.c_str(), message);
        else std::fprintf(f, "\"%s\",%u : %s.\n", file.name.c_str(), unsigned(reader_.line_number(file)), message);
        if (counted) listing_.advance();
    };
    if (!gnu) two_lines(out, false);
    if (to_listing) two_lines(listing_.stream(), true);
}

}  // namespace qz05
