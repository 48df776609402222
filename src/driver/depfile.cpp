// The --depfile rule, written so that GNU make reads each name back as
// that file. A name stands before the colon (the object; each include in
// its empty rule) or after it (the main source and the includes):
//
//   $            $$ in both places.
//   blank # :    a backslash before it in both places (a blank ends a
//   * ? [        word; a wildcard would also match other files).
//   %            a backslash before it as a target (else a pattern rule);
//                as it is after the colon.
//   |            a backslash before it after the colon (else the order-only
//                marker); as it is as a target.
//   tab          a backslash before it after the colon; make reads it as a
//                blank in a target, so an include with one is refused.
//   backslash    as it is, but a run of them before a character that takes
//                a backslash is doubled.
//
// Make has no way to write the rest, so the name is refused: a line end;
// ';' (the recipe starts there, even where a variable expands to it); '='
// (a variable assignment in a target or the first prerequisite); a name
// that starts with '~' (a home folder) or, without a '/', with '.' (a
// special target such as .SILENT, or a suffix rule); one that starts or
// ends with a carriage return, vertical tab or form feed, or ends with a
// blank or a tab (make trims them); one that ends with a backslash (it
// would quote what follows) or with ')' (an archive member, lib(member)).
// Every other byte, 0x80 to 0xFF included, is written as it is.
#include "driver/depfile.h"

#include <cstdio>
#include <strings.h>

#include "driver/assembler.h"

namespace qz05 {

namespace {

enum class Place { kTarget, kPrerequisite };

enum class Where { kHolds, kStartsWith, kEndsWith };

struct Refusal {
    Where where = Where::kHolds;
    char c = 0;
};

bool is_trimmed(char c) { return c == '\r' || c == '\v' || c == '\f'; }

// Why make cannot read `name` in `place`; false when it can.
bool refuse(const std::string& name, Place place, Refusal& why) {
    const char first = name.front();
    const char last = name.back();
    if (first == '~' || is_trimmed(first) || (first == '.' && name.find('/') == std::string::npos)) {
        why = {Where::kStartsWith, first};
        return true;
    }
    for (char c : name) {
        if (c == '\n' || c == ';' || c == '=' || (c == '\t' && place == Place::kTarget)) {
            why = {Where::kHolds, c};
            return true;
        }
    }
    if (last == ' ' || last == '\t' || is_trimmed(last) || last == '\\' || last == ')') {
        why = {Where::kEndsWith, last};
        return true;
    }
    return false;
}

bool takes_backslash(char c, Place place) {
    switch (c) {
    case ' ':
    case '#':
    case ':':
    case '*':
    case '?':
    case '[': return true;
    case '%': return place == Place::kTarget;
    case '|':
    case '\t': return place == Place::kPrerequisite;
    default: return false;
    }
}

// Appends `name` as make reads it in `place`, or tells why it cannot.
bool append_name(const std::string& name, Place place, std::string& out, Refusal& why) {
    if (refuse(name, place, why)) return false;
    size_t backslashes = 0;
    for (char c : name) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        const bool quoted = takes_backslash(c, place);
        out.append(quoted ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        if (c == '$') out += '$';
        out += c;
    }
    return true;
}

// A byte as the console shows it: control characters (and the backslash)
// in C notation, every other byte as it is.
void append_shown(std::string& out, char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(u));
        out += hex;
    } else {
        out += c;
    }
}

std::string refusal_line(const std::string& name, const Refusal& why) {
    std::string line = "Make cannot read the file name \"";
    for (char c : name) append_shown(line, c);
    line += why.where == Where::kHolds        ? "\": it holds '"
            : why.where == Where::kStartsWith ? "\": it starts with '"
                                              : "\": it ends with '";
    append_shown(line, why.c);
    line += "'.";
    return line;
}

}  // namespace

bool depfile_text(const std::string& target, const std::vector<std::string>& sources, std::string& text,
                  std::string& refusal) {
    text.clear();
    refusal.clear();
    std::string rule;
    Refusal why;
    // No name is empty (each is a file the run opened or created); one
    // would leave nothing to refuse or to write, so it counts as unreadable.
    auto append = [&](const std::string& name, Place place, std::string& out) {
        if (name.empty()) {
            refusal = "Make cannot read an empty file name.";
            return false;
        }
        if (append_name(name, place, out, why)) return true;
        refusal = refusal_line(name, why);
        return false;
    };
    if (!append(target, Place::kTarget, rule)) return false;
    rule += ':';
    std::string empty_rules;
    for (size_t i = 0; i < sources.size(); ++i) {
        rule += ' ';
        if (!append(sources[i], Place::kPrerequisite, rule)) return false;
        if (i == 0) continue;
        empty_rules += '\n';
        if (!append(sources[i], Place::kTarget, empty_rules)) return false;
        empty_rules += ":\n";
    }
    text = rule + '\n' + empty_rules;
    return true;
}

void Assembler::write_depfile() {
    if (opt.depfile_name.empty()) return;
    // The rule's target: the object, or the listing when there is none.
    std::string target = opt.output_name;
    if (strcasecmp(target.c_str(), "nul") == 0) {
        if (listing_.is_stdout()) return;  // nothing to name
        target = opt.listing_name;
    }
    std::string rule, refusal;
    const bool ok = depfile_text(host_path(target.c_str()), files_read_, rule, refusal);
    FILE* f = ok ? files->open_pending(opt.depfile_name.c_str(), "w") : nullptr;
    bool written = f && std::fwrite(rule.data(), 1, rule.size(), f) == rule.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
        if (f) files->discard_pending(opt.depfile_name.c_str());
        report_unwritable(opt.depfile_name);
        if (!ok) std::fprintf(out, "%s\n", refusal.c_str());
        throw AsmExit{2};
    }
}

}  // namespace qz05
