// Small helpers shared by the unit tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/reporter.h"

namespace qz05::test {

// Everything written to a stream so far, read back from its start.
inline std::string read_all(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

// A reporter that records the error codes it is given; "No memory" ends
// the run, as the program's does.
struct RecordingReporter : Reporter {
    std::vector<int> codes;
    void report_error(int code) override {
        codes.push_back(code);
        if (code == ErrNoMemory) throw AsmExit{4};
    }
};

// An event sink that records the files the reader opened.
struct RecordingEvents : SourceEvents {
    std::vector<std::string> opened;
    void source_opened(const char* name, const char* opened_as) override {
        opened.push_back(std::string(name) + (std::string(name) == opened_as ? "" : " as " + std::string(opened_as)));
    }
};

}  // namespace qz05::test
