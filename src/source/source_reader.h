// The source reader: the stack of open source files and macro expansions,
// and the line-at-a-time delivery of their text. It owns the input frames,
// the disk buffers and the line buffer. Each level of the stack that holds
// a file reads it in 8192-byte chunks into a buffer of its own, with a
// sentinel after the bytes read, so a file goes on where it stood when an
// include or an expansion above it ends, without reading its chunk again.
// The scan drops control characters, cuts lines at 251 characters and
// counts line ends in one pass; macro bodies have their parameter, count
// and serial escapes expanded as their lines are delivered.
//
// The lexer and the macro definer read lines; the driver opens the main
// source and includes, pushes macro frames and asks for the positions that
// diagnostics and debug records name. What others must know comes back as
// return values, through SourceEvents (a file opened), through the flag
// line_pending() (a line delivered while listing is on, for the listing)
// and through the records (lines_read). The end of an expansion closes the
// conditional levels it left open, in the Conditionals it is handed.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/conditionals.h"
#include "core/error_code.h"
#include "core/host_file.h"
#include "core/records.h"
#include "core/reporter.h"
#include "core/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz05 {

constexpr int kMaxFrames = 20;
constexpr int kChunkSize = 8192;
constexpr int kLineBudget = 250;  // a line holds at most 251 characters
constexpr int kLineBufferSize = 256;
constexpr int kWordPadding = 16;  // bytes after the disk buffer's sentinel that a block read may touch
constexpr int kLinePadding = 32;  // bytes after the line buffer that a block read may touch
constexpr char kEndOfFile = 0x1A;
constexpr char kArgSeparator = 0x1F;
// The exit code of a run that reached its line bound (tests and the fuzzer
// set one; the program's is none).
constexpr int kLineLimitExit = 125;

namespace reader_detail {

#if !defined(__SSE2__)
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kOnes * 0x80;

// The high bit of each byte of `w` that is a control character other than
// tab (below 0x20, and not 0x09); exact for every byte, no carries across.
inline uint64_t control_bytes(uint64_t w) {
    const uint64_t low7 = w & ~kHighBits;
    const uint64_t below_space = ~((low7 + kOnes * (0x80 - 0x20)) | w) & kHighBits;
    const uint64_t x = w ^ (kOnes * '\t');
    const uint64_t tab = ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
    return below_space & ~tab;
}
#endif

// The line end of the line at p when its first control character (other
// than tab), at `at`, ends it: a "\n", or a "\r" just before one, which
// is dropped; `length` is then the length of the text. The byte after a
// "\r" is in the buffer: the sentinel at the latest.
inline const char* line_end_at(const char* p, size_t at, size_t& length) {
    if (at > size_t(kLineBudget)) return nullptr;
    length = at;
    if (p[at] == '\n') return p + at;
    if (p[at] == '\r' && p[at + 1] == '\n') return p + at + 1;
    return nullptr;
}

// Finds the line end of the line at p when its text fits the budget and
// holds no control character but tab, or a "\r" right before the line end
// (so no 0x1A either, which also keeps the sentinel out of it); null
// otherwise, for the character-by-character scan. `length` is the length
// of the text. With `Copy` the line is copied to `out` as it is scanned.
// Reads (and writes) whole blocks: the disk buffer is padded after its
// sentinel and the line buffer has room for the last block.
template <bool Copy>
inline const char* scan_clean_line(const char* p, char* out, size_t& length) {
#if defined(__SSE2__)
    // Sixteen bytes at a time; the line buffer holds the last block of a
    // line that fits the budget.
    static_assert(kLineBudget + 16 <= kLineBufferSize + kLinePadding, "room for the last block");
    const __m128i top_control = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    for (size_t i = 0; i <= size_t(kLineBudget); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, top_control), v);
        const unsigned bad = unsigned(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, tab), control)));
        if (bad != 0) return line_end_at(p, i + size_t(__builtin_ctz(bad)), length);
    }
    return nullptr;
#else
    for (size_t i = 0; i <= size_t(kLineBudget); i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (Copy) std::memcpy(out + i, &w, 8);
        if (const uint64_t bad = control_bytes(w)) return line_end_at(p, i + size_t(__builtin_ctzll(bad) >> 3), length);
    }
    return nullptr;
#endif
}

