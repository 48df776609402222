// The server's answers from a program's facts (see answers.h).
#include "lsp/answers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "core/records.h"

namespace qz05::lsp {

namespace {

// The protocol's kinds.
constexpr int kSymbolFunction = 12, kSymbolVariable = 13, kSymbolConstant = 14, kSymbolStruct = 23, kSymbolField = 8,
              kSymbolOperator = 25;
// Completion items have their own numbering in the protocol, apart from the symbol kinds above: a
// variable is 13 there and 6 here, so the two sets must not be mixed.
constexpr int kCompletionMethod = 2, kCompletionFunction = 3, kCompletionField = 5, kCompletionVariable = 6,
              kCompletionKeyword = 14, kCompletionConstant = 21, kCompletionStruct = 22;
// The most completions sent at once; the list says it is incomplete.
constexpr size_t kMaxCompletions = 1000;

// Indexed by a label's segment number modulo 3 in name_hover, so the order of the words matters.
const char* const kSegments[] = {"code", "data", "bss"};

std::string hex2(uint8_t b) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", b);
    return buf;
}

// Four upper-case digits without a "$": the hover texts put one in front, the inlay hints go
// without.
std::string address_text(uint16_t a) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", a);
    return buf;
}

// Changes only A to Z, whatever the locale, so the bytes of a multi-byte character stay as they
// are. Completion puts both the prefix and the label through it, which makes the match ignore
// case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A label in the code segment counts as a function, one in another segment as a variable.
// Undefined names leave the switch and get the variable kind from the last return.
int symbol_kind(const NameFacts& n) {
    switch (n.kind) {
    case NameKind::Label: return n.segment == SegCode ? kSymbolFunction : kSymbolVariable;
    case NameKind::Constant: return kSymbolConstant;
    case NameKind::Variable: return kSymbolVariable;
    case NameKind::Macro: return kSymbolOperator;
    case NameKind::Structure: return kSymbolStruct;
    case NameKind::Member: return kSymbolField;
    case NameKind::Undefined: break;
    }
    return kSymbolVariable;
}

int completion_kind(const NameFacts& n) {
    switch (n.kind) {
    case NameKind::Label: return n.segment == SegCode ? kCompletionFunction : kCompletionVariable;
    case NameKind::Constant: return kCompletionConstant;
    case NameKind::Variable: return kCompletionVariable;
    case NameKind::Macro: return kCompletionMethod;
    case NameKind::Structure: return kCompletionStruct;
    case NameKind::Member: return kCompletionField;
    case NameKind::Undefined: break;
    }
    return kCompletionVariable;
}

// Parameters "a" and "b" give "(a, b)"; a macro without parameters gives "()".
std::string params_text(const NameFacts& n) {
    std::string s = "(";
    for (size_t i = 0; i < n.params.size(); ++i) s += (i ? ", " : "") + n.params[i];
    return s + ")";
}

// Whether a name is one a user wrote (not a local name of an expansion,
// not one only used).
bool written(const NameFacts& n) { return n.kind != NameKind::Undefined && !n.definitions.empty(); }

}  // namespace

// The unsigned view picks the width, so a negative value takes eight digits: -1 gives "$FFFFFFFF
// (-1)", while 65535 gives "$FFFF (65535)".
std::string value_text(int32_t value) {
    char buf[48];
    const auto u = uint32_t(value);
    if (u <= 0xFFFF) std::snprintf(buf, sizeof buf, "$%04X (%d)", u, value);
    else std::snprintf(buf, sizeof buf, "$%08X (%d)", u, value);
    return buf;
}

// Up to eight bytes are written out; a longer statement shows at most seven and then "..". With
// byte_count 10 and shown_bytes 8, seven pairs of digits and the dots appear. shown_bytes may be
// lower than byte_count, so it bounds the loop.
std::string bytes_text(const StatementRecord& s) {
    std::string out;
    const int shown = s.byte_count > 8 ? std::min<int>(7, s.shown_bytes) : s.shown_bytes;
    for (int i = 0; i < shown; ++i) out += (i ? " " : "") + hex2(s.bytes[i]);
    if (s.byte_count > 8) out += "..";
    return out;
}

