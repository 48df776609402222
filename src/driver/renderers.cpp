// The renderers of the diagnostic records (see renderers.h).
#include "driver/renderers.h"

namespace qz05 {

void ClassicRenderer::statement_lines(const Diagnostic& d, FILE* f, bool counted) {
    // In a listing file each line is counted; there the second line asks
    // for the stream again, as the page header that the first may have
    // started waits in the block of lines.
    const ClassicText& c = d.classic;
    std::fprintf(f, "%u:%s", unsigned(c.echo_line), c.echo_text.c_str());
    if (counted) {
        listing_.advance();
        f = listing_.stream();
    }
    if (!c.macro.empty())
        std::fprintf(f, "\"%s\",%u (%s) : %s.\n", c.file.c_str(), unsigned(c.file_line), c.macro.c_str(),
                     c.message.c_str());
    else std::fprintf(f, "\"%s\",%u : %s.\n", c.file.c_str(), unsigned(c.file_line), c.message.c_str());
    if (counted) listing_.advance();
}

void ClassicRenderer::diagnose(const Diagnostic& d) {
    const ClassicText& c = d.classic;
    const bool to_listing = listing_.is_file();
    switch (c.form) {
    case ClassicForm::None: return;
    case ClassicForm::NoSource:
        if (on_console_) std::fprintf(console_, "QZ%02d : %s.\n", 5, c.message.c_str());
        if (to_listing) {
            std::fprintf(listing_.stream(), "QZ%02d : %s.\n", 5, c.message.c_str());
            listing_.advance();
        }
        return;
    case ClassicForm::Statement:
        if (on_console_) statement_lines(d, console_, false);
        if (to_listing) statement_lines(d, listing_.stream(), true);
        return;
    case ClassicForm::UndefinedLabel:
        if (on_console_)
            std::fprintf(console_, "File %s, Line %d : Undefined label %s\n", c.file.c_str(), int(c.file_line),
                         c.text.c_str());
        // A listing on standard output has shown the line already; it
        // counts the line all the same.
        if (to_listing)
            std::fprintf(listing_.stream(), "File %s, Line %d : Undefined label %s\n", c.file.c_str(), int(c.file_line),
                         c.text.c_str());
        listing_.advance();
        return;
    case ClassicForm::Text:
        if (on_console_) std::fputs(c.text.c_str(), console_);
        if (to_listing) {
            std::fputs(c.text.c_str(), listing_.stream());
            listing_.advance();
        }
        return;
    }
}

void OneLineRenderer::diagnose(const Diagnostic& d) {
    const ClassicText& c = d.classic;
    switch (c.form) {
    case ClassicForm::None: return;
    case ClassicForm::NoSource: std::fprintf(stream_, "qz05: error: %s\n", c.message.c_str()); return;
    case ClassicForm::Statement:
        if (!c.macro.empty())
            std::fprintf(stream_, "%s:%u: error: %s (in macro %s)\n", c.file.c_str(), unsigned(c.file_line),
                         c.message.c_str(), c.macro.c_str());
        else std::fprintf(stream_, "%s:%u: error: %s\n", c.file.c_str(), unsigned(c.file_line), c.message.c_str());
        return;
    case ClassicForm::UndefinedLabel:
        std::fprintf(stream_, "%s:%d: error: Undefined label %s\n", c.file.c_str(), int(c.file_line), c.text.c_str());
        return;
    case ClassicForm::Text: std::fputs(c.text.c_str(), stream_); return;
    }
}

}  // namespace qz05
