// A reporter for the tests of the lexer and the parser.
#pragma once

#include <vector>

#include "operand/lexer.h"
#include "source/source_reader.h"
#include "test_support.h"

namespace qz05::test {

// A reporter that keeps the Reporter contract towards the lexer as the
// driver's does: the rest of the line is dropped. It records each code and
// the line of the file being read when it came (0 once the input ended).
struct LineDroppingReporter : RecordingReporter {
    Lexer* lexer = nullptr;
    const SourceReader* reader = nullptr;
    std::vector<int> lines;
    using Reporter::error;
    int error(int code, const ErrorDetail& detail) override {
        lines.push_back(reader ? int(reader->current_line()) : -1);
        if (lexer) lexer->discard_line();
        return RecordingReporter::error(code, detail);
    }
};

}  // namespace qz05::test
