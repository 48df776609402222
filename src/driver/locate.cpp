// The parts of a statement in its line (see locate.h).
#include "driver/locate.h"

#include "operand/scan_tables.h"

namespace qz05 {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool starts_name(char c) { return scan::kClass.c[uint8_t(c)] == scan::CName; }
bool continues_name(char c) { return scan::kNameChar.c[uint8_t(c)]; }

// The length of the line's text, before its line end.
int text_length(const std::string& line) {
    const size_t nl = line.find('\n');
    return int(nl == std::string::npos ? line.size() : nl);
}

// Where the name at `i` ends.
int name_end(const std::string& line, int i, int n) {
    while (i < n && continues_name(line[size_t(i)])) ++i;
    return i;
}

// Where the string opened by the quote at `i` ends: after its closing
// quote, or at `n`.
int string_end(const std::string& line, int i, int n) {
    const char quote = line[size_t(i++)];
    while (i < n && line[size_t(i)] != quote) ++i;
    return i < n ? i + 1 : n;
}

// The range without the blanks at its ends.
TextRange trimmed(const std::string& line, int begin, int end) {
    while (begin < end && is_blank(line[size_t(begin)])) ++begin;
    while (end > begin && is_blank(line[size_t(end - 1)])) --end;
    return {begin, end};
}

// The operand field from `i`: up to a comment outside quotes, split into
// its items at the commas outside quotes and parentheses.
void split_field(const std::string& line, int i, int n, StatementParts& parts) {
    int item_start = i;
    int depth = 0;
    int end = i;
    while (end < n && line[size_t(end)] != ';') {
        const char c = line[size_t(end)];
        if (c == '"' || c == '\'') {
            end = string_end(line, end, n);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == ',' && depth == 0) {
            parts.items.push_back(trimmed(line, item_start, end));
            item_start = end + 1;
        }
        ++end;
    }
    parts.field = trimmed(line, i, end);
    if (!parts.field.empty() || !parts.items.empty()) parts.items.push_back(trimmed(line, item_start, end));
}

}  // namespace

StatementParts split_statement(const std::string& line) {
    StatementParts parts;
    const int n = text_length(line);
    int i = 0;
    if (n > 0 && line[0] == '*') return parts;  // a comment line
    if (n > 0 && starts_name(line[0])) {
        parts.label = {0, name_end(line, 0, n)};
        i = parts.label.end;
        if (i < n && line[size_t(i)] == ':') ++i;
    }
    while (i < n && is_blank(line[size_t(i)])) ++i;
    if (i >= n || line[size_t(i)] == ';') {
        parts.mnemonic = parts.field = {i, i};
        return parts;
    }
    int end = i + 1;
    if (starts_name(line[size_t(i)])) end = name_end(line, i, n);
    else if (line[size_t(i)] != '=')
        while (end < n && !is_blank(line[size_t(end)]) && line[size_t(end)] != ';') ++end;
    parts.mnemonic = {i, end};
    i = end;
    while (i < n && is_blank(line[size_t(i)])) ++i;
    split_field(line, i, n, parts);
    return parts;
}

std::vector<TextRange> names_in(const std::string& line, TextRange within) {
    std::vector<TextRange> names;
    const int n = within.end < text_length(line) ? within.end : text_length(line);
    for (int i = within.begin; i < n;) {
        const char c = line[size_t(i)];
        if (c == '"' || c == '\'') {
            i = string_end(line, i, n);
        } else if (starts_name(c)) {
            const int end = name_end(line, i, n);
            const std::string word = line.substr(size_t(i), size_t(end - i));
            if (word != "x" && word != "hi" && word != "lo") names.push_back({i, end});
            i = end;
        } else if (continues_name(c) || c == '$') {
            // A number: its digits (and a base's letters) are no name.
            i = name_end(line, i + 1, n);
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace qz05
