// The rig of the operand parser's tests: the records and the modules an
// operand parse works with, on one in-memory file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "core/token.h"
#include "listing/listing.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/parser.h"
#include "operand/structures.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "line_dropping_reporter.h"
#include "test_support.h"

namespace qz05::test {

// The records and the modules an operand parse works with, wired by
// reference as the driver wires them, on one in-memory file. The listing
// (which the structures list their lines to) has no stream.
struct Rig {
    AsmOptions opt;
    AsmState st;
    Statement stmt;
    MemoryFiles files;
    FILE* progress = std::tmpfile();
    LineDroppingReporter reporter;
    RecordingEvents events;
    Conditionals conditionals;
    SourceReader reader{opt, st, conditionals, files, reporter, events, progress};
    SymbolTable symbols{reporter};
    MemoryImage image{st, stmt};
    Listing listing{opt, st, stmt, reader, image};
    ExprStack expr;
    Lexer lexer{opt, st, stmt, reader, expr, symbols, reporter};
    Structures structures{expr, symbols, listing, lexer, reporter};
    DirectReader direct{opt, st, stmt, reader, expr, symbols, lexer};
    OperandParser parser{st, lexer, direct, expr, structures, reporter};

    explicit Rig(const std::string& source) {
        reporter.lexer = &lexer;
        reporter.reader = &reader;
        files.files["t.a05"] = source;
        symbols.begin_pass(st.pass);
        EXPECT_EQ(reader.open_file("t.a05"), 0);
        reader.begin_pass();
        lexer.begin_pass();
    }
    ~Rig() {
        reader.close_all();
        std::fclose(progress);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Parses an operand field that starts with `start`, as the statement
    // loop sets it up.
    int parse(int start) {
        if (start == TokStruct) lexer.set_struct_mode(true);
        return parser.parse(start);
    }
    const std::vector<int>& codes() const { return reporter.codes; }
    // The statement loop's next token after the parse.
    int next_statement_token() { return lexer.next_token(LexMode::Statement); }
};

}  // namespace qz05::test
