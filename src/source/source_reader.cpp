// The source reader: the input stack, the disk buffers, the line buffer and
// the scan that delivers one line at a time.
#include "source/source_reader.h"

#include <cstring>
#include <new>


#include "core/error_code.h"
#include "core/text.h"

namespace qz05 {

static_assert(kMaxFrames == 20, "the message names the limit");

namespace {

// Field `index` (from 1) of an argument string separated by 0x1F.
void argument_field(const std::string& args, int index, const char*& begin, const char*& end) {
    const char* p = args.data();
    const char* stop = p + args.size();
    for (int i = 1; i < index; ++i) {
        const char* sep = static_cast<const char*>(std::memchr(p, kArgSeparator, size_t(stop - p)));
        if (!sep) {
            begin = end = stop;
            return;
        }
        p = sep + 1;
    }
    const char* sep = static_cast<const char*>(std::memchr(p, kArgSeparator, size_t(stop - p)));
    begin = p;
    end = sep ? sep : stop;
}

// Whether a line cut at the budget was cut inside a comment, as the lexer
// reads it: a ';' outside a string, or a '*' in the first column. Strings
// run from a quote to the same quote or the end of the piece.
bool cut_in_comment(const char* line, const char* end) {
    if (line < end && *line == '*') return true;
    char quote = 0;
    for (const char* p = line; p < end; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            return true;
        }
    }
    return false;
}

// Characters of a macro body that are copied as they stand: all but the
// line end, the NUL that ends the body, the escape character and the
// control characters that are dropped (a tab stays).
struct PlainTable {
    bool c[256];
    constexpr PlainTable() : c{} {
        for (int i = 0; i < 256; ++i) c[i] = (i >= 0x20 || i == '\t') && i != '\\';
    }
};
constexpr PlainTable kPlainInBody;

int argument_count(const std::string& args) {
    if (args.empty()) return 0;
    int n = 1;
    for (char c : args)
        if (c == kArgSeparator) ++n;
    if (args.back() == kArgSeparator) --n;  // an empty last field does not count
    return n;
}

// Whether a character of a source line is dropped: a control character
// other than tab.
inline bool dropped(char c) { return uint8_t(c) < 0x20 && c != '\t'; }

// The budget that "\?" needs: with less, the serial goes to the next line
// whole.
constexpr int kSerialBudget = 5;

// The line being collected in the line buffer: where its next character
// goes, and how many more it takes before the one that fills it.
struct LineOut {
    char* end;
    int budget = kLineBudget;

    explicit LineOut(char* start) : end(start) {}
    // Copies one character; true when it filled the line.
    bool put(char c) {
        *end++ = c;
        if (budget == 0) return true;
        --budget;
        return false;
    }
    // Copies `n` characters from `run` on, as many as fit, and moves `run`
    // past those copied; true when they filled the line.
    bool put_run(const char*& run, size_t n) {
        if (n <= size_t(budget)) {
            std::memcpy(end, run, n);
            end += n;
            run += n;
            budget -= int(n);
            return false;
        }
        // The line is full after budget + 1 of them.
        const size_t fits = size_t(budget) + 1;
        std::memcpy(end, run, fits);
        end += fits;
        run += fits;
        return true;
    }
};

// Whether a backslash followed by `c` is an escape of a macro body: an
// argument ("\1".."\9"), the argument count ("\0") or the serial ("\?").
inline bool is_escape(char c) { return (c >= '0' && c <= '9') || c == '?'; }

// Copies the argument that the escape at `escape` names, from the part of
// it already delivered on. Null when it was copied whole. An argument that
// runs past the line's end is cut there: the line is full, and the frame
// goes on at the position returned, the escape again for the rest of the
// argument or the text after it.
const char* copy_argument(LineOut& out, SourceFrame& f, const char* escape) {
    const char *b, *e;
    argument_field(f.args, escape[1] - '0', b, e);
    // Arguments are short: a character at a time.
    for (const char* s = b + f.escape_done; s < e;) {
        if (out.put(*s++)) {
            f.escape_done = s < e ? int(s - b) : 0;
            return s < e ? escape : escape + 2;
        }
    }
    f.escape_done = 0;
    return nullptr;
}

// Expands the escape at `escape` into the line. Null when the line goes on
// after it; else the line is full (or the serial does not fit) and the
// frame goes on at the position returned.
const char* expand_escape(LineOut& out, SourceFrame& f, const char* escape) {
    switch (escape[1]) {
    case '0': return out.put(char('0' + argument_count(f.args))) ? escape + 2 : nullptr;
    case '?': {
        if (out.budget < kSerialBudget) return escape;
        // The serial in at least 4 digits, as "%04u" writes it.
        char digits[10];
        const int n = format_decimal(digits, uint16_t(f.serial), 4);
        for (int i = 0; i < n; ++i) out.put(digits[i]);
        return nullptr;
    }
    default: return copy_argument(out, f, escape);
    }
}

}  // namespace

