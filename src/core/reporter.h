// The calls that run upwards, from the modules to the driver, which
// implements them:
// - Reporter: an error in the source, reported where a module finds it,
//   with what the module knows of it (where in the statement's line it is,
//   and its specifics: a value and its range, a name, a reason); the driver
//   builds the diagnostic record and hands it to its sink. An error ends
//   the reading of its statement, and the module returns kReported (or its
//   own failure value) so that its callers stop too. A fatal error ends the
//   run from where it was found.
// - SourceEvents: what the source reader does that other modules must see
//   (a file opened, which the debug file and the make dependencies record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/diagnostic.h"
#include "core/error_code.h"

namespace qz05 {

// Where in the statement's line an error is, as the module that finds it
// knows it; the driver finds the columns in the line.
enum class Where : uint8_t {
    Line,      // the line as a whole
    Token,     // the token the lexer read last
    Label,     // the label in the first column
    Mnemonic,  // the mnemonic, directive or macro name
    Field,     // the operand field
    Operand,   // one item of the operand field, counted from 0
};

// Which specifics the message of an error carries.
enum class Shape : uint8_t {
    None,
    Range,   // a value outside the range of what takes it
    Reach,   // a branch target at a displacement out of reach
    Name,    // the word, name or file the error is about
    Reason,  // why, in words
};

struct ErrorDetail {
    Where where = Where::Line;
    int item = 0;  // Operand: which one
    Shape shape = Shape::None;
    bool has_value = false;  // the value is the one the error is about
    int64_t value = 0;       // Range: the value; Reach: the displacement
    int32_t low = 0;         // Range: the allowed values
    int32_t high = 0;
    const char* what = "";              // Range: what takes them; Reason: why
    std::string name;                   // Name (also beside a Range or Reason)
    std::vector<DiagnosticNote> notes;  // what the module can say besides
    // Where the error is when that is not the line being read (an empty
    // file: it is that line).
    SourceLocation place;
};

// An error at a place in the line, with nothing more to say.
inline ErrorDetail at(Where where, int item = 0) {
    ErrorDetail d;
    d.where = where;
    d.item = item;
    return d;
}
// A value of operand `item` outside low..high, the range of `what`.
inline ErrorDetail out_of_range(int item, int64_t value, int32_t low, int32_t high, const char* what) {
    ErrorDetail d = at(Where::Operand, item);
    d.shape = Shape::Range;
    d.has_value = true;
    d.value = value;
    d.low = low;
    d.high = high;
    d.what = what;
    return d;
}
// An error whose cause is `why`.
inline ErrorDetail because(Where where, const char* why, int item = 0) {
    ErrorDetail d = at(where, item);
    d.shape = Shape::Reason;
    d.what = why;
    return d;
}
// An error about `name`.
inline ErrorDetail about(Where where, std::string name, int item = 0) {
    ErrorDetail d = at(where, item);
    d.shape = Shape::Name;
    d.name = std::move(name);
    return d;
}

// What a module returns after it has reported its statement's error: the
// statement failed, and nothing is left to report. (No ErrorCode is
// negative.)
constexpr int kReported = -1;

class Reporter {
public:
    // Reports an error of the statement being read: it is counted, the
    // rest of the line is dropped and the record goes to the sink. Returns
    // kReported. (The run ends here after "--max-errors" errors.)
    virtual int error(int code, const ErrorDetail& detail) = 0;
    int error(int code) { return error(code, ErrorDetail{}); }
    // Reports an error that ends the run, and ends it with `exit_code`.
    [[noreturn]] void fatal(int code, int exit_code, const ErrorDetail& detail) {
        report_fatal(code, detail);
        throw AsmExit{exit_code};
    }
    // A read of the file failed with the system's error number: the run
    // ends with exit code 2.
    [[noreturn]] void read_failed(const char* name, int error) {
        report_read_failure(name, error);
        throw AsmExit{2};
    }

protected:
    ~Reporter() = default;
    // The reports of fatal() and read_failed().
    virtual void report_fatal(int code, const ErrorDetail& detail) = 0;
    virtual void report_read_failure(const char* name, int error) = 0;
};

// The same reports out of line, for the modules' hot paths, which then
// build no record of their own: each returns kReported.
// A value of operand `item` outside low..high, the range of `what` (with
// `more` after it, when given).
[[gnu::cold, gnu::noinline]] int report_range(Reporter& reporter, int item, int64_t value, int32_t low, int32_t high,
                                              const char* what, const char* more = nullptr);
// An error at a place, and why (when `why` is given).
[[gnu::cold, gnu::noinline]] int report_at(Reporter& reporter, int code, Where where, const char* why = nullptr,
                                           int item = 0);
// An error about `value` at a place (`why`, when given, says more; `limit`
// is a limit it passed, or 0).
[[gnu::cold, gnu::noinline]] int report_value(Reporter& reporter, int code, Where where, int64_t value,
                                              const char* why = nullptr, int32_t limit = 0);
// An error about `name` at a place.
[[gnu::cold, gnu::noinline]] int report_about(Reporter& reporter, int code, Where where, const char* name);

// "No memory" at the current line: the run ends (exit code 4).
[[noreturn, gnu::cold, gnu::noinline]] void report_no_memory(Reporter& reporter);

class SourceEvents {
public:
    // A source file was opened: `name` as messages name it, `opened_as`
    // the name the host opened.
    virtual void source_opened(const char* name, const char* opened_as) = 0;
    // An empty statement of a file (a blank or comment line) was read
    // while a listing shows lines, and the reader passes over it: the
    // line is in the reader's line buffer, pending, for the sink to list.
    virtual void empty_statement_read() = 0;

protected:
    ~SourceEvents() = default;
};

}  // namespace qz05
