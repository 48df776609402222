// One program as the language server knows it: its main source, its
// options, and what the real assembler made of it. analyze() runs a whole
// assembly of the program over the open documents (OverlayFiles), with a
// sink that keeps the diagnostic records and an AssemblyObserver that
// keeps the statements, the definitions and the uses of the names, and
// turns every place into a place in the text that was read: a line from
// 0 and bytes from 0 (a line of a macro expansion is placed in the
// definition's text where the name or word is written there, else at the
// call). The server's answers are read from the facts alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/diagnostic.h"
#include "cpu6805/cpu6805.h"
#include "lsp/overlay_files.h"
#include "lsp/text_index.h"
#include "symbols/symbol_table.h"

namespace qz05::lsp {

// What a program is assembled with: the main source (an absolute name),
// the folder its relative names are taken in, and the options of the
// command line that it takes (-D, -I, -n, -i, --cycles=).
struct ProgramOptions {
    std::string main;
    std::string folder;
    std::vector<std::string> options;
    bool hc05_first = false;  // --cycles=hc05: the M68HC05 count comes first
};

// A range in one line of a file of the program: the file (an index of
// ProgramFacts::files), the line from 0 and bytes from 0.
struct Span {
    int file = -1;
    int32_t line = 0;
    int32_t begin = 0;
    int32_t end = 0;
    bool operator<(const Span& o) const {
        if (file != o.file) return file < o.file;
        if (line != o.line) return line < o.line;
        if (begin != o.begin) return begin < o.begin;
        return end < o.end;
    }
    bool operator==(const Span& o) const = default;
};

enum class NameKind : uint8_t { Label, Constant, Variable, Macro, Structure, Member, Undefined };

struct NameFacts {
    std::string name;
    NameKind kind = NameKind::Label;
    int16_t segment = 0;  // a label's segment (SegCode, SegData, SegBss)
    int32_t value = 0;
    std::vector<Span> definitions;
    std::vector<std::string> params;  // a macro's
    int parent = -1;                  // a member's structure (a name's index), when known
    bool in_expansion = false;        // defined in a macro expansion (a local name)
};

struct Occurrence {
    Span span;
    int name = -1;
    bool definition = false;
};

struct StatementRecord {
    Span place;  // the mnemonic (a macro call: its name)
    // For a line of an expansion: the line of the outermost call, in a file.
    Span call;
    bool in_expansion = false;
    const OpcodeEntry* entry = nullptr;
    int macro = -1;     // the macro called (a name's index)
    int included = -1;  // the file an include opened
    uint16_t address = 0;
    int32_t byte_count = 0;
    uint8_t shown_bytes = 0;
    uint8_t bytes[8] = {};
    uint8_t cycles = 0;
    uint8_t hc05_cycles = 0;
    bool has_form = false;
    AddressingForm form = AddressingForm::Inherent;
    bool failed = false;
};

// A diagnostic record placed in a file of the program (its notes too).
struct PlacedNote {
    Span span;
    std::string message;
};
struct PlacedDiagnostic {
    Span span;
    int code = 0;
    std::string message;
    std::vector<PlacedNote> notes;
};

struct ProgramFacts {
    ProgramOptions options;
    int exit_code = 0;
    // Absolute names; the first is the main source. Each file the run
    // read, and each file a diagnostic names.
    std::vector<std::string> files;
    std::vector<SharedText> texts;                        // as read, by file
    std::vector<std::shared_ptr<const TextIndex>> lines;  // their lines
    std::vector<StatementRecord> statements;
    std::vector<NameFacts> names;
    std::vector<Occurrence> occurrences;  // sorted by span
    std::vector<PlacedDiagnostic> diagnostics;
    bool truncated = false;  // the run or its facts were cut at a bound

    // The index of a file by absolute name, or -1.
    int file_index(const std::string& path) const;
    // The name of an occurrence that covers byte `at` of a line, or null.
    const Occurrence* occurrence_at(int file, int32_t line, int32_t at) const;
    // The statements placed on a line (in the order assembled).
    std::vector<const StatementRecord*> statements_on(int file, int32_t line) const;
};

// The bounds of one analysis: the source lines the run may deliver, and
// the statements and diagnostics kept.
constexpr uint64_t kServerLineLimit = 4000000;
constexpr size_t kMaxStatements = 2000000;
constexpr size_t kMaxDiagnostics = 2000;

// Assembles the program over `files` and gathers its facts; never throws
// for any source (a run cut at `line_limit` lines keeps what it had).
ProgramFacts analyze(const ProgramOptions& options, OverlayFiles& files, uint64_t line_limit = kServerLineLimit);

}  // namespace qz05::lsp