SourceReader::SourceReader(const AsmOptions& options, AsmState& state, Conditionals& conditionals, HostFiles& files,
                           Reporter& reporter, SourceEvents& events, FILE* progress, uint64_t line_limit)
    : opt_(options), st_(state), conditionals_(conditionals), files_(files), reporter_(reporter), events_(events),
      progress_(progress), line_limit_(line_limit) {}

SourceReader::~SourceReader() { close_all(); }

void SourceReader::close_all() {
    for (int i = depth_; i >= 0; --i) {
        SourceFrame& f = frames_[i];
        if (!f.is_macro && f.handle >= 0) files_.close_raw(f.handle);
        f.handle = -1;
    }
    if (depth_ >= 0) depth_ = -1;
    note_top();
}

int SourceReader::open_file(const char* name, const char* open_name, int handle) {
    if (depth_ >= kMaxFrames - 1) {
        if (handle >= 0) files_.close_raw(handle);
        stop_at_nesting_limit();
        return 1;
    }
    std::unique_ptr<char[]>& buffer = disk_buffers_[depth_ + 1];
    if (!buffer) {
        // The sentinel and a word of padding after it, so the line scan
        // can read whole words.
        buffer.reset(new (std::nothrow) char[kChunkSize + 1 + kWordPadding]());
        if (!buffer) {
            if (handle >= 0) files_.close_raw(handle);
            report_no_memory(reporter_);
        }
    }
    const bool main_source = depth_ < 0;
    if (!open_name) open_name = name;
    if (handle < 0) handle = files_.open_raw(open_name);
    if (handle < 0) {
        reporter_.error(ErrFileNotFound, about(Where::Line, open_name));
        return 1;
    }
    // An include that changed since pass 1 ends the run on its include line.
    const bool changed = !same_as_in_pass1(open_name, handle);
    if (changed && !main_source) {
        files_.close_raw(handle);
        reporter_.fatal(ErrPhase, 3, about(Where::Operand, open_name));
    }
    if (opt_.verbose && !opt_.quiet) std::fprintf(progress_, "\rReading from file \"%s\"\n", name);

    SourceFrame& f = frames_[++depth_];
    cut_lines_[depth_] = CutLine{};
    f.name = name;
    open_names_[depth_] = open_name;
    f.handle = handle;
    f.chunk_offset = 0;
    f.line = 0;
    f.file_number = file_serial_++;
    f.is_macro = false;
    f.read_pos = buffer.get();
    f.args.clear();
    f.last_line_done = false;
    f.in_comment_tail = false;
    note_top();
    events_.source_opened(name, open_name);

    read_chunk(f, buffer.get());
    if (changed) {
        // A main source that changed since pass 1 ends the run on its
        // first line.
        read_line();
        reporter_.fatal(ErrPhase, 3, about(Where::Line, open_name));
    }
    return 0;
}

size_t SourceReader::read_chunk(SourceFrame& f, char* buffer) {
    const long n = files_.read_raw(f.handle, buffer, kChunkSize);
    if (n < 0) reporter_.read_failed(open_names_[&f - frames_].c_str(), int(-n));
    buffer[n] = kEndOfFile;
    return size_t(n);
}

bool SourceReader::same_as_in_pass1(const char* name, int handle) {
    const FileKey now = files_.key_of(handle);
    if (st_.pass == 0) {
        stamps_.emplace(name, now);
        return true;
    }
    auto it = stamps_.find(name);
    return it == stamps_.end() || it->second.same_stamp(now);
}

const SourceFrame& SourceReader::innermost_file() const {
    int i = depth_;
    while (i > 0 && frames_[i].is_macro) --i;
    return frames_[i];
}

