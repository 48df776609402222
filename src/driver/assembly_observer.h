// What a tool learns of an assembly beyond its outputs: each statement the
// run assembled (where it stands, its address, bytes, addressing form and
// cycles, the file an include opened, the names its operands use) and
// each name's definition, as the run meets them. A language server
// installs an AssemblyObserver with Assembler::install_observer; the
// command line installs none, and then each place that would tell one
// costs a test of a null pointer. The driver calls it from its statement
// loop, its macro calls and its symbol observer; the symbols named stay
// valid while the Assembler lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/diagnostic.h"
#include "cpu6805/cpu6805.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// A name an operand uses, and where: the 1-based byte columns in the
// statement's physical line (the end one past the name), as the line was
// read (in a macro body line, the expanded text).
struct NameUse {
    const Symbol* symbol = nullptr;
    int32_t column = 0;
    int32_t end_column = 0;
};

// The bytes of a statement that a tool shows, at most.
constexpr int kObservedBytes = 8;

struct ObservedStatement {
    int16_t pass = 0;
    // The file as opened and the line; in a macro expansion, the line of
    // the definition the body line came from. The columns are those of
    // the mnemonic, directive or macro name.
    SourceLocation place;
    // The line as the assembler read it, without its line end, and the
    // bytes of its physical line before it (a piece of a cut line).
    std::string line;
    int32_t line_offset = 0;
    // In an expansion, the call of each level of it, the innermost first:
    // the line of the call and the column of the macro's name.
    std::vector<SourceLocation> calls;
    const OpcodeEntry* entry = nullptr;  // the instruction or directive
    const Symbol* macro = nullptr;       // or the macro called
    std::string included;                // include: the file opened, as opened
    uint16_t address = 0;                // the location counter at its start
    int32_t byte_count = 0;
    int shown_bytes = 0;  // how many of bytes[] were emitted
    uint8_t bytes[kObservedBytes] = {};
    int cycles = 0;       // as the run counts them (the HMOS parts)
    int hc05_cycles = 0;  // the M68HC05 parts' count of the same code
    bool has_form = false;
    AddressingForm form = AddressingForm::Inherent;
    bool failed = false;  // an error was reported in it
    std::vector<NameUse> uses;
};

class AssemblyObserver {
public:
    // A pass starts (0 or 1): what the statements of pass 0 said is
    // superseded when pass 1 runs.
    virtual void pass_started(int16_t pass) = 0;
    // The run read a source or data file, named as it was opened (each
    // once).
    virtual void file_read(const std::string& opened_as) = 0;
    // A statement was assembled (a macro call too, before its expansion).
    virtual void statement_assembled(const ObservedStatement& facts) = 0;
    // A name was defined in pass 1 at `place` (the columns of the name;
    // in an expansion, on the line of the definition it came from, as
    // the expanded line had them); no file for the command line's names.
    virtual void name_defined(const Symbol& symbol, const SourceLocation& place, bool in_expansion) = 0;
    // A macro was defined (pass 1), with its parameters.
    virtual void macro_defined(const Symbol& macro, const std::vector<std::string>& params) = 0;
    // Whether the statements need their places: the file, line, columns
    // and text, the calls, and the names their operands use. An observer
    // that only looks at addresses and bytes says no, and the run spares
    // itself finding them (a statement then has no place, line or uses;
    // a macro call still names its macro).
    virtual bool wants_places() const { return true; }

protected:
    ~AssemblyObserver() = default;
};

}  // namespace qz05
