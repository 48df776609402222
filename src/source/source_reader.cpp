// The source reader: the stack of open source files and macro expansions,
// and the line-at-a-time delivery of their text into line_buffer_. All
// files share one 8192-byte buffer with a sentinel after the bytes read; a
// file frame remembers its chunk and re-reads it when it becomes the top
// again. The scan filters control characters, cuts lines at 251 characters
// and counts line ends in one pass. Macro bodies have their parameter,
// count and serial escapes expanded here. Also the include directive.
#include <cstring>

#include "driver/assembler.h"

namespace qz05 {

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

// The line end of the line at p when the line fits the budget and holds no
// control character but tab (so no 0x1A either, which also keeps the
// sentinel out of it); null otherwise, for the character-by-character scan.
const char* clean_line_end(const char* p, const char* buffer_end) {
    size_t window = size_t(buffer_end - p);
    if (window > size_t(kLineBudget) + 1) window = size_t(kLineBudget) + 1;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', window));
    if (!nl) return nullptr;
    const size_t k = size_t(nl - p);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= k; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // Some byte is below 0x20: look closer, a tab is fine.
        if ((w - kOnes * 0x20) & ~w & (kOnes * 0x80)) {
            for (size_t j = i; j < i + 8; ++j)
                if (uint8_t(p[j]) < 0x20 && p[j] != '\t') return nullptr;
        }
    }
    for (; i < k; ++i)
        if (uint8_t(p[i]) < 0x20 && p[i] != '\t') return nullptr;
    return nl;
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

int argument_count(const std::string& args) {
    if (args.empty()) return 0;
    int n = 1;
    for (char c : args)
        if (c == kArgSeparator) ++n;
    if (args.back() == kArgSeparator) --n;  // an empty last field does not count
    return n;
}

}  // namespace

int Assembler::open_source_file(const char* path) { return open_source_file(path, -1); }

int Assembler::open_source_file(const char* path, int handle) {
    if (source_depth_ >= kMaxFrames - 1) {
        if (handle >= 0) files->close_raw(handle);
        report_error(ErrNestingLimit);
        return 1;
    }
    if (source_depth_ == -2) {
        disk_buffer_.reset(new (std::nothrow) char[kChunkSize + 1]);
        if (!disk_buffer_) {
            report_error(ErrNoMemory);
            return 1;
        }
        source_depth_ = -1;
    }
    // The main source opens under the name it was found by; messages and
    // records use the lower-cased name.
    const bool main_source = source_depth_ < 0;
    const char* host_name = main_source && !main_open_name_.empty() ? main_open_name_.c_str() : path;
    if (handle < 0) handle = files->open_raw(host_name);
    if (handle < 0) {
        report_error(ErrFileNotFound);
        return 1;
    }
    // An include that changed since pass 1 ends the run on its include line.
    const bool changed = !same_as_in_pass1(host_name, handle);
    if (changed && !main_source) {
        files->close_raw(handle);
        report_error(ErrPhase);
        throw AsmExit{3};
    }
    if (opt.verbose && !opt.quiet) std::fprintf(err, "\rReading from file \"%s\"\n", path);
    note_file_read(host_name);

    SourceFrame& f = source_stack_[++source_depth_];
    f.name = path;
    f.handle = handle;
    f.chunk_offset = 0;
    f.line = 0;
    f.file_number = file_serial_++;
    f.is_macro = false;
    f.saved_cond_depth = st.cond_depth;
    f.read_pos = disk_buffer_.get();
    f.args.clear();
    f.last_line_done = false;
    f.in_comment_tail = false;

    if (st.pass == 0 && st.debug_file) {
        size_t n = std::strlen(path);
        if (n > 255) n = 255;
        std::fputc(int(n), st.debug_file);
        std::fwrite(path, 1, n, st.debug_file);
    }
    size_t n = files->read_raw(handle, disk_buffer_.get(), kChunkSize);
    disk_buffer_[n] = kEndOfFile;
    buffer_frame_ = source_depth_;
    if (changed) {
        // A main source that changed since pass 1 ends the run on its
        // first line.
        read_source_line();
        report_error(ErrPhase);
        throw AsmExit{3};
    }
    return 0;
}

bool Assembler::same_as_in_pass1(const char* name, int handle) {
    const FileKey now = files->key_of(handle);
    if (st.pass == 0) {
        source_stamps_.emplace(name, now);
        return true;
    }
    auto it = source_stamps_.find(name);
    return it == source_stamps_.end() || it->second.same_stamp(now);
}