// The first character at or after p that is no blank (a blank or a tab);
// reads whole blocks, as the line scan does.
inline const char* skip_blanks(const char* p) {
#if defined(__SSE2__)
    for (;; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        const unsigned other = unsigned(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
        if (other != 0) return p + __builtin_ctz(other);
    }
#else
    while (*p == ' ' || *p == '\t') ++p;
    return p;
#endif
}

// Whether a line (in the line buffer or the disk buffer, both padded for
// block reads) is an empty statement: blanks, then its line end, a ';'
// comment, or a '*' comment in the first column.
inline bool is_empty_statement(const char* line) {
    const char* q = skip_blanks(line);
    return *q == '\n' || *q == ';' || (*q == '*' && q == line);
}

inline const char* copy_clean_line(const char* p, char* out, size_t& length) {
    return scan_clean_line<true>(p, out, length);
}

}  // namespace reader_detail

// One level of the input stack. The small fields are packed: the frames
// are indexed on every line read, and 8 bytes more cost a source full of
// macro calls about 0.7 % of its instructions.
struct SourceFrame {
    std::string name;  // path as messages name it, or the macro's name
    const char* read_pos = nullptr;
    std::string args;          // macro frames: arguments separated by 0x1F
    int32_t chunk_offset = 0;  // file offset of the chunk in the buffer
    int32_t serial = 0;        // macro frames: the expansion's serial, for "\?"
    int handle = -1;
    int32_t line = 0;               // wider than 16 bits for large sources
    int32_t file_number = 0;        // files in the order opened; -1 in a macro frame
    bool is_macro = false;          // a macro expansion, not a file
    bool last_line_done = false;    // an unterminated last line was delivered
    Conditionals::Mark saved_cond;  // macro: the conditional levels at the call
    bool in_comment_tail = false;   // the last line was cut inside a comment
    int escape_done = 0;            // macro: characters of a cut argument already delivered
};

class SourceReader {
public:
    // `progress` receives the "Reading line" and "Reading from file"
    // messages; past `line_limit` delivered lines (0: no bound) the run
    // ends with kLineLimitExit.
    SourceReader(const AsmOptions& options, AsmState& state, Conditionals& conditionals, HostFiles& files,
                 Reporter& reporter, SourceEvents& events, FILE* progress, uint64_t line_limit = 0);
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Opens a source file and pushes its frame: `name` is what messages
    // and the debug file name it, `open_name` what is opened (null: name),
    // `handle` the file when the caller has opened it already. 0, or 1
    // after the cause was reported (ErrorCode 9, 10 or 11). A file that
    // changed since pass 1 ends the run with a phase error.
    int open_file(const char* name, const char* open_name = nullptr, int handle = -1);
    // The next line into line(): 0 delivered; -1 the last file ended and
    // the stack is empty now; 1 no source is open. The common line of a
    // file (whole in the buffer, without control characters, not the rest
    // of a line cut inside a comment) is taken here. With `skip_empty` the
    // lines of a file that are empty statements (blanks, then nothing or a
    // comment) are passed over: each counts as read, a listing that shows
    // lines has SourceEvents list it, and the line that follows them is
    // delivered. Only the statement loop's reads may skip so, as nothing
    // else would happen for such a line.
    __attribute__((always_inline)) int read_line(bool skip_empty = false) {
        if (depth_ >= 0 && !top_is_macro_) {
            SourceFrame& f = frames_[depth_];
            if (!f.in_comment_tail) {
                size_t length;
                if (const char* nl = reader_detail::copy_clean_line(f.read_pos, line_buffer_, length)) {
                    take_clean_line(f, nl, length);
                    // Skipping is for runs that count no line bound; other
                    // lines are not even looked at.
                    if (skip_empty && line_limit_ == 0 && reader_detail::is_empty_statement(line_buffer_))
                        return st_.listing_level <= 0 ? skip_empty_lines() : list_empty_lines();
                    return line_delivered();
                }
            }
        }
        return read_line_slow();
    }
    // The current line, always ending in "\n" and NUL, with kLinePadding
    // spare bytes after the buffer so that a word or a name-sized block
    // can be read from any position in it.
    const char* line() const { return line_buffer_; }
    // Cuts the current line to `width` characters (0 keeps only its line
    // end), as the listing shows it.
    void cut_line(int width) {
        // With no room left the line keeps only its '\n'.
        if (width < 0) width = 0;
        if (width > kLineBufferSize - 2) width = kLineBufferSize - 2;
        if (line_length_ > size_t(width)) {
            line_buffer_[width] = '\n';
            line_buffer_[width + 1] = '\0';
            line_length_ = size_t(width) + 1;
        }
    }
    // The length of the current line, its line end included.
    size_t line_length() const { return line_length_; }