int32_t SourceReader::current_line_below() const { return depth_ < 0 ? 0 : line_number(innermost_file()); }

int32_t SourceReader::current_file_number_below() const { return depth_ < 0 ? 0 : innermost_file().file_number; }

int SourceReader::push_macro(const std::string& name, const char* body, const std::string& args, int32_t serial) {
    int index = (depth_ < 0 ? -1 : depth_) + 1;
    if (index >= kMaxFrames) {
        stop_at_nesting_limit();
        return 1;
    }
    SourceFrame& frame = frames_[index];
    frame = SourceFrame{};
    cut_lines_[index] = CutLine{};
    frame.name = name;
    frame.read_pos = body ? body : "";
    frame.args = args;
    frame.serial = serial;
    frame.handle = -1;
    frame.line = 0;
    frame.file_number = -1;
    frame.is_macro = true;
    frame.saved_cond = conditionals_.mark();
    depth_ = int16_t(index);
    note_top();
    return 0;
}

int SourceReader::end_macro() {
    if (!top_is_macro()) return ErrOutsideMacro;
    pop_macro_frame();
    return 0;
}

void SourceReader::stop_at_nesting_limit() {
    // Reported while the frames still say where.
    reporter_.error(ErrNestingLimit,
                    because(Where::Mnemonic, "at most 20 files and macro expansions are open at once"));
    close_all();
    for (SourceFrame& f : frames_) f = SourceFrame{};
    for (CutLine& c : cut_lines_) c = CutLine{};
    file_serial_ = 0;
    cut_short_ = true;
}

void SourceReader::pop_macro_frame() {
    SourceFrame& frame = frames_[depth_];
    // Levels opened inside the expansion close with it, counted ones too.
    conditionals_.close_to(frame.saved_cond);
    frame = SourceFrame{};
    --depth_;
    note_top();
}

int SourceReader::skip_empty_lines() {
    // Called only while no listing would show the line and no line bound
    // counts it.
    SourceFrame& f = frames_[depth_];
    for (;;) {
        // The lines that follow are looked at where they are; only the
        // one delivered is copied. A blank line ends where its blanks do;
        // a comment is scanned on from its first character.
        const char* p = f.read_pos;
        const char* q = p;
        if (*q == ' ' || *q == '\t') q = reader_detail::skip_blanks(q);
        const char* nl;
        size_t length;  // of the text from q
        if (*q == '\n') {
            nl = q;
            length = 0;
        } else if (*q == ';' || (*q == '*' && q == p)) {
            nl = reader_detail::scan_clean_line<false>(q, nullptr, length);
        } else if (*q == '\r' && q[1] == '\n') {
            nl = q + 1;
            length = 0;
        } else {
            nl = reader_detail::copy_clean_line(p, line_buffer_, length);
            if (!nl) return read_line_slow();
            take_clean_line(f, nl, length);
            return line_delivered();
        }
        // Past the budget (or not clean) the line takes the slow path.
        if (!nl || size_t(q - p) + length > size_t(kLineBudget)) return read_line_slow();
        count_file_line(f, nl);
    }
}

int SourceReader::list_empty_lines() {
    // Called only while the listing shows lines and no line bound counts
    // them. Every line is copied, as the listing shows it.
    SourceFrame& f = frames_[depth_];
    for (;;) {
        line_pending_ = true;
        events_.empty_statement_read();
        size_t length;
        const char* nl = reader_detail::copy_clean_line(f.read_pos, line_buffer_, length);
        if (!nl) return read_line_slow();
        take_clean_line(f, nl, length);
        if (!reader_detail::is_empty_statement(line_buffer_)) return line_delivered();
    }
}

int SourceReader::read_line_slow() {
    if (depth_ < 0) return 1;
    SourceFrame& f = frames_[depth_];
    return f.is_macro ? read_macro_line(f) : read_file_line(f, disk_buffers_[depth_].get());
}

