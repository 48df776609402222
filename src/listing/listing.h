// The listing: the output stream (a file, or standard output with -l-),
// the page counters and the title, the page headers, and the listed form
// of each source line. Everything written to the listing (source lines,
// diagnostics, summaries, the symbol table, the memory map) counts its
// lines through advance(), so that pagination covers it all. The driver
// owns it and writes its summaries and diagnostics through it; the
// structures list their member lines, the object writer its binary
// summary, the symbol report and the memory map their pages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/memory_image.h"
#include "core/records.h"
#include "source/source_reader.h"

namespace qz05 {

class Listing {
public:
    // Lists what the reader delivered, with the statement's address, bytes
    // (from the image) and cycles; `banner` heads every page.
    Listing(const AsmOptions& options, const AsmState& state, const Statement& statement, SourceReader& reader,
            const MemoryImage& image);

    // The stream: a file the driver opened, or standard output.
    void open(FILE* stream, bool is_stdout) {
        stream_ = stream;
        is_stdout_ = is_stdout;
    }
    // Takes the stream back (to close it), the listed lines written; the
    // listing has none afterwards.
    FILE* release() {
        if (stream_) flush_lines();
        FILE* f = stream_;
        stream_ = nullptr;
        return f;
    }
    // The stream, for writing to it directly: the listed lines waiting in
    // the block are written first, so that everything stays in order.
    FILE* stream() {
        if (stream_) flush_lines();
        return stream_;
    }
    // Whether the listing is a file of its own (not standard output):
    // summaries and diagnostics are then written to it as well.
    bool is_file() const { return stream_ && !is_stdout_; }
    bool is_stdout() const { return is_stdout_; }

    // The text that heads every page, before the page number.
    void set_banner(const char* banner, const char* notice) {
        banner_ = banner;
        notice_ = notice;
        header_parts_ready_ = false;
    }
    void set_title(std::string title) {
        title_ = std::move(title);
        header_parts_ready_ = false;
    }
    const std::string& title() const { return title_; }

    // Counts one line of the listing and starts a new page when due (the
    // first call prints the first header).
    void advance() {
        used_ = true;
        if (page_line_ != -1) {
            if (opt_.page_length == 0) return;
            const int n = page_line_;
            page_line_ = int16_t(n + 1);
            if (n < opt_.page_length - 4) return;
        }
        start_page();
    }
    // A line of dashes around the text, as wide as the listing.
    void title_line(const char* text);
    // The pending source line, if any, as the statement left it.
    void list_line();
    // The same for a statement that is as a reset leaves it (no label,
    // no byte, no cycle): a blank or comment line.
    void list_empty_statement();
    // Writes listed text through the block of lines (standard output:
    // at once, in order with the console); the caller counts its lines.
    void write(const char* text, size_t length);
    // A line of a structure definition: its offset, or none.
    void list_struct_line(bool with_offset, int16_t offset);
    // The next line starts a new page.
    void break_page() { page_line_ = -1; }
    // The page directive: a new page unless `lines` more fit on this one.
    void keep_lines_together(int lines);
    // Whether a line was counted since clear_used().
    bool used() const { return used_; }
    void clear_used() { used_ = false; }

    // For tests: the page counters and the used flag.
    int16_t page_number() const { return page_number_; }
    int16_t page_line() const { return page_line_; }
    void set_page_number(int16_t number) { page_number_ = number; }
    void set_page_line(int16_t line) { page_line_ = line; }
    void set_used(bool used) { used_ = used; }

private:
    // Cuts the reader's line to the room the listing gives the text.
    void cut_line();
    bool take_pending_line();
    // Ends the line built at `line` (in `local` or the block) with the
    // marker and the text, after the fields that end at `p`.
    void end_line(char* line, const char* local, char* p);
    void flush_lines();
    // A new page: its header, after a form feed but on the first.
    void start_page();
    // A title line ("text" between dash runs, or dashes alone) and its
    // line end.
    void append_title_line(std::string& out, const char* text) const;
    // Where a line of at most `room` bytes is built: the free end of the
    // block of lines, or `local` when lines are written one by one.
    char* line_room(char* local, size_t room) {
        if (!stream_ || is_stdout_) return local;
        if (!lines_) lines_.reset(new char[kLinesBuffer]);
        if (lines_used_ + room > kLinesBuffer) flush_lines();
        return lines_.get() + lines_used_;
    }
    static constexpr size_t kLinesBuffer = 65536;

    const AsmOptions& opt_;
    const AsmState& st_;
    const Statement& stmt_;
    SourceReader& reader_;
    const MemoryImage& image_;
    FILE* stream_ = nullptr;
    bool is_stdout_ = false;
    const char* banner_ = "";
    const char* notice_ = "";
    std::string title_;
    std::string header_;  // the page header being formatted
    // The header before the page number and after it, as the banner and
    // the title make them; formatted again after either changes.
    std::string header_head_;
    std::string header_tail_;
    bool header_parts_ready_ = false;
    int16_t page_number_ = 0;
    int16_t page_line_ = -1;  // -1: the next line starts a page
    bool used_ = false;
    std::unique_ptr<char[]> lines_;
    size_t lines_used_ = 0;
};

}  // namespace qz05
