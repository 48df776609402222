// The analysis of one program: a whole run of the real assembler over the
// open documents, and the facts its sink and its observer gather, placed
// in the texts that were read (see program.h).
#include "lsp/program.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "core/records.h"
#include "driver/assembler.h"
#include "driver/assembly_observer.h"

namespace qz05::lsp {

namespace {

ssize_t drop_write(void*, const char*, size_t size) { return ssize_t(size); }
const cookie_io_functions_t kDropCalls = {nullptr, drop_write, nullptr, nullptr};

// The kind of a name as the symbol table has it at the end of the run.
NameKind kind_of(const Symbol& s) {
    // The type is tested before the flags, so a macro or an unresolved name is never classed by
    // its flag bits.
    if (s.type == SymMacro) return NameKind::Macro;
    if (s.type == SymUnresolved) return NameKind::Undefined;
    // The exact match must come before the masked one: a structure has the bare class value, a
    // member the same class with low bits set, and the mask would take both for members.
    if (s.flags == kClassStructure) return NameKind::Structure;
    if ((s.flags & 0xF0) == kClassStructure) return NameKind::Member;
    if ((s.flags & 0xF0) == kClassConstant) return s.type == SymVariable ? NameKind::Variable : NameKind::Constant;
    return NameKind::Label;
}

// The range of a line without the blanks at its ends.
Span whole_line(int file, int32_t line, std::string_view text) {
    // For "  nop " the span is bytes 2 to 5, the end not included. A line of blanks gives an empty
    // span at its end.
    int32_t begin = 0;
    auto end = int32_t(text.size());
    while (begin < end && (text[size_t(begin)] == ' ' || text[size_t(begin)] == '\t')) ++begin;
    while (end > begin && (text[size_t(end - 1)] == ' ' || text[size_t(end - 1)] == '\t')) --end;
    return {file, line, begin, end};
}

// Turns the run's callbacks into facts. Files and symbols get an index when first met, statements
// and uses are gathered anew in each pass, and definitions and diagnostics build up over the whole
// run. finish() comes last and must run while the Symbol objects still exist, because only
// pointers to them are kept.
class Collector final : public AssemblyObserver, public DiagnosticSink {
public:
    Collector(ProgramFacts& facts, OverlayFiles& files) : facts_(facts), files_(files) {}

    // The index of a file named as the run opened it.
    int file_of(const std::string& as_opened);
    // Each pass assembles the source again, so what remains is the last pass. Names, files and
    // diagnostics stay, and so do the indexes that refer to them.
    void pass_started(int16_t) override {
        facts_.statements.clear();
        uses_.clear();
    }
    // Registers the file even if no statement or diagnostic ever points into it.
    void file_read(const std::string& as_opened) override { file_of(as_opened); }
    void statement_assembled(const ObservedStatement& f) override;
    void name_defined(const Symbol& symbol, const SourceLocation& place, bool in_expansion) override;
    void macro_defined(const Symbol& macro, const std::vector<std::string>& params) override {
        facts_.names[size_t(name_of(macro))].params = params;
    }
    void diagnose(const Diagnostic& d) override;
    // The names' final kinds and values, and the occurrences sorted.
    void finish();

private:
    int name_of(const Symbol& symbol);
    std::string_view line_text(int file, int32_t line) const { return facts_.lines[size_t(file)]->line(line); }
    // A place of the run in a file's text (columns as the reader counts
    // them); without a column, the whole line.
    Span span_of(const SourceLocation& l);
    // Where `word` is written in the definition's line of an expansion,
    // else in the lines of its calls (innermost first); false when nowhere.
    bool place_word(const SourceLocation& line, const std::vector<SourceLocation>& calls, const std::string& word,
                    Span& out);
    void add_use(const NameUse& use, const ObservedStatement& f);
    PlacedDiagnostic place_diagnostic(const Diagnostic& d);