    // Pushes a macro expansion: its name, body and arguments (0x1F between
    // them) and serial. 0, or 1 after reporting ErrorCode 9.
    int push_macro(const std::string& name, const char* body, const std::string& args, int32_t serial);
    // Ends the expansion on top: 0, or ErrOutsideMacro when the top is no
    // macro frame.
    int end_macro();

    // Whether no source is open.
    bool empty() const { return depth_ < 0; }
    // Whether the pass was cut short: the nesting limit was reached, and
    // the rest of the source is not read.
    bool cut_short() const { return cut_short_; }
    // Whether the top frame is a macro expansion.
    bool top_is_macro() const { return top_is_macro_; }
    // The top frame (a source must be open).
    const SourceFrame& top() const { return frames_[depth_]; }
    // The innermost file frame (a source must be open).
    const SourceFrame& innermost_file() const;
    // The name a file frame's file was opened by.
    const std::string& open_name(const SourceFrame& f) const { return open_names_[&f - frames_]; }
    // The number of the line a frame is at: the count of its line ends read,
    // except while the pieces of a cut line come, which carry the number of
    // their physical line before its line end is read.
    int32_t line_number(const SourceFrame& f) const {
        const CutLine& c = cut_lines_[&f - frames_];
        return c.line == f.line + 1 ? c.line : f.line;
    }
    // Where the current piece of a frame's line starts in its physical line
    // (0 for a line that is not cut).
    int32_t piece_start(const SourceFrame& f) const {
        const CutLine& c = cut_lines_[&f - frames_];
        if (c.line == f.line + 1) return c.start;
        return c.line == f.line ? c.next : 0;
    }
    // The line and file number of the innermost file frame (0 when none).
    int32_t current_line() const {
        return depth_ >= 0 && !top_is_macro_ ? line_number(frames_[depth_]) : current_line_below();
    }
    int32_t current_file_number() const {
        return depth_ >= 0 && !top_is_macro_ ? frames_[depth_].file_number : current_file_number_below();
    }
    // The main file's line (0 when no source is open).
    int32_t main_line() const { return depth_ >= 0 ? line_number(frames_[0]) : 0; }

    // Whether a line was delivered while listing was on and has not been
    // listed yet; the listing takes it.
    bool line_pending() const { return line_pending_; }
    void take_line_pending() { line_pending_ = false; }

    // Records (pass 1) or compares (pass 2) what an opened file is; false
    // when it changed between the passes.
    bool same_as_in_pass1(const char* name, int handle);
    // The start of a pass: nothing pending, nothing cut short.
    void begin_pass() {
        line_pending_ = false;
        cut_short_ = false;
    }
    // Closes every open file; the stack is empty afterwards.
    void close_all();

    // For tests: places a line (without its line end) in the line buffer
    // directly, for lines the reader never delivers (longer than a line
    // holds, with control characters); it is cut to the buffer.
    void place_line(const std::string& text) {
        const size_t n = text.size() < size_t(kLineBufferSize - 2) ? text.size() : size_t(kLineBufferSize - 2);
        std::memcpy(line_buffer_, text.data(), n);
        line_buffer_[n] = '\n';
        line_buffer_[n + 1] = 0;
        line_length_ = n + 1;
    }

