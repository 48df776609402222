// Phase errors that name their cause, in the records with notes: pass 2
// finds each statement of pass 1 again (PhaseTracker), and the first whose
// length differs (or that stands apart from the statements before it) is
// reported at that statement, with a note on the cause when it is known: an
// error of the statement in pass 2, a name that pass 1 did not know yet, an
// `if` whose condition changed, a macro defined again after a call. The
// labels that then move with it (and the calls and jumps that cannot keep
// their form) are counted as the default form counts them but folded into
// one note. The report is made once a phase error shows, and shown at the
// end of pass 2 (or before the run ends), when its counts are known.
#include <string>

#include "driver/assembler.h"

namespace qz05 {

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string bytes(int32_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string address(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "$%04X", v & 0xFFFF);
    return buf;
}

std::string place_text(const SourceLocation& l) { return l.file + ":" + std::to_string(l.line); }

}  // namespace

void Assembler::track_statement() {
    StatementFacts f;
    f.key = phases_.key(reader_.current_file_number(), reader_.current_line());
    f.location = st.location;
    f.length = stmt.byte_count;
    f.is_if = stmt_is_if_;
    f.condition = stmt_condition_;
    f.body = stmt_body_;
    stmt_is_if_ = false;
    stmt_body_ = nullptr;
    const bool had_error = st.error_count > errors_seen_;
    errors_seen_ = st.error_count;
    const StatementChange c = phases_.statement(f);
    if (st.pass == 0 || reader_.empty()) return;
    if (c.condition_changed || c.body_changed) note_phase_cause(c);
    // A statement without bytes that stands apart (a call, an include)
    // leaves it to the next statement that has some.
    if (c.length_changed || (c.moved && f.length != 0)) note_phase_difference(c, f, had_error);
}

void Assembler::note_phase_cause(const StatementChange& c) {
    SourceLocation here = level_place(reader_.depth());
    here.column = word_column(Where::Mnemonic);
    phase_.cause_place = here;
    if (c.condition_changed) {
        phase_.cause = std::string("the condition of this 'if' is ") + (c.before.condition ? "false" : "true") +
                       " in pass 2 but was " + (c.before.condition ? "true" : "false") + " in pass 1";
        return;
    }
    // The body pass 2 expands is the one stored last.
    const std::string& word = reader_.top().name;
    const Symbol* sym = symbols_.find(word.c_str());
    const MacroOrigin* origin = sym ? macros_.origin_of_body(sym->body) : nullptr;
    phase_.cause = "the macro " + quoted(word) + " called here was defined again after this call" +
                   (origin ? ", at " + origin->file + ":" + std::to_string(origin->line) : std::string()) +
                   "; pass 2 expands that definition";
}

void Assembler::note_phase_difference(const StatementChange& c, const StatementFacts& f, bool had_error) {
    if (phase_.found) {
        if (++phase_.more == 1) {
            phase_.second = level_place(reader_.depth());
            phase_.second.column = word_column(Where::Mnemonic);
        }
        return;
    }
    phase_.found = true;
    Diagnostic d = statement_diagnostic(ErrPhase, at(Where::Mnemonic));
    d.counted = false;
    d.classic = ClassicText{};  // no such line in the default form
    const std::string base = error_text(ErrPhase);
    if (!c.found)
        d.message = base + ": this statement takes " + bytes(f.length) + " in pass 2 but pass 1 did not assemble it";
    else if (c.length_changed)
        d.message = base + ": this statement takes " + bytes(f.length) + " in pass 2 but took " +
                    std::to_string(c.before.length) + " in pass 1";
    else
        d.message = base + ": this statement is at " + address(f.location) + " in pass 2 but was at " +
                    address(c.before.location) + " in pass 1";
    phase_cause_note(d, c, f, had_error);
    phase_.record = std::move(d);
}

