// The two calls that run upwards, from the modules to the driver, which
// implements both:
// - Reporter: an error in the source, reported the moment a module finds
//   it (it counts the error, drops the rest of the line and prints the
//   diagnostic; "No memory" ends the run), and a file that the system
//   failed to read, which ends the run.
// - SourceEvents: what the source reader does that other modules must see
//   (a file opened, which the debug file and the make dependencies record).
#pragma once

#include <cstdint>

namespace qz05 {

class Reporter {
public:
    // Reports an ErrorCode; for ErrNoMemory it does not return.
    virtual void report_error(int code) = 0;
    // A read of the file failed with the system's error number: the run
    // ends with exit code 2.
    [[noreturn]] virtual void read_failed(const char* name, int error) = 0;

protected:
    ~Reporter() = default;
};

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
