// The diagnostic record: one error in the source (or one that ends the run),
// with its ErrorCode, its place (the file as opened, the physical line, the
// byte columns of what it is about), its message with the specifics and its
// notes, each with a place of its own. The driver builds it where an error
// is found and hands it to its sink, which counts it and gives it to every
// renderer installed: the two-line form of the console and the listing, the
// one-line form with the source line and a caret on standard error, or a
// tool's own (a language server publishing diagnostics). A record also
// carries what the two-line form shows, as that form stood: the echo of the
// line as read, the file and line the message names, the macro on top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz05 {

// A place in the source: the file as it was opened (empty: no file), the
// physical line from 1 (0: none), and the 1-based byte columns of a range,
// the end one past its last byte (0: no column; an end of 0 marks a point).
struct SourceLocation {
    std::string file;
    int32_t line = 0;
    int32_t column = 0;
    int32_t end_column = 0;
};

struct DiagnosticNote {
    SourceLocation location;
    std::string message;
};

// How the two-line form shows a record.
enum class ClassicForm : uint8_t {
    None,            // not at all (a record of the one-line form only)
    Statement,       // the echo line, then "FILE",LINE (MACRO) : MESSAGE.
    NoSource,        // QZ05 : MESSAGE.   (no source open)
    UndefinedLabel,  // File FILE, Line LINE : Undefined label NAME
    Text,            // a line of its own
};

struct ClassicText {
    ClassicForm form = ClassicForm::None;
    std::string message;    // the code's fixed message, without its full stop
    int32_t echo_line = 0;  // the line number of the frame on top
    std::string echo_text;  // the line as read, with its line end
    std::string file;       // the innermost file, as messages name it
    int32_t file_line = 0;  // its line (an undefined name's first use)
    std::string macro;      // the expansion on top, or empty
    std::string text;       // UndefinedLabel: the name; Text: the line
};

struct Diagnostic {
    int code = 0;         // the ErrorCode; 0 for one of the run's own
    bool fatal = false;   // the run ends after it
    bool counted = true;  // an error the pass summaries count
    bool folded = false;  // a note of another record counts it instead
    SourceLocation location;
    std::string message;        // the code's text and the specifics, no full stop
    std::string source_line;    // the line (or the piece of a cut line) the error is in, no line end
    int32_t source_offset = 0;  // the bytes of the line before that piece
    std::vector<DiagnosticNote> notes;
    ClassicText classic;
};

// What receives the records: each renderer, and the driver's sink that
// counts them and hands them on.
class DiagnosticSink {
public:
    virtual void diagnose(const Diagnostic& diagnostic) = 0;

protected:
    ~DiagnosticSink() = default;
};

}  // namespace qz05