int SourceReader::read_macro_line(SourceFrame& f) {
    const char* p = f.read_pos;
    if (f.in_comment_tail) {
        // As in a file: the rest of the body line is comment.
        f.in_comment_tail = false;
        f.escape_done = 0;
        while (*p != '\n' && *p != 0) ++p;
    }
    LineOut out(line_buffer_);
    for (;;) {
        // A run of characters that are copied as they stand (not a line
        // end, an escape or a dropped control character).
        if (kPlainInBody.c[uint8_t(*p)]) {
            const char* run = p;
            while (kPlainInBody.c[uint8_t(*p)]) ++p;
            if (out.put_run(run, size_t(p - run))) return deliver_cut_line(f, run, out.end);
            continue;
        }
        const char c = *p;
        if (c == 0) return end_of_body(out.end);
        if (c == '\n') {
            // The lines of a body show no progress.
            f.read_pos = p + 1;
            f.line += 1;
            terminate_line(out.end);
            return line_delivered();
        }
        if (c == '\\' && is_escape(p[1])) {
            if (const char* resume = expand_escape(out, f, p)) return deliver_cut_line(f, resume, out.end);
            p += 2;
            continue;
        }
        // Any other character by the character rule; a backslash before
        // anything else is text.
        ++p;
        if (dropped(c)) continue;
        if (out.put(c)) return deliver_cut_line(f, p, out.end);
    }
}

int SourceReader::read_file_line(SourceFrame& f, char* buffer) {
    if (f.in_comment_tail) {
        // The rest of a line cut inside a comment belongs to the comment.
        f.in_comment_tail = false;
        f.read_pos = skip_comment_tail(f, buffer);
        // The line end is delivered as an empty line (read_line has tried
        // the block copy for every other line of a file).
        size_t length;
        if (const char* nl = reader_detail::copy_clean_line(f.read_pos, line_buffer_, length)) {
            take_clean_line(f, nl, length);
            return line_delivered();
        }
    }
    const char* p = f.read_pos;
    LineOut out(line_buffer_);
    for (;;) {
        const char c = *p;
        if (c == kEndOfFile) {
            // Only the sentinel after a full chunk may have more after it.
            if (p == buffer + kChunkSize && next_chunk(f, buffer)) {
                p = buffer;
                continue;
            }
            return end_of_file(f, p, out.end);
        }
        if (c == '\n') {
            terminate_line(out.end);
            count_file_line(f, p);
            return line_delivered();
        }
        ++p;
        if (dropped(c)) continue;
        if (out.put(c)) return deliver_cut_line(f, p, out.end);
    }
}

int SourceReader::deliver_cut_line(SourceFrame& f, const char* resume, char* end) {
    // The piece carries the number of its physical line, whose line end
    // is still to come.
    CutLine& c = cut_lines_[&f - frames_];
    if (c.line != f.line + 1) {
        c.line = f.line + 1;
        c.start = 0;
    } else {
        c.start = c.next;
    }
    c.next = c.start + int32_t(end - line_buffer_);
    f.read_pos = resume;
    f.in_comment_tail = cut_in_comment(line_buffer_, end);
    terminate_line(end);
    return f.is_macro ? line_delivered() : progress_and_deliver();
}

int SourceReader::end_of_body(char* end) {
    terminate_line(end);
    pop_macro_frame();
    return progress_and_deliver();
}

int SourceReader::end_of_file(SourceFrame& f, const char* p, char* end) {
    f.read_pos = p;
    terminate_line(end);
    if (depth_ == 0 && end != line_buffer_ && !f.last_line_done) {
        // The main source's last line keeps its own line number even
        // without a line end.
        f.last_line_done = true;
        f.line += 1;
        st_.lines_read += 1;
        return progress_and_deliver();
    }
    pop_file_frame();
    if (depth_ < 0) {
        file_serial_ = 0;
        if (st_.listing_level > 0) line_pending_ = true;
        return -1;
    }
    // The frame below goes on in its own buffer, as it stood.
    return progress_and_deliver();
}

void SourceReader::pop_file_frame() {
    SourceFrame& f = frames_[depth_];
    files_.close_raw(f.handle);
    f.handle = -1;
    f.name.clear();
    --depth_;
    note_top();
}

const char* SourceReader::skip_comment_tail(SourceFrame& f, char* buffer) {
    const char* p = f.read_pos;
    for (;;) {
        while (*p != '\n' && *p != kEndOfFile) ++p;
        if (*p == '\n' || p != buffer + kChunkSize || !next_chunk(f, buffer)) return p;
        p = buffer;
    }
}

bool SourceReader::next_chunk(SourceFrame& f, char* buffer) {
    if (read_chunk(f, buffer) == 0) return false;
    f.chunk_offset += kChunkSize;
    return true;
}

}  // namespace qz05