void Assembler::reload_chunk(SourceFrame& frame) {
    // Only the top frame reads, so a buffer last filled for this frame
    // still holds its chunk (a macro expansion without an include, say).
    const int16_t index = int16_t(&frame - source_stack_);
    if (buffer_frame_ == index) return;
    buffer_frame_ = index;
    size_t n = 0;
    if (files->seek_raw(frame.handle, frame.chunk_offset))
        n = files->read_raw(frame.handle, disk_buffer_.get(), kChunkSize);
    disk_buffer_[n] = kEndOfFile;
    // A chunk that came back shorter (a failed read, a file cut meanwhile)
    // ends the file here rather than leave stale bytes to be read as text.
    if (frame.read_pos > disk_buffer_.get() + n) frame.read_pos = disk_buffer_.get() + n;
}

int32_t Assembler::current_line_number() const {
    if (source_depth_ < 0) return 0;
    int i = source_depth_;
    while (i > 0 && source_stack_[i].is_macro) --i;
    return source_stack_[i].line;
}

int32_t Assembler::current_file_number() const {
    if (source_depth_ < 0) return 0;
    int i = source_depth_;
    while (i > 0 && source_stack_[i].is_macro) --i;
    return source_stack_[i].file_number;
}

int Assembler::read_source_line() {
    if (source_depth_ < 0) return 1;
    char* out_p = line_buffer_;
    int budget = kLineBudget;
    // Copies one character under the line budget; true when the line is full.
    auto put = [&](char c) {
        *out_p++ = c;
        if (budget == 0) return true;
        --budget;
        return false;
    };
    auto terminate = [&]() {
        out_p[0] = '\n';
        out_p[1] = 0;
    };

    for (;;) {
        SourceFrame& f = source_stack_[source_depth_];
        if (f.is_macro) {
            const char* p = f.read_pos;
            if (f.in_comment_tail) {
                // As in a file: the rest of the body line is comment.
                f.in_comment_tail = false;
                f.escape_done = 0;
                while (*p != '\n' && *p != 0) ++p;
            }
            for (;;) {
                char c = *p;
                if (c == 0) {
                    terminate();
                    end_macro_expansion(0);
                    goto progress;
                }
                if (c == '\n') {
                    f.read_pos = p + 1;
                    f.line += 1;
                    terminate();
                    goto deliver;
                }
                if (c == '\\' && p[1] >= '1' && p[1] <= '9') {
                    // An argument that would run past the line's end is cut
                    // there; the rest of its text starts the next line.
                    const char *b, *e;
                    argument_field(f.args, p[1] - '0', b, e);
                    const char* s = b + f.escape_done;
                    while (s < e) {
                        if (put(*s++)) {
                            if (s < e) {
                                f.escape_done = int(s - b);
                                f.read_pos = p;
                            } else {
                                f.escape_done = 0;
                                f.read_pos = p + 2;
                            }
                            f.in_comment_tail = cut_in_comment(line_buffer_, out_p);
                            terminate();
                            goto deliver;
                        }
                    }
                    f.escape_done = 0;
                    p += 2;
                    continue;
                }
                if (c == '\\' && p[1] == '0') {
                    p += 2;
                    if (put(char('0' + argument_count(f.args)))) {
                        f.read_pos = p;
                        f.in_comment_tail = cut_in_comment(line_buffer_, out_p);
                        terminate();
                        goto deliver;
                    }
                    continue;
                }
                if (c == '\\' && p[1] == '?') {
                    if (budget < 5) {
                        f.read_pos = p;
                        f.in_comment_tail = cut_in_comment(line_buffer_, out_p);
                        terminate();
                        goto deliver;
                    }
                    char serial[8];
                    int n = std::snprintf(serial, sizeof serial, "%04u", unsigned(uint16_t(f.chunk_offset)));
                    for (int i = 0; i < n; ++i) put(serial[i]);
                    p += 2;
                    continue;
                }
                ++p;
                if (uint8_t(c) < 0x20 && c != '\t') continue;
                if (put(c)) {
                    f.read_pos = p;
                    f.in_comment_tail = cut_in_comment(line_buffer_, out_p);
                    terminate();
                    goto deliver;
                }
            }
        }

        // A file frame.
        const char* p = f.read_pos;
        char* const full_end = disk_buffer_.get() + kChunkSize;
        if (f.in_comment_tail) {
            // The rest of a line cut inside a comment belongs to the
            // comment: up to its line end, which is delivered as usual.
            f.in_comment_tail = false;
            for (;; ++p) {
                if (*p == '\n') break;
                if (*p != kEndOfFile) continue;
                if (p != full_end) break;
                size_t n = files->read_raw(f.handle, disk_buffer_.get(), kChunkSize);
                if (n == 0) break;
                disk_buffer_[n] = kEndOfFile;
                f.chunk_offset += kChunkSize;
                p = disk_buffer_.get() - 1;
            }
            f.read_pos = p;
        }
        if (const char* nl = clean_line_end(p, disk_buffer_.get() + kChunkSize + 1)) {
            // The common line: its end is in the buffer and it holds no
            // character that the scan below would drop or stop at.
            size_t k = size_t(nl - p);
            std::memcpy(line_buffer_, p, k);
            out_p = line_buffer_ + k;
            f.read_pos = nl + 1;
            f.line += 1;
            st.lines_read += 1;
            terminate();
            goto progress;
        }
        for (;;) {
            char c = *p;
            if (c == kEndOfFile) {
                if (p == full_end) {
                    size_t n = files->read_raw(f.handle, disk_buffer_.get(), kChunkSize);
                    if (n > 0) {
                        disk_buffer_[n] = kEndOfFile;
                        f.chunk_offset += kChunkSize;
                        p = disk_buffer_.get();
                        continue;
                    }
                }
                break;  // end of this file
            }
            if (c == '\n') {
                f.read_pos = p + 1;
                f.line += 1;
                st.lines_read += 1;
                terminate();
                goto progress;
            }
            ++p;
            if (uint8_t(c) < 0x20 && c != '\t') continue;
            if (put(c)) {
                f.read_pos = p;
                f.in_comment_tail = cut_in_comment(line_buffer_, out_p);
                terminate();
                goto progress;
            }
        }

        // End of the file. The main source's last line keeps its own line
        // number even without a line end.
        f.read_pos = p;
        if (source_depth_ == 0 && out_p != line_buffer_ && !f.last_line_done) {
            f.last_line_done = true;
            f.line += 1;
            st.lines_read += 1;
            terminate();
            goto progress;
        }
        terminate();
        files->close_raw(f.handle);
        f.handle = -1;
        f.name.clear();
        --source_depth_;
        if (source_depth_ < 0) {
            file_serial_ = 0;
            if (st.listing_level > 0) st.list_pending = true;
            return -1;
        }
        if (!source_stack_[source_depth_].is_macro) reload_chunk(source_stack_[source_depth_]);
        goto progress;
    }

progress:
    if (!opt.quiet) {
        int32_t n = source_stack_[source_depth_].line;
        if (n % 100 == 0 || (opt.verbose && n % 25 == 0)) std::fprintf(err, "Reading line %5d\r", int(n));
    }
deliver:
    if (line_limit_ != 0 && ++lines_delivered_ > line_limit_) throw AsmExit{kLineLimitExit};
    if (st.listing_level > 0) st.list_pending = true;
    return 0;
}

