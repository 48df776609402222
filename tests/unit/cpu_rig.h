// The rig of the CPU module's tests: the records and every module below the
// driver, wired by reference as the driver wires them, with a reporter that
// records the codes it is given.
#pragma once

#include <cstdio>
#include <memory>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "cpu6805/cpu6805.h"
#include "listing/listing.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/parser.h"
#include "operand/structures.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "test_support.h"

namespace qz05::test {

struct CloseFile {
    void operator()(FILE* f) const { std::fclose(f); }
};

struct Rig {
    AsmOptions opt;
    AsmState st;
    Statement stmt;
    MemoryFiles files;
    RecordingReporter reporter;
    RecordingEvents events;
    std::unique_ptr<FILE, CloseFile> progress{std::tmpfile()};
    MemoryImage image{st, stmt};
    SymbolTable symbols{reporter};
    Conditionals conditionals;
    SourceReader reader{opt, st, conditionals, files, reporter, events, progress.get()};
    Listing listing{opt, st, stmt, reader, image};
    ExprStack expr;
    Lexer lexer{opt, st, stmt, reader, expr, symbols, reporter};
    Structures structures{expr, symbols, listing, lexer, reporter};
    DirectReader direct{opt, st, stmt, reader, expr, symbols, lexer};
    OperandParser parser{st, lexer, direct, expr, structures, reporter};
    Cpu6805 cpu{opt, st, stmt, expr, image, symbols, reporter};

    // What a handler's result comes to (test::outcome).
    int outcome(int r) { return test::outcome(reporter, r); }
};

// A handler the instruction table names and the Cpu6805 operation the
// driver's dispatch calls for it.
struct HandlerCall {
    Handler handler;
    int (Cpu6805::*operation)(uint16_t);
};

}  // namespace qz05::test