    ProgramFacts& facts_;
    OverlayFiles& files_;
    // Index by the spelling used to open the file; several spellings can lead to one index.
    std::unordered_map<std::string, int> by_opened_;
    // Keyed by the symbol's address, not its spelling. The index holds for both symbols_ and
    // facts_.names, which grow together.
    std::unordered_map<const Symbol*, int> names_;
    std::vector<const Symbol*> symbols_;
    // Kept apart from facts_.occurrences because a new pass clears it; finish() joins these uses
    // with the definitions.
    std::vector<Occurrence> uses_;
    std::vector<int> open_members_;  // members whose structure is still to come
};

// Looks up the spelling first, then the absolute path, so "a.inc" and "./a.inc" share one index. A
// new file is added to files, lines and texts together, which keeps that index valid in all three.
int Collector::file_of(const std::string& as_opened) {
    if (const auto it = by_opened_.find(as_opened); it != by_opened_.end()) return it->second;
    const std::string path = files_.resolve(as_opened);
    int index = facts_.file_index(path);
    if (index < 0) {
        index = int(facts_.files.size());
        facts_.files.push_back(path);
        SharedText text = files_.text_of(path);
        // A file whose text is not to be had gets an empty one, so that later lookups by index
        // still find an entry.
        if (!text) text = std::make_shared<const std::string>();
        facts_.lines.push_back(std::make_shared<const TextIndex>(*text));
        facts_.texts.push_back(std::move(text));
    }
    by_opened_[as_opened] = index;
    return index;
}

int Collector::name_of(const Symbol& symbol) {
    // The next free index is used only if the symbol is new; otherwise emplace leaves the map
    // alone and `it` is the known entry.
    const auto [it, added] = names_.emplace(&symbol, int(symbols_.size()));
    if (added) {
        symbols_.push_back(&symbol);
        facts_.names.emplace_back();
        facts_.names.back().name = symbol.name;
    }
    return it->second;
}

Span Collector::span_of(const SourceLocation& l) {
    const int file = file_of(l.file);
    const int32_t line = l.line > 0 ? l.line - 1 : 0;
    const TextIndex& index = *facts_.lines[size_t(file)];
    if (l.column <= 0) return whole_line(file, line, index.line(line));
    const int32_t begin = index.byte_of_column(line, l.column);
    const int32_t end = l.end_column > l.column ? index.byte_of_column(line, l.end_column) : begin;
    return {file, line, begin, end};
}

bool Collector::place_word(const SourceLocation& line, const std::vector<SourceLocation>& calls,
                           const std::string& word, Span& out) {
    // Takes the first place where the word stands in the line and writes `out` only on success.
    auto try_line = [&](const SourceLocation& l, const std::string& w) {
        const Span s = span_of(l);
        const int32_t at = find_word(line_text(s.file, s.line), w);
        if (at < 0) return false;
        out = {s.file, s.line, at, at + int32_t(w.size())};
        return true;
    };
    if (try_line(line, word)) return true;
    for (const SourceLocation& call : calls)
        if (try_line(call, word)) return true;
    // A local name of the body, written without the serial it has in
    // each expansion.
    size_t stem = word.size();
    while (stem > 0 && word[stem - 1] >= '0' && word[stem - 1] <= '9') --stem;
    // "loop12" has a stem of 4, so "loop" is looked for in the definition's line. A word with no
    // digits at its end, or made of digits alone, has no stem to try.
    return stem > 0 && stem < word.size() && try_line(line, word.substr(0, stem));
}

// Outside an expansion the use's own columns give the span. Inside one they count in the expanded
// line, so the name is searched for in the written source instead, and a use found nowhere is left
// out.
void Collector::add_use(const NameUse& use, const ObservedStatement& f) {
    Span span;
    if (f.calls.empty()) {
        SourceLocation l = f.place;
        l.column = use.column;
        l.end_column = use.end_column;
        span = span_of(l);
    } else if (!place_word(f.place, f.calls, use.symbol->name, span)) {
        return;
    }
    // name_of also makes an entry for a name that has no definition, so its uses can still be
    // found.
    uses_.push_back({span, name_of(*use.symbol), false});
}

void Collector::statement_assembled(const ObservedStatement& f) {
    // Beyond the limit the statement's uses are dropped along with it.
    if (facts_.statements.size() >= kMaxStatements) {
        facts_.truncated = true;
        return;
    }
    StatementRecord r;
    r.place = span_of(f.place);
    r.in_expansion = !f.calls.empty();
    if (r.in_expansion) {
        // Calls run from the innermost outwards, so the last one is the outermost call.
        r.call = span_of(f.calls.back());
        // The mnemonic as the definition writes it.
        const std::string word = f.line.substr(size_t(std::max(0, f.place.column - 1 - f.line_offset)),
                                               size_t(std::max(0, f.place.end_column - f.place.column)));
        // The word was cut from the expanded line: with column 9, end column 12 and a line_offset
        // of 4 it is the 3 bytes from index 4. If the definition doesn't contain it, the whole
        // line stands in.
        const int32_t at = find_word(line_text(r.place.file, r.place.line), word);
        r.place = at < 0 ? whole_line(r.place.file, r.place.line, line_text(r.place.file, r.place.line))
                         : Span{r.place.file, r.place.line, at, at + int32_t(word.size())};
    }
    r.entry = f.entry;
    if (f.macro) r.macro = name_of(*f.macro);
    if (!f.included.empty()) r.included = file_of(f.included);
    r.address = f.address;
    r.byte_count = f.byte_count;
    r.shown_bytes = uint8_t(f.shown_bytes);
    std::copy(f.bytes, f.bytes + kObservedBytes, r.bytes);
    r.cycles = uint8_t(f.cycles);
    r.hc05_cycles = uint8_t(f.hc05_cycles);
    r.has_form = f.has_form;
    r.form = f.form;
    r.failed = f.failed;
    facts_.statements.push_back(r);
    for (const NameUse& use : f.uses) add_use(use, f);
}

void Collector::name_defined(const Symbol& symbol, const SourceLocation& place, bool in_expansion) {
    if (place.file.empty()) return;  // a name of the command line
    const int name = name_of(symbol);
    Span span = span_of(place);
    if (in_expansion && place.column > 0) {
        // In its expanded spelling: the word written at that column.
        const int32_t end = word_end(line_text(span.file, span.line), span.begin);
        // The column marks where the word begins; its length is taken from the written line, as
        // the expanded name can be longer. With no word there, the span stays as it was.
        if (end > span.begin) span.end = end;
    }
    NameFacts& n = facts_.names[size_t(name)];
    // Decided by the first definition alone; later ones, or later passes, don't change it.
    if (n.definitions.empty()) n.in_expansion = in_expansion;
    // Passes report the same definition again, so a span already held is not added twice.
    if (std::find(n.definitions.begin(), n.definitions.end(), span) == n.definitions.end())
        n.definitions.push_back(span);
    const NameKind kind = kind_of(symbol);
    // Members are reported before their structure, so they wait here until a structure name is
    // defined, which then becomes the parent of all that wait.
    if (kind == NameKind::Member) open_members_.push_back(name);
    if (kind == NameKind::Structure) {
        for (int m : open_members_) facts_.names[size_t(m)].parent = name;
        open_members_.clear();
    }
}

PlacedDiagnostic Collector::place_diagnostic(const Diagnostic& d) {
    PlacedDiagnostic p;
    p.code = d.code;
    p.message = d.message;
    SourceLocation where = d.location;
    if (where.file.empty()) {
        // An error of the whole run: at the first note that has a place,
        // or at the top of the main source.
        for (const DiagnosticNote& n : d.notes)
            if (!n.location.file.empty()) {
                where = n.location;
                break;
            }
    }
    if (where.file.empty()) {
        // File 0 is the main source, because analyze() registers it before the run starts.
        p.span = {0, 0, 0, 0};
    } else {
        p.span = span_of(where);
        // A line of an expansion, shown as expanded: the subject is looked
        // for in the definition's line.
        const std::string_view text = line_text(p.span.file, p.span.line);
        // With column 10 and a source_offset of 2, the subject starts at index 7 of source_line.
        const auto offset = size_t(std::max(0, where.column - 1 - d.source_offset));
        // A line equal to the file's own text needs no search, as the span from its columns
        // already fits.
        if (!d.source_line.empty() && text != d.source_line && where.column > 0 && offset < d.source_line.size()) {
            const std::string subject = d.source_line.substr(offset,
                                                             size_t(std::max(1, where.end_column - where.column)));
            // A plain substring search, so the first match counts even inside a longer word.
            // Without a match the whole line is marked.
            const size_t at = text.find(subject);
            p.span = at == std::string_view::npos
                         ? whole_line(p.span.file, p.span.line, text)
                         : Span{p.span.file, p.span.line, int32_t(at), int32_t(at + subject.size())};
        }
    }
    // A note without a file takes the span of the diagnostic itself, so that each note has a
    // place.
    for (const DiagnosticNote& n : d.notes)
        p.notes.push_back({n.location.file.empty() ? p.span : span_of(n.location), n.message});
    return p;
}

void Collector::diagnose(const Diagnostic& d) {
    if (d.folded || d.message.empty()) return;
    if (facts_.diagnostics.size() >= kMaxDiagnostics) {
        facts_.truncated = true;
        return;
    }
    facts_.diagnostics.push_back(place_diagnostic(d));
}

// Kinds and values are read only now: a name first met through a forward use may have been
// unresolved then and defined later.
void Collector::finish() {
    for (size_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& s = *symbols_[i];
        NameFacts& n = facts_.names[i];
        n.kind = kind_of(s);
        n.value = s.value;
        // Bits 4 and 5 of the flags: 0x25 gives 2.
        n.segment = int16_t((s.flags >> 4) & 3);
        // A parent set during the run is dropped if the name didn't end as a member.
        if (n.kind != NameKind::Member) n.parent = -1;
    }
    std::vector<Occurrence>& all = facts_.occurrences;
    all = std::move(uses_);
    for (size_t i = 0; i < facts_.names.size(); ++i)
        for (const Span& d : facts_.names[i].definitions) all.push_back({d, int(i), true});
    std::sort(all.begin(), all.end(), [](const Occurrence& a, const Occurrence& b) {
        if (!(a.span == b.span)) return a.span < b.span;
        if (a.name != b.name) return a.name < b.name;
        // Puts a definition ahead of a use with the same span and name. std::unique below keeps
        // the first of equals, so the definition is the one that stays.
        return a.definition > b.definition;
    });
    all.erase(
        std::unique(all.begin(), all.end(),
                    [](const Occurrence& a, const Occurrence& b) { return a.span == b.span && a.name == b.name; }),
        all.end());
}

// The command line of the run: no output but the dropped listing, then
// the program's own options and the main source.
std::vector<std::string> command_of(const ProgramOptions& options) {
    std::vector<std::string> args = {"qz05", "-q", "-onul"};
    for (const std::string& o : options.options) args.push_back(o);
    args.push_back(options.main);
    return args;
}

}  // namespace

int ProgramFacts::file_index(const std::string& path) const {
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == path) return int(i);
    return -1;
}

