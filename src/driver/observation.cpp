// What an installed AssemblyObserver is told: the facts of each statement
// the statement loop assembles (gathered before its entry runs, while the
// line is the statement's own, and after, when its bytes are in the
// image), each macro call, each file read and each name pass 1 defines.
// None of it runs unless a tool installed an observer.
#include <string>

#include "driver/assembler.h"

namespace qz05 {

namespace {

// Whether a statement's operand field is an expression whose names are
// uses (a file name, a title, a macro's parameters or a structure's name
// are not).
bool field_uses_names(const OpcodeEntry& e) {
    switch (e.handler) {
    case Handler::Include:
    case Handler::Macro:
    case Handler::Struct:
    case Handler::Listing:
    case Handler::Reject: return false;
    default: return e.syntax_class != 0;
    }
}

}  // namespace

void Assembler::observe_line() {
    ObservedStatement& f = observed_;
    f.pass = st.pass;
    f.entry = nullptr;
    f.macro = nullptr;
    f.included.clear();
    f.address = st.location;
    f.byte_count = 0;
    f.shown_bytes = 0;
    f.cycles = 0;
    f.hc05_cycles = 0;
    f.has_form = false;
    f.failed = false;
    f.uses.clear();
    if (!observe_places_) return;
    const int top = reader_.depth();
    f.place = level_place(top);
    f.line.assign(reader_.line(), reader_.line_length() - 1);
    f.line_offset = reader_.piece_start(reader_.top());
    f.calls.clear();
    for (int i = top; i > 0; --i) {
        if (!reader_.frame(i).is_macro) continue;
        SourceLocation call = level_place(i - 1);
        call.column = entry_columns_[i];
        call.end_column = call.column == 0 ? 0 : call.column + int32_t(reader_.frame(i).name.size());
        f.calls.push_back(std::move(call));
    }
    const StatementParts parts = split_statement(f.line);
    observed_field_ = parts.field;
    if (!parts.mnemonic.empty()) {
        f.place.column = f.line_offset + parts.mnemonic.begin + 1;
        f.place.end_column = f.line_offset + parts.mnemonic.end + 1;
    }
}

void Assembler::begin_observation() {
    observe_line();
    observing_ = true;
    observed_file_.clear();
    // The count of errors so far says whether the statement adds one.
    observed_errors_ = st.error_count;
}

void Assembler::end_observation(const OpcodeEntry* entry) {
    ObservedStatement& f = observed_;
    observing_ = false;
    const Symbol* const macro = observed_macro_;
    observed_macro_ = nullptr;
    if (!entry) return;  // no instruction or directive: nothing assembled
    const OpcodeEntry& e = *entry;
    f.entry = &e;
    f.failed = st.error_count != observed_errors_;
    f.byte_count = stmt.byte_count;
    for (int i = 0; i < kObservedBytes && i < stmt.byte_count; ++i) {
        const uint32_t address = uint32_t(f.address) + uint32_t(i);
        if (address >= MemoryImage::kSize || !image_.used(uint16_t(address))) break;
        f.bytes[i] = image_.byte(uint16_t(address));
        f.shown_bytes = i + 1;
    }
    // With --cycles=hc05 the loop has retimed an encoder's statement to
    // the M68HC05 count: the HMOS one is the count before that.
    f.cycles = cpu_.retimes(e.handler) ? cpu_.hmos_cycles() : stmt.cycles;
    f.hc05_cycles = f.cycles;  // nop n counts alike on both
    if ((is_encoder(e.handler) || e.handler == Handler::DataNop) && f.shown_bytes > 0) {
        if (is_encoder(e.handler)) f.hc05_cycles = Cpu6805::hc05_cycles(f.bytes[0]);
        f.form = Cpu6805::addressing_form(f.bytes[0]);
        f.has_form = true;
    }
    if (e.handler == Handler::Include && !observed_file_.empty()) f.included = observed_file_;
    if (observe_places_ && field_uses_names(e)) {
        for (const TextRange& r : names_in(f.line, observed_field_)) {
            const std::string name = f.line.substr(size_t(r.begin), size_t(r.end - r.begin));
            if (const Symbol* sym = symbols_.find(name.c_str()))
                f.uses.push_back({sym, f.line_offset + r.begin + 1, f.line_offset + r.end + 1});
        }
    }
    observer_->statement_assembled(f);
    if (e.handler == Handler::Macro && st.pass == 0 && macro) {
        if (const MacroOrigin* origin = macros_.origin_of_body(macro->body))
            observer_->macro_defined(*macro, origin->params);
    }
}

void Assembler::observe_macro_call(const Symbol& macro, int32_t column) {
    observe_line();
    ObservedStatement& f = observed_;
    f.macro = &macro;
    f.place.column = column;
    f.place.end_column = column + int32_t(macro.name.size());
    f.uses.push_back({&macro, column, f.place.end_column});
    observer_->statement_assembled(f);
}

void Assembler::observe_definition(const Symbol& symbol, SourceLocation place) {
    if (symbol.type == SymMacro) observed_macro_ = &symbol;
    if (place.column == 0 && observing_) {
        // Defined at the end of its statement (a structure's name, a
        // macro's at its endm): placed in the statement's first line.
        for (const TextRange& r : names_in(observed_.line, {0, int(observed_.line.size())})) {
            if (observed_.line.compare(size_t(r.begin), size_t(r.end - r.begin), symbol.name) != 0 ||
                size_t(r.end - r.begin) != symbol.name.size())
                continue;
            place = observed_.place;
            place.column = observed_.line_offset + r.begin + 1;
            place.end_column = observed_.line_offset + r.end + 1;
            break;
        }
    }
    observer_->name_defined(symbol, place, !reader_.empty() && reader_.top_is_macro());
}

void Assembler::observe_file(const std::string& path) {
    observed_file_ = path;
    if (files_read_set_.count(path) == 0) observer_->file_read(path);
}

}  // namespace qz05
