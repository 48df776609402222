// A driver test's way into an Assembler: the records, the modules and the
// directives that a run keeps to itself, reached as the statement loop
// reaches them.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/diagnostic.h"
#include "core/reporter.h"
#include "driver/assembler.h"

namespace qz05 {

// A sink installed in a run: it keeps the records the run hands on.
struct RecordingSink : DiagnosticSink {
    std::vector<Diagnostic> records;
    void diagnose(const Diagnostic& d) override { records.push_back(d); }
    // What a directive's result `r` comes to: the code it reported (after
    // one report it returns kReported), or what it returned when it
    // reported nothing. The records so far are cleared.
    int outcome(int r) {
        int code = r;
        if (r == kReported) {
            EXPECT_EQ(records.size(), 1u);
            code = records.empty() ? 0 : records.back().code;
        } else {
            EXPECT_TRUE(records.empty()) << "reported " << records.back().code << " and returned " << r;
        }
        records.clear();
        return code;
    }
};

class AssemblerProbe {
public:
    explicit AssemblerProbe(Assembler& a) : a_(a) {}

    AsmOptions& opt() { return a_.opt; }
    AsmState& st() { return a_.st; }
    MemoryImage& image() { return a_.image_; }
    SymbolTable& symbols() { return a_.symbols_; }
    Conditionals& conditionals() { return a_.conditionals_; }
    SourceReader& reader() { return a_.reader_; }
    Listing& listing() { return a_.listing_; }
    ExprStack& expr() { return a_.expr_; }
    Lexer& lexer() { return a_.lexer_; }
    Structures& structures() { return a_.structures_; }
    Macros& macros() { return a_.macros_; }
    // The run's diagnostics, as the modules report to them.
    Reporter& reporter() { return a_; }

    // The directives of the driver, with the operands on the expression
    // stack; `argument` is the table entry's.
    int include_directive() { return a_.include_directive(0); }
    int if_directive() { return a_.if_directive(0); }
    int else_directive() { return a_.else_directive(0); }
    int endif_directive() { return a_.endif_directive(0); }
    int struct_directive() { return a_.struct_directive(0); }
    int listing_directive(uint16_t argument) { return a_.listing_directive(argument); }

private:
    Assembler& a_;
};

}  // namespace qz05
