// The include directive, which the driver owns: the search along the
// include path (the candidates tried, in order, and the first that opens),
// names used whole, and the extension that chooses a data include or a
// source include. It runs through the whole Assembler, since the directive
// takes its operand from the expression stack and hands a source include to
// the reader or a data include to the data readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "source/source_reader.h"
#include "assembler_probe.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::L;
using test::Line;
using test::read_all;
using test::RecordingFiles;

// The whole run object, for the include directive, which is the driver's.
struct RunReader {
    RecordingFiles files;
    RecordingSink sink;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    std::unique_ptr<Assembler> a;

    RunReader() {
        a = std::make_unique<Assembler>(out, err, files);
        a->install_sink(sink);
        probe().opt().quiet = true;
    }
    ~RunReader() {
        a.reset();
        std::fclose(out);
        std::fclose(err);
    }
    AssemblerProbe probe() { return AssemblerProbe(*a); }
    bool next(Line& line) {
        if (probe().reader().read_line() != 0) return false;
        std::string text = probe().reader().line();
        text.pop_back();
        line = {text, probe().reader().top().name, probe().reader().line_number(probe().reader().top())};
        return true;
    }
    std::string console() { return read_all(out); }
};

// The include directive run on `operand` with the main file t.a05 open and
// the given include path.
struct Include {
    RunReader r;
    int result = -1;
    Include(const char* include_path, const std::string& operand) {
        r.probe().image().alloc(-1);
        r.probe().opt().include_path = include_path;
        r.files.files["t.a05"] = "main\n";
        EXPECT_EQ(r.probe().reader().open_file("t.a05"), 0);
        r.files.tried.clear();
        r.probe().expr().push_string(operand.data(), operand.size());
        result = r.sink.outcome(r.probe().include_directive());
        EXPECT_EQ(r.probe().expr().top(), -1) << "the operand is taken";
    }
    std::string top_name() { return r.probe().reader().top().name; }
};

TEST(IncludeDirective, IncludePathCandidates) {
    // The first element is always the empty one: the name as written.
    Include none(";c:\\inc;d:\\asm\\", "x.i");
    EXPECT_EQ(none.result, ErrFileNotFound);
    EXPECT_EQ(none.r.files.tried, (std::vector<std::string>{"x.i", "c:\\inc/x.i", "d:\\asm\\x.i"}));
    EXPECT_EQ(none.r.probe().reader().depth(), 0);
    // The directive reports it (before any line of t.a05 was read).
    EXPECT_EQ(none.r.console(), "0:\n\"t.a05\",0 : File not found.\n");

    const char* const separators = ";a:;b/;;c\\";
    Include seps(separators, "x.i");
    EXPECT_EQ(seps.r.files.tried, (std::vector<std::string>{"x.i", "a:x.i", "b/x.i", "x.i", "c\\x.i"}));

    // The search stops at the first that opens, and the source is read
    // through that opening; the frame keeps the name as built, backslashes
    // and all.
    RunReader r;
    r.files.files["t.a05"] = "main\n";
    r.files.files["d:/asm/x.i"] = "found\n";
    r.files.files["e/x.i"] = "not this\n";
    r.probe().opt().include_path = ";c:\\inc;d:\\asm\\;e";
    ASSERT_EQ(r.probe().reader().open_file("t.a05"), 0);
    r.files.tried.clear();
    r.probe().expr().push_string("x.i", 3);
    EXPECT_EQ(r.probe().include_directive(), 0);
    EXPECT_EQ(r.files.tried, (std::vector<std::string>{"x.i", "c:\\inc/x.i", "d:\\asm\\x.i"}));
    ASSERT_EQ(r.probe().reader().depth(), 1);
    EXPECT_EQ(r.probe().reader().frame(1).name, "d:\\asm\\x.i");
    Line l;
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("found", 1, "d:\\asm\\x.i"));
}

TEST(IncludeDirective, IncludeNamesAreUsedWhole) {
    const std::string dir(70, 'd');
    Include whole((";" + dir).c_str(), "abcdefghij.a05");
    EXPECT_EQ(whole.result, ErrFileNotFound);
    ASSERT_EQ(whole.r.files.tried.size(), 2u);
    EXPECT_EQ(whole.r.files.tried[1], dir + "/abcdefghij.a05");
}

TEST(IncludeDirective, IncludeExtensionChoosesDataOrSource) {
    struct ExtCase {
        const char* name;
        bool source;
    };
    // clang-format off
    const ExtCase cases[] = {
        {"a.bin", false}, {"A.BIN", true}, {"a.Bin", true}, {"dir.bin/a", true}, {"a.bin.i", true},
        {"a", true},      {"x.s19", false}, {"x.hex", false}, {"x.HEX", true},
    };
    // clang-format on
    for (const ExtCase& c : cases) {
        RunReader r;
        r.probe().image().alloc(-1);
        r.files.files["t.a05"] = "main\n";
        r.files.files[c.name] = "";  // an empty file: valid in every form
        ASSERT_EQ(r.probe().reader().open_file("t.a05"), 0);
        r.probe().expr().push_string(c.name, std::strlen(c.name));
        EXPECT_EQ(r.probe().include_directive(), 0) << c.name;
        EXPECT_EQ(r.probe().reader().depth(), c.source ? 1 : 0) << c.name;
    }
}

}  // namespace
}  // namespace qz05