void Assembler::phase_cause_note(Diagnostic& d, const StatementChange& c, const StatementFacts& f, bool had_error) {
    auto note = [&](SourceLocation where, std::string text) {
        d.notes.insert(d.notes.begin(), DiagnosticNote{std::move(where), std::move(text)});
    };
    if (had_error && c.found) {
        note(d.location, "the error above left this statement with " + std::to_string(f.length) + " of the " +
                             bytes(c.before.length) + " pass 1 gave it");
        return;
    }
    // A name the statement uses that pass 1 had not met yet: it sized the
    // statement for any value.
    const StatementParts parts = split_statement(d.source_line);
    for (const TextRange& r : names_in(d.source_line, parts.field)) {
        const std::string name = d.source_line.substr(size_t(r.begin), size_t(r.end - r.begin));
        const Symbol* sym = symbols_.find(name.c_str());
        const auto order = sym ? def_order_.find(sym) : def_order_.end();
        if (!c.found || order == def_order_.end() || order->second <= c.index) continue;
        const auto def = definitions_.find(sym);
        const std::string where = def != definitions_.end() ? place_text(def->second) : std::string("later");
        SourceLocation at = d.location;
        at.column = d.source_offset + r.begin + 1;
        at.end_column = d.source_offset + r.end + 1;
        if (sym->value >= 0 && sym->value <= 0xFF)
            note(at, quoted(name) + " was not defined yet; it is defined in page zero at " + where + "; write '<" +
                         name + "' or define it before its first use");
        else
            note(at, quoted(name) + " was not defined yet when pass 1 sized this statement; it is defined at " + where);
        return;
    }
    if (!phase_.cause.empty()) note(phase_.cause_place, phase_.cause);
}

bool Assembler::fold_phase_error(const ErrorDetail& detail, const SourceLocation& where) {
    if (!phase_.found) return false;
    if (detail.shape == Shape::Reason) {
        // A call or jump that finds no call or jump of pass 1 at its
        // address: pass 1 placed it elsewhere.
        ++phase_.jumps;
        return true;
    }
    const Symbol* sym = symbols_.find(detail.name.c_str());
    if (!sym || !detail.has_value) return false;
    // A label is checked after its statement was compared; a value of
    // equ or set before.
    const int32_t drift = std::string(detail.what) == "address" ? phases_.drift_at_last() : phases_.drift();
    const auto moved = int32_t(int16_t(uint16_t(uint32_t(detail.value) - uint32_t(sym->value))));
    if (moved != drift || moved == 0) return false;
    if (phase_.labels++ == 0) {
        phase_.first_label = where;
        phase_.low = phase_.high = moved;
    }
    if (moved < phase_.low) phase_.low = moved;
    if (moved > phase_.high) phase_.high = moved;
    return true;
}

void Assembler::flush_phase_report() {
    if (!phase_.found || (phase_.labels == 0 && phase_.jumps == 0)) return;
    Diagnostic d = std::move(phase_.record);
    phase_.found = false;
    if (phase_.more > 0)
        d.notes.push_back({phase_.second, std::to_string(phase_.more) + " more statement" +
                                              (phase_.more == 1 ? "" : "s") +
                                              " changed length between the passes; the next is here"});
    std::string moved;
    if (phase_.labels > 0) {
        const auto by = [](int32_t v) { return v < 0 ? -v : v; };
        const int32_t a = by(phase_.low) < by(phase_.high) ? by(phase_.low) : by(phase_.high);
        const int32_t b = by(phase_.low) < by(phase_.high) ? by(phase_.high) : by(phase_.low);
        moved = std::to_string(phase_.labels) + " label" + (phase_.labels == 1 ? "" : "s") + " moved by " +
                (a == b ? bytes(a) : std::to_string(a) + " to " + bytes(b));
    }
    if (phase_.jumps > 0)
        moved += (moved.empty() ? "" : " and ") + std::to_string(phase_.jumps) + " call" +
                 (phase_.jumps == 1 ? "" : "s") + " or jump" + (phase_.jumps == 1 ? "" : "s") +
                 " lost the form pass 1 gave " + (phase_.jumps == 1 ? "it" : "them");
    const bool one = phase_.labels + phase_.jumps == 1;
    d.notes.push_back(
        {phase_.labels > 0 ? phase_.first_label : d.location,
         moved + (one ? "; counted as a phase error, not shown" : "; counted as phase errors, not shown one by one")});
    diagnose(d);
}

}  // namespace qz05