// The key sorts before the occurrences of its line, so the search lands on the first of them.
// Spans exclude their end: one from 4 to 8 holds byte 7 but not 8, and an empty span holds none.
const Occurrence* ProgramFacts::occurrence_at(int file, int32_t line, int32_t at) const {
    const Span key{file, line, 0, 0};
    auto it = std::lower_bound(occurrences.begin(), occurrences.end(), key,
                               [](const Occurrence& o, const Span& k) { return o.span < k; });
    for (; it != occurrences.end() && it->span.file == file && it->span.line == line; ++it)
        if (it->span.begin <= at && at < it->span.end) return &*it;
    return nullptr;
}

// A line in a macro's body can give one record for each expansion. The pointers lead into
// `statements` and hold only while that vector is unchanged.
std::vector<const StatementRecord*> ProgramFacts::statements_on(int file, int32_t line) const {
    std::vector<const StatementRecord*> found;
    for (const StatementRecord& s : statements)
        if (s.place.file == file && s.place.line == line) found.push_back(&s);
    return found;
}

ProgramFacts analyze(const ProgramOptions& options, OverlayFiles& files, uint64_t line_limit) {
    ProgramFacts facts;
    facts.options = options;
    Collector collector(facts, files);
    // Must come before the run, so that the main source is file 0, where diagnostics without a
    // place go.
    collector.file_of(options.main);
    const std::vector<std::string> args = command_of(options);
    std::vector<const char*> argv;
    // These pointers lead into the strings of `args`, which must stay unchanged until the run
    // ends.
    for (const std::string& a : args) argv.push_back(a.c_str());
    FILE* console = fopencookie(nullptr, "w", kDropCalls);
    if (!console) return facts;
    try {
        Assembler assembler(console, console, files, line_limit);
        assembler.install_sink(collector);
        assembler.install_observer(collector);
        facts.exit_code = assembler.run(int(argv.size()), argv.data());
        // Still inside the block, because it reads symbols of the assembler's run through kept
        // pointers.
        collector.finish();
    } catch (const std::exception&) {
        // An exception ends this analysis but not the server; whatever was gathered before it is
        // still returned.
        facts.exit_code = 127;
    }
    // Closed only after the block above has destroyed the assembler, which was given this stream.
    std::fclose(console);
    if (facts.exit_code == kLineLimitExit) {
        facts.truncated = true;
        // Added directly rather than through diagnose(), so a full list of diagnostics can't keep
        // it out.
        facts.diagnostics.push_back({{0, 0, 0, 0},
                                     0,
                                     "the assembly stopped after " + std::to_string(line_limit) +
                                         " source lines (a macro or an include that never ends?)",
                                     {}});
    }
    return facts;
}

}  // namespace qz05::lsp
