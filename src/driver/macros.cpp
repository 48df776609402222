// The macros: the definition, the call and the early end of an
// expansion (see macros.h).
#include "driver/macros.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/error_code.h"
#include "core/token.h"

namespace qz05 {

namespace {

constexpr size_t kMaxParams = 9;
constexpr size_t kMaxLocals = 20;
constexpr size_t kBodySize = 5000;      // the body buffer, its NUL included
constexpr size_t kLineReserve = 256;    // free room wanted before each line
constexpr int kLocalBlanksDropped = 4;  // blanks eaten after a local name
const char kFullBody[] = "a macro body holds at most 5000 bytes";
static_assert(kMaxParams == 9 && kMaxLocals == 20 && kBodySize == 5000, "the messages name the limits");

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A character that would continue a name written right after a local name.
bool continues_name(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '?'; }

}  // namespace

// The body under construction; it never grows past kBodySize bytes.
class Macros::BodyBuffer {
public:
    bool allocate() {
        data_.reset(new (std::nothrow) char[kBodySize]);
        return data_ != nullptr;
    }
    size_t used() const { return used_; }
    size_t free_room() const { return kBodySize - used_; }
    // False when the text (and the final NUL) would not fit.
    bool put(const char* text, size_t n) {
        if (n >= kBodySize - used_) return false;
        std::memcpy(data_.get() + used_, text, n);
        used_ += n;
        return true;
    }
    bool put(char c) { return put(&c, 1); }
    // Whether what is stored ends a line.
    bool ends_line() const { return used_ > 0 && data_[used_ - 1] == '\n'; }
    // Removes the blanks just stored, back to `floor` at most.
    void trim_blanks(size_t floor) {
        while (used_ > floor && (data_[used_ - 1] == ' ' || data_[used_ - 1] == '\t')) --used_;
    }
    std::string text() const { return std::string(data_.get(), used_); }

private:
    std::unique_ptr<char[]> data_;
    size_t used_ = 0;
};

std::string split_macro_arguments(const char* p) {
    std::string args;
    while (*p == ' ' || *p == '\t') ++p;
    int depth = 0;
    char quote = 0;
    for (; *p && *p != '\n'; ++p) {
        char c = *p;
        if (c == '"' || c == '\'') {
            if (!quote) quote = c;
            else if (quote == c) quote = 0;
        } else if (c == '(') {
            if (!quote) ++depth;
        } else if (c == ')') {
            if (!quote && depth > 0) --depth;
        } else if (c == ',') {
            if (depth == 0 && !quote) c = kArgSeparator;
        } else if (c == kArgSeparator) {
            continue;
        }
        args += c;
    }
    return args;
}

void Macros::call_macro(const Symbol& macro) {
    const std::string args = split_macro_arguments(lexer_.take_rest_of_line());
    // The serial stays within 16 bits so "\?" never gives more than 5
    // digits.
    if (reader_.push_macro(macro.name, macro.body->c_str(), args, uint16_t(st_.macro_serial)) == 0)
        st_.macro_serial = int16_t(st_.macro_serial + 1);
}

int Macros::name_compare(const char* a, const char* b) const {
    if (!opt_.ignore_case) return std::strcmp(a, b);
    for (;; ++a, ++b) {
        unsigned char ca = *a, cb = *b;
        if (ca != cb) {
            if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        if (ca == 0) return 0;
    }
}

int Macros::find_name(const std::vector<std::string>& names, const char* name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (name_compare(name, names[i].c_str()) == 0) return int(i);
    return -1;
}

int Macros::read_name_list(std::vector<std::string>& names, size_t limit, const char* full) {
    bool want_name = true;
    for (;;) {
        int token = lexer_.next_token(LexMode::Statement);
        if (token == TokNewline) return 0;
        if (want_name && token == TokIdentifier) {
            if (names.size() >= limit) reporter_.fatal(ErrNoMemory, 4, because(Where::Token, full));
            names.emplace_back(lexer_.token_text());
            want_name = false;
        } else if (!want_name && token == TokComma) {
            want_name = true;
        } else {
            return reporter_.error(ErrSyntax, at(Where::Token));
        }
    }
}

int Macros::record_line(BodyBuffer& body, const std::vector<std::string>& params, std::vector<std::string>& locals,
                        LineEnd& end) {
    end = LineEnd::More;
    const char* p = reader_.line();
    const char* const line_end = p + std::strlen(p);
    const size_t line_start = body.used();
    bool first_identifier = true;

    while (p < line_end) {
        char c = *p;
        if (c == '"') {
            // A double-quoted run is copied as it stands, up to its closing
            // quote or the end of the line.
            const char* run = p++;
            while (p < line_end && *p != '"' && *p != '\n') ++p;
            if (p < line_end && *p == '"') ++p;
            if (!body.put(run, size_t(p - run))) return body_full();
            continue;
        }
        if (!is_letter(c)) {
            if (!body.put(c)) return body_full();
            ++p;
            continue;
        }

        // The lexer reads one token at the letter; its new position ends it.
        const char* after = p;
        int token = lexer_.token_at(p, after);
        if (token != TokIdentifier || after <= p || after > line_end) {
            // Not a name (a keyword such as x): only the letter is copied.
            if (!body.put(c)) return body_full();
            ++p;
            continue;
        }

        if (first_identifier) {
            first_identifier = false;
            if (name_compare(lexer_.token_text(), "endm") == 0) {
                body.trim_blanks(line_start);
                end = LineEnd::Endm;
                return 0;
            }
            if (name_compare(lexer_.token_text(), "local") == 0) {
                // The declaration leaves nothing in the body, line end included.
                body.trim_blanks(line_start);
                lexer_.continue_at(after);
                return read_name_list(locals, kMaxLocals, "a macro takes at most 20 local names");
            }
        }

        int param = find_name(params, lexer_.token_text());
        if (param >= 0) {
            char escape[2] = {'\\', char('1' + param)};
            if (!body.put(escape, 2)) return body_full();
            p = after;
            continue;
        }
        if (!body.put(p, size_t(after - p))) return body_full();
        p = after;
        if (find_name(locals, lexer_.token_text()) >= 0) {
            if (!body.put("\\?", 2)) return body_full();
            // The expanded serial takes the room of the blanks after it,
            // but one blank stays between it and a word that follows.
            const char* q = p;
            for (int i = 0; i < kLocalBlanksDropped && q < line_end && *q == ' '; ++i) ++q;
            if (q > p && q < line_end && continues_name(*q)) --q;
            p = q;
        }
    }
    return 0;
}

const MacroOrigin* Macros::origin_of(const SourceFrame& frame) const {
    // The frame reads its body from where it stands, up to its NUL.
    const auto at = reinterpret_cast<uintptr_t>(frame.read_pos);
    for (const MacroOrigin& o : origins_) {
        const auto begin = reinterpret_cast<uintptr_t>(o.body->c_str());
        if (at >= begin && at <= begin + o.body->size()) return &o;
    }
    return nullptr;
}

const MacroOrigin* Macros::origin_of_body(const std::string* body) const {
    for (const MacroOrigin& o : origins_)
        if (o.body == body) return &o;
    return nullptr;
}

int Macros::body_full() { reporter_.fatal(ErrNoMemory, 4, because(Where::Line, kFullBody)); }

int Macros::define_macro() {
    std::string name = stmt_.label;
    stmt_.label[0] = '\0';  // the macro name is no address label
    if (name.empty()) return reporter_.error(ErrLabelRequired, about(Where::Mnemonic, "macro"));

    std::vector<std::string> params;
    std::vector<std::string> locals;
    if (int r = read_name_list(params, kMaxParams, "a macro takes at most 9 parameters")) return r;

    listing_.list_line();
    BodyBuffer body;
    if (!body.allocate()) reporter_.fatal(ErrNoMemory, 4, at(Where::Line));
    const int depth = reader_.depth();
    MacroOrigin origin;
    origin.file = reader_.open_name(reader_.innermost_file());
    origin.line = reader_.current_line();

    bool found_endm = false;
    for (;;) {
        if (reader_.read_line() != 0) break;
        if (body.free_room() < kLineReserve) body_full();
        LineEnd end;
        const size_t used = body.used();
        if (int r = record_line(body, params, locals, end)) return r;
        if (end == LineEnd::Endm) {
            found_endm = true;
            break;
        }
        if (body.used() > used && body.ends_line()) origin.lines.push_back(reader_.current_line());
        listing_.list_line();
        // The file or body that held the definition has ended.
        if (reader_.depth() != depth) break;
    }

    listing_.list_line();
    lexer_.discard_line();
    // Where the definition starts (the origin goes to the macro).
    const SourceLocation start{origin.file, origin.line, 1, 1 + int32_t(name.size())};
    origin.params = params;
    if (int r = store_macro(name, body, origin, start)) return r;
    if (!found_endm) {
        ErrorDetail d = because(Where::Line, "no 'endm' ends the macro");
        d.notes.push_back({start, "the macro '" + name + "' starts here and has no 'endm'"});
        return reporter_.error(ErrMacroDefinition, d);
    }
    return 0;
}

int Macros::store_macro(const std::string& name, const BodyBuffer& body, MacroOrigin& origin,
                        const SourceLocation& start) {
    Symbol* symbol = symbols_.find(name.c_str());
    if (st_.pass == 0) {
        if ((symbol && symbol->type == SymFixed) || symbols_.define(name.c_str(), 0, SymMacro, 0) != 0) {
            // Found at the end of the definition, about its first line.
            ErrorDetail d = about(Where::Line, name);
            d.place = start;
            return reporter_.error(ErrRedefinition, d);
        }
        symbol = symbols_.find(name.c_str());
        if (symbol) {
            symbol->body = symbols_.keep_body(body.text());
            origin.body = symbol->body;
            origins_.push_back(std::move(origin));
        }
    } else if (symbol && symbol->body) {
        // A set on the same name may have overwritten the entry in pass 1
        // after this line; pass 2 must see the macro here as pass 1 did.
        symbol->type = SymMacro;
        symbol->value = 0;
        symbol->flags = 0;
    }
    return 0;
}

}  // namespace qz05
