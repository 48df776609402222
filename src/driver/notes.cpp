// The notes of the diagnostic records that need more than the line of the
// error: where a name was defined (gathered through the symbol table's
// observer while notes are wanted), where the `if`s still open stand, and
// the hints for the slips a new user makes (an upper-case mnemonic, a label
// that is not in the first column, a label on a macro call, "#<" for the
// low byte, a macro name taken by a label).
#include <string>

#include "driver/assembler.h"

namespace qz05 {

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string text_of(const std::string& line, TextRange r) {
    return r.empty() ? std::string() : line.substr(size_t(r.begin), size_t(r.end - r.begin));
}

// The first word of a field (up to a blank), as the mnemonic of a line
// whose label was indented would be.
TextRange first_word(const std::string& line, TextRange field) {
    int end = field.begin;
    while (end < field.end && line[size_t(end)] != ' ' && line[size_t(end)] != '\t') ++end;
    return {field.begin, end};
}

}  // namespace

SourceLocation Assembler::place_of_name(const std::string& name) const {
    SourceLocation place;
    if (reader_.empty()) return place;  // the command line's names
    place = level_place(reader_.depth());
    const std::string line(reader_.line(), reader_.line_length() - 1);
    for (const TextRange& r : names_in(line, {0, int(line.size())})) {
        if (text_of(line, r) != name) continue;
        const int32_t offset = reader_.piece_start(reader_.top());
        place.column = offset + r.begin + 1;
        place.end_column = offset + r.end + 1;
        break;
    }
    return place;
}

void Assembler::symbol_defined(const Symbol& symbol) {
    const SourceLocation place = place_of_name(symbol.name);
    if (observer_) observe_definition(symbol, place);
    definitions_[&symbol] = place;
    def_order_[&symbol] = phases_.recorded();
}

void Assembler::symbol_first_used(const Symbol& symbol, const char* spelled) {
    // Placed at the use, for the report at the end of pass 1 if nothing
    // defines it: the name in the line (the direct reader's), the token
    // the lexer has just read, or the name's first word in the line.
    if (reader_.empty()) return;
    Diagnostic d = statement_diagnostic(ErrUndefinedLabel, about(Where::Line, symbol.name));
    const char* line = reader_.line();
    const auto size = int32_t(symbol.name.size());
    int32_t begin = -1;
    if (spelled >= line && spelled < line + reader_.line_length()) begin = int32_t(spelled - line);
    else if (lexer_.token_start() >= line && lexer_.token_start() < line + reader_.line_length() &&
             std::string(lexer_.token_start(), size_t(lexer_.scan_position() - lexer_.token_start())) == symbol.name)
        begin = int32_t(lexer_.token_start() - line);
    if (begin >= 0) {
        d.location.column = d.source_offset + begin + 1;
        d.location.end_column = d.location.column + size;
    } else {
        const SourceLocation place = place_of_name(symbol.name);
        d.location.column = place.column;
        d.location.end_column = place.end_column;
    }
    first_uses_[&symbol] = std::move(d);
}

void Assembler::sync_open_ifs() {
    const size_t open = size_t(conditionals_.cond_depth() + conditionals_.cond_skip_depth());
    if (open_ifs_.size() > open) open_ifs_.resize(open);
}

void Assembler::add_hints(Diagnostic& d, const std::string& line, const StatementParts& parts,
                          const std::string& name) {
    auto at = [&](TextRange r) {
        SourceLocation l = d.location;
        l.column = d.source_offset + r.begin + 1;
        l.end_column = d.source_offset + r.end + 1;
        return l;
    };
    auto note = [&](SourceLocation where, std::string message) {
        d.notes.push_back({std::move(where), std::move(message)});
    };
    const std::string word = text_of(line, parts.mnemonic);
    const std::string label = text_of(line, parts.label);
    const Symbol* sym = word.empty() ? nullptr : symbols_.find(word.c_str());
    switch (d.code) {
    case ErrInvalidMnemonic: {
        if (d.location.column != d.source_offset + parts.mnemonic.begin + 1) break;  // not the mnemonic
        if (!opt.ignore_case && InstructionTable::find(word.c_str(), true)) {
            std::string lower = word;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            note(at(parts.mnemonic), "mnemonics are lower case: write " + quoted(lower) + ", or assemble with -i");
        } else if (sym && sym->type == SymMacro && !label.empty()) {
            note(at(parts.label),
                 "a macro call takes no label: put " + quoted(label) + " on a line of its own before the call");
        } else if (sym && sym->body && sym->type != SymMacro) {
            const auto def = definitions_.find(sym);
            if (def != definitions_.end())
                note(def->second, "the label " + quoted(word) + " defined here took the name of the macro");
            if (const MacroOrigin* origin = macros_.origin_of_body(sym->body))
                note({origin->file, origin->line, 1, 1 + int32_t(word.size())},
                     "the macro " + quoted(word) + " is defined here");
        } else if (label.empty() && !parts.field.empty()) {
            const std::string next = text_of(line, first_word(line, parts.field));
            const Symbol* next_sym = symbols_.find(next.c_str());
            if (InstructionTable::find(next.c_str(), opt.ignore_case) || (next_sym && next_sym->type == SymMacro))
                note(at(parts.mnemonic),
                     quoted(word) + " is read as the mnemonic: a label must start in the first column");
        }
        break;
    }
    case ErrNoLabelAllowed:
        note(at(parts.label),
             quoted(word) + " takes no label: put " + quoted(label) + " on a line of its own before it");
        break;
    case ErrOpcodeAsLabel:
        note(at(parts.label),
             "a word in the first column is a label: indent " + quoted(label) + " to use it as an instruction");
        break;
    case ErrRedefinition:
        if (const Symbol* again = symbols_.find(name.c_str())) {
            const auto def = definitions_.find(again);
            if (def != definitions_.end()) note(def->second, quoted(name) + " was first defined here");
        }
        break;
    case ErrExpectingLabel:
        if (name == "=" && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            note(d.location, "the label of 'label = value' stands in the first column");
        else if ((name == "x" || name == "hi" || name == "lo") && d.location.column == d.source_offset + 1)
            note(d.location, quoted(name) + " is a word of operands (x, hi, lo): it cannot be a label");
        break;
    case ErrUndefinedLabel:
        // A name pass 2 meets first, on a line an if of changed condition
        // had pass 1 skip.
        if (st.pass == 1 && !phase_.cause.empty()) note(phase_.cause_place, phase_.cause);
        break;
    case ErrSyntax:
        if (line.compare(size_t(parts.field.begin), 2, "#<") == 0 ||
            line.compare(size_t(parts.field.begin), 2, "#>") == 0)
            note(at(parts.field), "use 'lo' or 'hi' for the low or high byte; '<' and '>' choose the addressing form");
        break;
    default: break;
    }
}

}  // namespace qz05
