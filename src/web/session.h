// The playground's assembler: one whole run of the real assembler over
// files held in memory, for the browser page (through the C entry points
// of web/exports.cpp) and for the Node test that holds it to the command
// line. A Session is given the files (the main source, includes, data
// files) and the command line's arguments, runs the assembly, and writes
// what the run made of them as one JSON text: the exit code, the console
// text of standard output and standard error, every file the run wrote
// (listing, object, symbol files), the diagnostic records in the gnu form
// with their places and notes, the symbol table, and the pieces of memory
// each statement of pass 2 filled, as code or data. A run touches neither
// the disk nor the process's signals: the files are a MemoryFiles and the
// console streams are buffers of the session.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/host_file.h"

namespace qz05::web {

class Session {
public:
    // A file the run may read, under `name` as the options name it.
    void add_file(const std::string& name, std::string data) { inputs_[name] = std::move(data); }
    // The next argument of the command line (without the program's name).
    void add_argument(const std::string& argument) { arguments_.push_back(argument); }
    // Forgets the files and arguments given so far.
    void clear() {
        inputs_.clear();
        arguments_.clear();
    }
    // Runs one assembly of the files with the arguments and returns the
    // results as JSON (every string's characters stand for bytes 0..255).
    const std::string& run();

private:
    std::map<std::string, std::string> inputs_;
    std::vector<std::string> arguments_;
    std::string result_;
};

}  // namespace qz05::web
