// The answers of the language server, read from one program's facts: the
// hover, the definitions and references of a name, the outline of a file,
// the completions and the inlay hints of its lines, and its diagnostics as
// the protocol has them. Places go out in the client's units (Encoding)
// and come in as a byte of a line of the text the facts were gathered
// from; file names go out as URIs.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/program.h"
#include "lsp/text_index.h"

namespace qz05::lsp {

using json = nlohmann::json;

// The file: URI of an absolute name, and the name of a file: URI ("" for
// any other URI).
std::string uri_of(const std::string& path);
std::string path_of(const std::string& uri);

// How answers are written for this client.
struct Style {
    Encoding encoding = Encoding::Utf16;
    bool markdown = false;  // hovers in Markdown (else plain text)
};

class Answers {
public:
    Answers(const ProgramFacts& facts, Style style) : facts_(facts), style_(style) {}

    // A protocol Range and Location of a span.
    json range(const Span& span) const;
    json location(const Span& span) const;
    // The byte of a line of `file` that the client's `character` is.
    int32_t byte_at(int file, int32_t line, int64_t character) const;

    // Each answers at byte `at` of line `line` of `file`.
    json hover(int file, int32_t line, int32_t at) const;
    json definition(int file, int32_t line, int32_t at) const;
    json references(int file, int32_t line, int32_t at, bool with_declarations) const;
    json completion(int file, int32_t line, int32_t at) const;
    json document_symbols(int file) const;
    json inlay_hints(int file, int32_t first_line, int32_t last_line) const;
    // The diagnostics of the program placed in `file`.
    json diagnostics(int file) const;

private:
    std::string name_hover(const NameFacts& n) const;
    std::string statement_hover(const std::vector<const StatementRecord*>& on_line, int32_t at) const;
    std::string where(const Span& span) const;
    std::string code(const std::string& s) const { return style_.markdown ? "`" + s + "`" : s; }
    std::string cycles_of(const StatementRecord& s) const;

    const ProgramFacts& facts_;
    Style style_;
};

// The hex of a value as the listing writes an address ("$01A0"), with its
// decimal: "$01A0 (416)".
std::string value_text(int32_t value);
// A statement's bytes as the listing shows them: at most 8, or 7 and
// ".." when there are more.
std::string bytes_text(const StatementRecord& s);

}  // namespace qz05::lsp
