// Small helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error_code.h"
#include "core/host_file.h"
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

// A reporter that records the error codes it is given and what the
// modules said of each; a fatal error ends the run, as the program's does.
struct RecordingReporter : Reporter {
    std::vector<int> codes;
    std::vector<ErrorDetail> details;
    // The file and error number of a failed read (which ends the run).
    std::string failed_name;
    int failed_error = 0;
    using Reporter::error;
    int error(int code, const ErrorDetail& detail) override {
        codes.push_back(code);
        details.push_back(detail);
        return kReported;
    }
    void report_fatal(int code, const ErrorDetail& detail) override { error(code, detail); }
    // The code of the last report, or 0.
    int last() const { return codes.empty() ? 0 : codes.back(); }
    void report_read_failure(const char* name, int error) override {
        failed_name = name;
        failed_error = error;
    }
};

// What a module's result `r` comes to: the code it reported (a module
// returns kReported after one report), or what it returned when it
// reported nothing (0, or the memory image's pending error). The reports
// so far are cleared for the next call.
inline int outcome(RecordingReporter& reporter, int r) {
    int code = r;
    if (r == kReported) {
        EXPECT_EQ(reporter.codes.size(), 1u);
        code = reporter.last();
    } else {
        EXPECT_TRUE(reporter.codes.empty()) << "reported " << reporter.last() << " and returned " << r;
    }
    reporter.codes.clear();
    reporter.details.clear();
    return code;
}

// An event sink that records the files the reader opened and the empty
// statements it passed over while listing.
struct RecordingEvents : SourceEvents {
    std::vector<std::string> opened;
    // Called for each empty statement passed over while listing.
    std::function<void()> on_empty_statement;
    void empty_statement_read() override {
        if (on_empty_statement) on_empty_statement();
    }
    void source_opened(const char* name, const char* opened_as) override {
        opened.push_back(std::string(name) + (std::string(name) == opened_as ? "" : " as " + std::string(opened_as)));
    }
};

// The pieces of a text between separators (an empty text is one piece).
inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i; (i = s.find(sep, start)) != std::string::npos; start = i + 1)
        parts.push_back(s.substr(start, i - start));
    parts.push_back(s.substr(start));
    return parts;
}

// In-memory files that remember every name opened, in order.
class RecordingFiles : public MemoryFiles {
public:
    std::vector<std::string> tried;
    int open_raw(const char* name) override {
        tried.push_back(name);
        return MemoryFiles::open_raw(name);
    }
};

// One delivered line: its text without the line end, the top frame's name
// and line number at delivery.
struct Line {
    std::string text;
    std::string frame;
    int32_t number;
    bool operator==(const Line& o) const { return text == o.text && frame == o.frame && number == o.number; }
};

inline void PrintTo(const Line& l, std::ostream* os) {
    *os << "{\"" << l.text << "\", " << l.frame << ", " << l.number << "}";
}

// A line of the file t.a05 (or of `frame`).
inline Line L(const std::string& text, int32_t number, const char* frame = "t.a05") { return {text, frame, number}; }

}  // namespace qz05::test
