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

namespace {

constexpr int kTabStop = 8;
// The width of the line numbers' gutter (a wider number widens it).
constexpr int kGutter = 5;

}  // namespace

std::string expand_tabs(const std::string& line) {
    std::string shown;
    for (char c : line) {
        if (c != '\t') {
            shown += c;
            continue;
        }
        do shown += ' ';
        while (shown.size() % kTabStop != 0);
    }
    return shown;
}

std::string caret_line(const std::string& line, int32_t offset, int32_t begin, int32_t end) {
    // The byte indexes in the line, and the columns of the line as shown.
    int64_t first = int64_t(begin) - 1 - offset;
    if (first < 0) first = 0;
    const int64_t last = end > begin ? int64_t(end) - 1 - offset : first + 1;
    std::string caret;
    size_t shown = 0;
    for (int64_t i = 0; i < last; ++i) {
        const size_t width = size_t(i) < line.size() && line[size_t(i)] == '\t' ? kTabStop - shown % kTabStop
                                                                                : size_t(1);
        const char mark = i < first ? ' ' : (i == first ? '^' : '~');
        caret.append(width, mark);
        shown += width;
    }
    return caret;
}

void GnuRenderer::place(const SourceLocation& l) {
    if (l.file.empty()) {
        std::fputs("qz05: ", stream_);
        return;
    }
    std::fprintf(stream_, "%s:", l.file.c_str());
    if (l.line > 0) std::fprintf(stream_, "%d:", int(l.line));
    if (l.line > 0 && l.column > 0) std::fprintf(stream_, "%d:", int(l.column));
    std::fputc(' ', stream_);
}

void GnuRenderer::source_lines(const Diagnostic& d) {
    const SourceLocation& l = d.location;
    std::fprintf(stream_, "%*d | %s\n", kGutter, int(l.line), expand_tabs(d.source_line).c_str());
    char number[16];
    const int width = std::snprintf(number, sizeof number, "%*d", kGutter, int(l.line));
    std::fprintf(stream_, "%*s | %s\n", width, "",
                 caret_line(d.source_line, d.source_offset, l.column, l.end_column).c_str());
}

void GnuRenderer::diagnose(const Diagnostic& d) {
    if (d.folded || d.message.empty()) return;
    place(d.location);
    std::fprintf(stream_, "error: %s\n", d.message.c_str());
    if (!d.location.file.empty() && d.location.line > 0 && d.location.column > 0) source_lines(d);
    for (const DiagnosticNote& n : d.notes) {
        place(n.location);
        std::fprintf(stream_, "note: %s\n", n.message.c_str());
    }
}

}  // namespace qz05
