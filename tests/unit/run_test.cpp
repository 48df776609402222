// Whole assemblies run in one process, from files held in memory: two runs
// of the same command line give identical results, a run leaves nothing
// behind for the next (options, -D names, the symbol table, the image),
// the main source that disappears between the search and a pass ends the
// run with exit code 2 and the message in its form without a file, and a
// read that fails, wherever it comes, ends the run with exit code 2 and the
// file's name, never passing for the end of the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "driver/assembler.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::read_all;

// Lets the main source open a given number of times only, so that it is
// found by the search and then missing when a pass opens it.
class VanishingFiles : public MemoryFiles {
public:
    std::string name;
    int opens_left = 1000;
    int open_raw(const char* n) override {
        if (name == n && opens_left-- <= 0) return -1;
        return MemoryFiles::open_raw(n);
    }
};

struct Result {
    int code = -1;
    std::string out, err;
    std::map<std::string, std::string> files;
    bool operator==(const Result& o) const {
        return code == o.code && out == o.out && err == o.err && files == o.files;
    }
};

// One assembly with its own console streams; the files it writes come back
// in `files`, next to the sources it was given.
Result assemble(MemoryFiles& files, std::vector<const char*> args) {
    args.insert(args.begin(), "qz05");
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    Result r;
    {
        Assembler a(out, err, files);
        r.code = a.run(int(args.size()), args.data());
    }
    r.out = read_all(out);
    r.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    r.files = files.files;
    return r;
}

Result assemble(const std::map<std::string, std::string>& sources, std::vector<const char*> args) {
    MemoryFiles files;
    files.files = sources;
    return assemble(files, std::move(args));
}

const std::map<std::string, std::string> kProgram = {
    {"prog.a05",
     "        org     $100\n"
     "start   lda     #FOO\n"
     "        include \"part.i\"\n"
     "        if      DEBUG\n"
     "        nop\n"
     "        endif\n"
     "count   set     1\n"
     "count   set     count+1\n"
     "loop    bra     loop\n"
     "        db      count\n"},
    {"part.i", "        jsr     start\n"},
};

TEST(Run, TheSameRunTwiceGivesTheSameResult) {
    const std::vector<const char*> args = {"-DFOO=7", "-D", "-l", "-t", "-g", "-s", "-v", "prog.a05"};
    Result first = assemble(kProgram, args);
    Result second = assemble(kProgram, args);
    EXPECT_EQ(first.code, 0);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.err, second.err);
    ASSERT_EQ(first.files.count("prog.s19"), 1u);
    EXPECT_EQ(first.files.at("prog.s19"),
              "S10B0100A607ADFC9D20FE02E0\n"
              "S5030001FB\n");
    EXPECT_EQ(first.files.count("prog.lst"), 1u);
    EXPECT_EQ(first.files.count("prog.dbg"), 1u);
    EXPECT_EQ(first.files.at("prog.dbg"), second.files.at("prog.dbg"));
}

TEST(Run, ARunLeavesNothingForTheNext) {
    // A run with its own options, names and errors in between ...
    Result alone = assemble(kProgram, {"-q", "-l", "prog.a05"});
    std::map<std::string, std::string> broken = kProgram;
    broken["prog.a05"] += "        lda     #300\nstart   nop\n";
    MemoryFiles files;
    files.files = broken;
    Result bad = assemble(files, {"-q", "-i", "-n", "-z", "-DFOO=9", "-DDEBUG", "-h0", "-w132", "prog.a05"});
    EXPECT_EQ(bad.code, 3);
    // ... and the next run on the same files sees none of it: no DEBUG, no
    // FOO (so the run fails on it exactly as a first run does), no -n.
    files.files = kProgram;
    Result after = assemble(files, {"-q", "-l", "prog.a05"});
    EXPECT_TRUE(after == alone);
    EXPECT_EQ(after.code, 3);
    EXPECT_EQ(after.out,
              "try \"prog.a05\"\n"
              "File prog.a05, Line 2 : Undefined label FOO\n"
              "11 lines read, 1 error in pass 1.\n");

    std::map<std::string, std::string> with_foo = kProgram;
    with_foo["prog.a05"] = "FOO     equ     7\n" + with_foo["prog.a05"];
    files.files = with_foo;
    Result clean1 = assemble(files, {"-q", "-l", "prog.a05"});
    Result clean2 = assemble(files, {"-q", "-l", "prog.a05"});
    EXPECT_EQ(clean1.code, 0);
    EXPECT_TRUE(clean1 == clean2);
    // The bsr of the optimised jsr, and no nop since DEBUG is undefined.
    EXPECT_EQ(clean1.files.at("prog.bin"), std::string("\xA6\x07\xAD\xFC\x20\xFE\x02", 7));
}