int Assembler::include_directive(uint16_t) {
    ExprEntry operand = expr_pop();
    const std::string& path = opt.include_path;
    size_t pos = 0;
    std::string candidate;
    int handle = -1;
    while (pos < path.size()) {
        size_t end = path.find(';', pos);
        if (end == std::string::npos) end = path.size();
        candidate.assign(path, pos, end - pos);
        pos = end < path.size() ? end + 1 : end;
        if (!candidate.empty()) {
            char last = candidate.back();
            if (last != '\\' && last != ':' && last != '/') candidate += '/';
        }
        candidate += operand.text;
        handle = files->open_raw(candidate.c_str());
        if (handle >= 0) break;
    }
    if (handle < 0) return ErrFileNotFound;

    const size_t dot = candidate.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : candidate.substr(dot);
    if (extension == ".bin" || extension == ".s19" || extension == ".hex") {
        // A data file is read in both passes too: it must not change.
        const bool changed = !same_as_in_pass1(candidate.c_str(), handle);
        files->close_raw(handle);  // the data readers open it as a stream
        if (changed) {
            report_error(ErrPhase);
            throw AsmExit{3};
        }
        if (opt.verbose && !opt.quiet) std::fprintf(err, "\rReading from file \"%s\"\n", candidate.c_str());
        note_file_read(candidate.c_str());
        if (extension == ".bin") return read_binary_file(candidate.c_str());
        return read_hex_file(candidate.c_str());
    }
    // A source include reads through the handle the search opened.
    open_source_file(candidate.c_str(), handle);
    return 0;
}

}  // namespace qz05