std::string uri_of(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : path) {
        // char may be signed; without the cast a byte above 0x7F would give a negative index into
        // kHex.
        const auto c = uint8_t(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string path_of(const std::string& uri) {
    if (uri.rfind("file://", 0) != 0) return std::string();
    std::string path;
    size_t at = 7;
    // An authority other than the empty one or localhost is no local file.
    if (uri.compare(at, 9, "localhost") == 0) at += 9;
    // The slash must follow at once, so another host, or one that merely begins with "localhost",
    // is refused here.
    if (at >= uri.size() || uri[at] != '/') return std::string();
    for (; at < uri.size(); ++at) {
        const char c = uri[at];
        auto digit = [](char h) {
            return h >= '0' && h <= '9'   ? h - '0'
                   : h >= 'a' && h <= 'f' ? h - 'a' + 10
                   : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                          : -1;
        };
        // Only a "%" with two hexadecimal digits after it is decoded; a stray "%" is kept as text.
        // The size test comes first so that both digits lie inside the string.
        if (c == '%' && at + 2 < uri.size() && digit(uri[at + 1]) >= 0 && digit(uri[at + 2]) >= 0) {
            path += char(digit(uri[at + 1]) * 16 + digit(uri[at + 2]));
            at += 2;
        } else {
            path += c;
        }
    }
    // An escaped zero byte ("%00") would end the path early in C file functions, which would then
    // open a different name.
    if (path.find('\0') != std::string::npos) return std::string();
    return path;
}

// Spans count bytes within a line, while the client counts units of the agreed encoding, so the
// line's text is needed to convert both ends. Lines count from 0 on both sides.
json Answers::range(const Span& span) const {
    const std::string_view line = facts_.lines[size_t(span.file)]->line(span.line);
    return {{"start", {{"line", span.line}, {"character", units_of_bytes(line, span.begin, style_.encoding)}}},
            {"end", {{"line", span.line}, {"character", units_of_bytes(line, span.end, style_.encoding)}}}};
}

json Answers::location(const Span& span) const {
    return {{"uri", uri_of(facts_.files[size_t(span.file)])}, {"range", range(span)}};
}

// The client's number is clamped while it is still 64 bits wide, so a negative or huge one cannot
// wrap when narrowed. The upper bound lies past the end of the line in any encoding: 12 for a line
// of 5 bytes.
int32_t Answers::byte_at(int file, int32_t line, int64_t character) const {
    const std::string_view text = facts_.lines[size_t(file)]->line(line);
    const auto units = int32_t(std::clamp<int64_t>(character, 0, int64_t(text.size()) * 2 + 2));
    return bytes_of_units(text, units, style_.encoding);
}

std::string Answers::where(const Span& span) const {
    std::string name = facts_.files[size_t(span.file)];
    const std::string& folder = facts_.options.folder;
    // The character after the folder must be a slash: with folder "/work", "/work/x.asm" is
    // shortened to "x.asm", but "/work2/x.asm" stays whole. The size test keeps that index in
    // range and leaves at least one character of name.
    if (name.size() > folder.size() + 1 && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/')
        name = name.substr(folder.size() + 1);
    return name + ":" + std::to_string(span.line + 1);
}

// Both counts are shown; the option only decides which comes first.
std::string Answers::cycles_of(const StatementRecord& s) const {
    const std::string hmos = std::to_string(s.cycles) + " (HMOS)";
    const std::string hc05 = std::to_string(s.hc05_cycles) + " (HC05)";
    return "cycles " + (facts_.options.hc05_first ? hc05 + ", " + hmos : hmos + ", " + hc05);
}

// Builds the text in three steps: the kind and name, then what the value means for that kind
// (size, offset or plain value), then the places of definition. A macro shows its parameters
// instead of a value.
std::string Answers::name_hover(const NameFacts& n) const {
    std::string kind;
    switch (n.kind) {
    case NameKind::Label: kind = std::string("label (") + kSegments[n.segment % 3] + ")"; break;
    case NameKind::Constant: kind = "constant (equ)"; break;
    case NameKind::Variable: kind = "variable (set)"; break;
    case NameKind::Macro: kind = "macro"; break;
    case NameKind::Structure: kind = "structure"; break;
    case NameKind::Member:
        // parent is an index into the names, negative when the member has no known structure.
        kind = n.parent >= 0 ? "member of structure " + code(facts_.names[size_t(n.parent)].name) : "member";
        break;
    case NameKind::Undefined: kind = "undefined name"; break;
    }
    std::string text = kind + " " + code(n.name);
    if (n.kind == NameKind::Macro) text += params_text(n);
    else if (n.kind == NameKind::Structure) text += ", size " + value_text(n.value);
    else if (n.kind == NameKind::Member) text += ", offset " + value_text(n.value);
    else if (n.kind != NameKind::Undefined) text += " = " + value_text(n.value);
    for (const Span& d : n.definitions) text += "\n\ndefined at " + where(d);
    if (n.definitions.empty() && n.kind != NameKind::Undefined) text += "\n\ndefined on the command line";
    return text;
}

// `on_line` must not be empty, as hover ensures. A cursor outside the statements' spans falls back
// to the first of them. A macro call is answered by the first branch and returns there, since its
// bytes come from other records.
std::string Answers::statement_hover(const std::vector<const StatementRecord*>& on_line, int32_t at) const {
    const StatementRecord* s = on_line.front();
    for (const StatementRecord* r : on_line)
        if (r->place.begin <= at && at < r->place.end) s = r;
    std::string text;
    if (s->macro >= 0) {
        const NameFacts& m = facts_.names[size_t(s->macro)];
        text = "call of macro " + code(m.name) + params_text(m);
        if (!m.definitions.empty()) text += ", defined at " + where(m.definitions.front());
        // The expansion's bytes, from the statements it assembled.
        int32_t count = 0;
        StatementRecord total;
        for (const StatementRecord& e : facts_.statements) {
            if (!e.in_expansion || e.call.file != s->place.file || e.call.line != s->place.line) continue;
            // The address is taken again until bytes have been counted, so it ends as that of the
            // first statement that produced some, not of one before it that produced none.
            if (count == 0) total.address = e.address;
            // Gathers no more than the eight bytes that bytes_text can show, while count goes on.
            // Three statements of 3 bytes leave 8 gathered and a count of 9, printed as seven
            // bytes and "..".
            for (int i = 0; i < e.shown_bytes && total.shown_bytes < 8; ++i)
                total.bytes[total.shown_bytes++] = e.bytes[i];
            count += e.byte_count;
        }
        total.byte_count = count;
        text += "\n\nexpands to " + std::to_string(count) + " byte" + (count == 1 ? "" : "s");
        if (count > 0) text += " at $" + address_text(total.address) + ": " + bytes_text(total);
        return text;
    }
    // A statement without a table entry, or whose entry has no name, is shown as "=".
    const char* name = s->entry && s->entry->name ? s->entry->name : "=";
    text = code(name) + " at $" + address_text(s->address);
    // A statement can take up room and have no bytes to show: byte_count 4 with shown_bytes 0
    // reads "nothing stored (4 bytes)".
    if (s->byte_count > 0) {
        text += ": " + (s->shown_bytes > 0 ? bytes_text(*s) : std::string("nothing stored")) + " (" +
                std::to_string(s->byte_count) + " byte" + (s->byte_count == 1 ? "" : "s") + ")";
    }
    if (s->has_form) text += "\n\n" + std::string(Cpu6805::form_name(s->form)) + ", " + cycles_of(*s);
    else if (s->cycles > 0) text += "\n\n" + cycles_of(*s);
    // File 0 is a valid index, so the test is against a negative number, not against zero.
    if (s->included >= 0) text += "\n\nincludes " + facts_.files[size_t(s->included)];
    if (s->failed) text += "\n\n(this statement has an error)";
    if (on_line.size() > 1) text += "\n\nassembled " + std::to_string(on_line.size()) + " times; the first is shown";
    return text;
}

// A name under the cursor goes before the statement around it, and the highlighted range shrinks
// to that name. Null is the protocol's answer for nothing to show.
json Answers::hover(int file, int32_t line, int32_t at) const {
    std::string text;
    Span span{file, line, at, at};
    if (const Occurrence* o = facts_.occurrence_at(file, line, at)) {
        text = name_hover(facts_.names[size_t(o->name)]);
        span = o->span;
    } else {
        const std::vector<const StatementRecord*> on_line = facts_.statements_on(file, line);
        if (on_line.empty()) return nullptr;
        text = statement_hover(on_line, at);
        span = on_line.front()->place;
    }
    return {{"contents", {{"kind", style_.markdown ? "markdown" : "plaintext"}, {"value", text}}},
            {"range", range(span)}};
}

// A name under the cursor settles the answer even when it has no place of definition: the array is
// then empty and the include test is not reached.
json Answers::definition(int file, int32_t line, int32_t at) const {
    json out = json::array();
    if (const Occurrence* o = facts_.occurrence_at(file, line, at)) {
        for (const Span& d : facts_.names[size_t(o->name)].definitions) out.push_back(location(d));
        return out;
    }
    // An include line: the file it opened.
    for (const StatementRecord* s : facts_.statements_on(file, line))
        if (s->included >= 0) return json::array({location({s->included, 0, 0, 0})});
    return out;
}

// Occurrences are matched by their index into the names, not by spelling. Without a name at the
// cursor the answer is an empty array.
json Answers::references(int file, int32_t line, int32_t at, bool with_declarations) const {
    json out = json::array();
    const Occurrence* o = facts_.occurrence_at(file, line, at);
    if (!o) return out;
    for (const Occurrence& each : facts_.occurrences)
        if (each.name == o->name && (with_declarations || !each.definition)) out.push_back(location(each.span));
    return out;
}

json Answers::completion(int file, int32_t line, int32_t at) const {
    // The word before the cursor is the prefix the items start with.
    const std::string_view text = facts_.lines[size_t(file)]->line(line);
    // The cursor may lie past the end of the line, so the start is limited to the text before the
    // loop walks it back to where the word begins.
    int32_t start = std::min<int32_t>(at, int32_t(text.size()));
    while (start > 0 && word_end(text, start - 1) >= start) --start;
    const std::string prefix = lower(std::string(text.substr(size_t(start), size_t(std::max(0, at - start)))));
    json items = json::array();
    bool incomplete = false;
    auto add = [&](const std::string& label, int kind, const std::string& detail) {
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. An empty prefix matches each label.
        if (lower(label).rfind(prefix, 0) != 0) return;
        // Tested after the prefix, so the list is called incomplete only when a matching item was
        // dropped: exactly 1000 matches are still complete. The flag makes the client ask again as
        // the user types on.
        if (items.size() >= kMaxCompletions) {
            incomplete = true;
            return;
        }
        items.push_back({{"label", label}, {"kind", kind}, {"detail", detail}});
    };
    // The table's entries are added before the program's names, so they take their places first
    // under the limit. An entry with no base cycles is described as a directive.
    const OpcodeEntry* entries = InstructionTable::entries();
    for (int i = 0; i < InstructionTable::count(); ++i)
        add(entries[i].name, kCompletionKeyword, entries[i].base_cycles ? "instruction" : "directive");
    for (const NameFacts& n : facts_.names) {
        // Besides undefined names and those of macro expansions, this leaves out names with no
        // place in a source.
        if (!written(n) || n.in_expansion) continue;
        std::string detail = n.kind == NameKind::Macro ? "macro" + params_text(n) : "= " + value_text(n.value);
        add(n.name, completion_kind(n), detail);
    }
    return {{"isIncomplete", incomplete}, {"items", items}};
}

json Answers::document_symbols(int file) const {
    json out = json::array();
    // The index travels with the span because the members below refer to their structure by it.
    std::vector<std::pair<Span, size_t>> own;
    for (size_t i = 0; i < facts_.names.size(); ++i) {
        const NameFacts& n = facts_.names[i];
        // Members are left out here and nested under their structure instead. The call to written
        // also guarantees that front() below has an element.
        if (!written(n) || n.kind == NameKind::Member || n.in_expansion) continue;
        const Span& d = n.definitions.front();
        // Only the first definition counts, so a variable set again in another file is listed just
        // in the file that set it first.
        if (d.file == file) own.push_back({d, i});
    }
    // Puts the outline in source order; names with equal spans fall back to their index, which
    // keeps the result stable between requests.
    std::sort(own.begin(), own.end());
    for (const auto& [d, i] : own) {
        const NameFacts& n = facts_.names[i];
        // The outer range is the whole line and selectionRange the name in it, since the protocol
        // wants the second inside the first.
        const int32_t length = int32_t(facts_.lines[size_t(file)]->line(d.line).size());
        json symbol = {{"name", n.name},
                       {"kind", symbol_kind(n)},
                       {"detail", n.kind == NameKind::Macro ? "macro" + params_text(n) : value_text(n.value)},
                       {"range", range({file, d.line, 0, length})},
                       {"selectionRange", range(d)}};
        if (n.kind == NameKind::Structure) {
            // A structure without members still gets an empty list of children.
            json members = json::array();
            for (const NameFacts& m : facts_.names) {
                if (m.kind != NameKind::Member || m.parent != int(i) || m.definitions.empty()) continue;
                const Span& md = m.definitions.front();
                members.push_back({{"name", m.name},
                                   {"kind", kSymbolField},
                                   {"detail", value_text(m.value)},
                                   {"range", range(md)},
                                   {"selectionRange", range(md)}});
            }
            symbol["children"] = members;
        }
        out.push_back(symbol);
    }
    return out;
}

json Answers::inlay_hints(int file, int32_t first_line, int32_t last_line) const {
    // One hint at the end of each code line: its first statement's address
    // and bytes; a macro call's line, the bytes of its expansion.
    std::map<int32_t, StatementRecord> lines;
    for (const StatementRecord& s : facts_.statements) {
        // A statement from a macro is booked on the line of the call, where the user sees it, not
        // on its line in the macro's body.
        const Span& at = s.in_expansion ? s.call : s.place;
        if (at.file != file || at.line < first_line || at.line > last_line || s.byte_count <= 0) continue;
        // emplace leaves an existing entry alone, so the first statement sets the address. The map
        // holds a copy, which can grow into a total without changing the facts.
        const auto [it, first] = lines.emplace(at.line, s);
        // Only statements of an expansion add to an entry; an ordinary line assembled more than
        // once keeps the bytes of its first time.
        if (first || !s.in_expansion) continue;
        StatementRecord& total = it->second;
        // Two statements of 5 bytes leave 8 gathered and a byte_count of 10, so the label ends in
        // "..".
        for (int i = 0; i < s.shown_bytes && total.shown_bytes < 8; ++i) total.bytes[total.shown_bytes++] = s.bytes[i];
        total.byte_count += s.byte_count;
    }
    json out = json::array();
    for (const auto& [line, s] : lines) {
        const std::string_view text = facts_.lines[size_t(file)]->line(line);
        std::string label = address_text(s.address) + ":";
        // With no bytes to show, the size stands in for them, as in "0080: (4 bytes)".
        label += s.shown_bytes > 0 ? " " + bytes_text(s) : " (" + std::to_string(s.byte_count) + " bytes)";
        out.push_back(
            {{"position", {{"line", line}, {"character", units_of_bytes(text, int32_t(text.size()), style_.encoding)}}},
             {"label", label},
             {"paddingLeft", true}});
    }
    return out;
}

json Answers::diagnostics(int file) const {
    json out = json::array();
    for (const PlacedDiagnostic& d : facts_.diagnostics) {
        // A file without diagnostics yields an empty array, which on publishing clears those the
        // client still shows.
        if (d.span.file != file) continue;
        json diagnostic = {{"range", range(d.span)}, {"severity", 1}, {"source", "qz05"}, {"message", d.message}};
        // Code 0 means none, and the field is then left out; so is relatedInformation when there
        // are no notes.
        if (d.code != 0) diagnostic["code"] = d.code;
        if (!d.notes.empty()) {
            // Each note carries its own location, so it can point into a file other than the one
            // asked for.
            json related = json::array();
            for (const PlacedNote& n : d.notes)
                related.push_back({{"location", location(n.span)}, {"message", n.message}});
            diagnostic["relatedInformation"] = related;
        }
        out.push_back(diagnostic);
    }
    return out;
}

}  // namespace qz05::lsp