TEST(Run, MainSourceMissingAtPassOne) {
    VanishingFiles files;
    files.files = kProgram;
    files.name = "prog.a05";
    files.opens_left = 1;  // the search finds it, pass 1 does not
    Result r = assemble(files, {"-q", "prog.a05"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "try \"prog.a05\"\nQZ05 : File not found.\n");
    // The listing was created; the message comes before the first page
    // header, which the line it counts brings out.
    ASSERT_EQ(r.files.count("prog.lst"), 1u);
    EXPECT_EQ(r.files.at("prog.lst"),
              "QZ05 : File not found.\n"
              "QZ05 Assembler for M6805 [1.32].                                     Page    1\n"
              "---------------------------------- PROG.A05 ----------------------------------\n"
              "\n");
    EXPECT_EQ(r.files.count("prog.bin"), 0u);
}

TEST(Run, MainSourceMissingAtPassTwo) {
    VanishingFiles files;
    files.files = kProgram;
    files.files["prog.a05"].insert(0, "FOO     equ     7\n");
    files.name = "prog.a05";
    files.opens_left = 2;  // the search and pass 1
    Result r = assemble(files, {"-q", "prog.a05"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "try \"prog.a05\"\nQZ05 : File not found.\n");
    const std::string& lst = r.files.at("prog.lst");
    const std::string tail = "12 lines read, no errors in pass 1.\nQZ05 : File not found.\nError starting pass 2.\n\f";
    ASSERT_GE(lst.size(), tail.size());
    EXPECT_EQ(lst.substr(lst.size() - tail.size()), tail);
    EXPECT_EQ(r.files.count("prog.bin"), 0u);
}

TEST(Run, AFailedReadEndsTheRunWhereverItComes) {
    // The reads of this run, in order: the main source in pass 1 (one
    // chunk), the include, the data file; then the same in pass 2.
    std::map<std::string, std::string> sources = {
        {"prog.a05", "FOO equ 7\n org $100\n include \"part.i\"\n include \"d.bin\"\n nop\n"},
        {"part.i", " lda #FOO\n"},
        {"d.bin", "\x01\x02"},
    };
    const struct {
        uint64_t failing;
        const char* file;
    } cases[] = {{1, "prog.a05"}, {2, "part.i"}, {3, "d.bin"}, {4, "prog.a05"}, {5, "part.i"}, {6, "d.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "read " << c.failing);
        MemoryFiles files;
        files.files = sources;
        files.failing_read = c.failing;
        Result r = assemble(files, {"-q", "prog.a05"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, std::string("try \"prog.a05\"\nCan't read file ") + c.file + ": Input/output error.\n");
        EXPECT_EQ(r.files.count("prog.bin"), 0u);
        // The listing tells why the run failed.
        const std::string message = std::string("Can't read file ") + c.file + ": Input/output error.\n";
        EXPECT_NE(r.files.at("prog.lst").find(message), std::string::npos);
    }
    // With no read failing the same run succeeds, and reads no more than
    // those six times.
    MemoryFiles files;
    files.files = sources;
    files.failing_read = 7;
    Result r = assemble(files, {"-q", "prog.a05"});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(files.read_failed());
    EXPECT_EQ(r.files.at("prog.bin"), std::string("\xA6\x07\x01\x02\x9D", 5));
}

}  // namespace
}  // namespace qz05