    // The index of the top frame (-1: none open); the macro definer sees
    // by it whether the file or body it reads from has ended.
    int depth() const { return depth_; }
    // For tests: the frames and the numbering of files.
    const SourceFrame& frame(int index) const { return frames_[index]; }
    int32_t file_serial() const { return file_serial_; }

private:
    // read_line when the block copy does not take the line: the lines of
    // a macro body, and the lines of a file that are cut, hold control
    // characters, cross a chunk or end the file.
    int read_line_slow();
    // The next line of the macro frame `f` on top, and of the file frame
    // `f` on top, whose chunk is in `buffer`.
    int read_macro_line(SourceFrame& f);
    int read_file_line(SourceFrame& f, char* buffer);
    // Delivers a line that filled the budget, its text ending at `end`:
    // the frame goes on at `resume`, dropping the rest of its line when
    // the cut came inside a comment.
    int deliver_cut_line(SourceFrame& f, const char* resume, char* end);
    // The end of the body on top, its last text ending at `end`: the
    // expansion is popped and the text is delivered in the frame below.
    int end_of_body(char* end);
    // The end of the file on top at `p`, its last text ending at `end`:
    // the main source's unterminated last line is delivered as a line of
    // its own; else the file is popped and the text delivered in the frame
    // below, or -1 when the stack is empty now.
    int end_of_file(SourceFrame& f, const char* p, char* end);
    // Closes the file on top and pops its frame.
    void pop_file_frame();
    // Where the rest of a line cut inside a comment ends, in the file
    // frame `f`: at its line end, or at the end of the file.
    const char* skip_comment_tail(SourceFrame& f, char* buffer);
    // After a full chunk of the file frame `f`, reads the next into
    // `buffer`; false when nothing more came.
    bool next_chunk(SourceFrame& f, char* buffer);
    // Ends the line being collected at `end` with "\n" and NUL.
    void terminate_line(char* end) {
        // No line holds more than 251 characters: the budget cuts it.
        assert(end >= line_buffer_ && end - line_buffer_ <= kLineBudget + 1);
        end[0] = '\n';
        end[1] = 0;
        line_length_ = size_t(end - line_buffer_) + 1;
    }
    // The progress message for the top frame's line, then the delivery.
    int progress_and_deliver() {
        print_progress(progress_, opt_, frames_[depth_].line);
        return line_delivered();
    }
    // current_line and current_file_number when the top is no file (or
    // nothing is open).
    int32_t current_line_below() const;
    int32_t current_file_number_below() const;
    // The bookkeeping of a clean line just copied, its line end at `nl`
    // and its text `length` long.
    void take_clean_line(SourceFrame& f, const char* nl, size_t length) {
        // A clean line fits the budget (the scan gives up on any other).
        assert(length <= size_t(kLineBudget) + 1);
        line_buffer_[length] = '\n';
        line_buffer_[length + 1] = 0;
        line_length_ = length + 1;
        count_file_line(f, nl);
    }
    // Counts a line of the top file as read, its line end at `nl`, and
    // shows the progress.
    void count_file_line(SourceFrame& f, const char* nl) {
        f.read_pos = nl + 1;
        f.line += 1;
        st_.lines_read += 1;
        print_progress(progress_, opt_, f.line);
    }
    // read_line after an empty statement was read with `skip_empty`: while
    // nothing is listed, and while the listing shows lines (each empty
    // statement then goes to SourceEvents to be listed).
    int skip_empty_lines();
    int list_empty_lines();
    // The end of every delivered line: the line bound, and the line left
    // for the listing.
    int line_delivered() {
        if (line_limit_ != 0 && ++lines_delivered_ > line_limit_) throw AsmExit{kLineLimitExit};
        if (st_.listing_level > 0) line_pending_ = true;
        return 0;
    }
    void pop_macro_frame();
    // The nesting limit was reached: reports it once and ends the pass's
    // input, so that a source that nests without end costs one error, not
    // one for every way down.
    void stop_at_nesting_limit();
    // Reads the next chunk of the file frame `f` into `buffer` and puts
    // the sentinel after it; returns the count read. A failed read ends
    // the run, naming the file as it was opened.
    __attribute__((noinline)) size_t read_chunk(SourceFrame& f, char* buffer);
    // Notes what the top frame is, after the depth changed.
    void note_top() { top_is_macro_ = depth_ >= 0 && frames_[depth_].is_macro; }

    const AsmOptions& opt_;
    AsmState& st_;
    Conditionals& conditionals_;
    HostFiles& files_;
    Reporter& reporter_;
    SourceEvents& events_;
    FILE* progress_;
    const uint64_t line_limit_;
    uint64_t lines_delivered_ = 0;

    SourceFrame frames_[kMaxFrames];
    // The cut line of each level: the number of the physical line its last
    // piece belonged to, where that piece started and where the next one
    // starts (kept out of the frames, which the hot path indexes).
    struct CutLine {
        int32_t line = 0;
        int32_t start = 0;
        int32_t next = 0;
    };
    CutLine cut_lines_[kMaxFrames];
    int16_t depth_ = -1;
    bool top_is_macro_ = false;  // whether frames_[depth_] is a macro expansion
    // The chunk buffer of each level, made when a file first opens there
    // and kept for the run.
    std::unique_ptr<char[]> disk_buffers_[kMaxFrames];
    // The name each level's file was opened by (kept out of the frames,
    // which the hot path indexes).
    std::string open_names_[kMaxFrames];
    char line_buffer_[kLineBufferSize + kLinePadding] = "\n";
    size_t line_length_ = 1;
    int32_t file_serial_ = 0;
    bool line_pending_ = false;
    bool cut_short_ = false;
    std::map<std::string, FileKey> stamps_;
};

}  // namespace qz05
