// Source reader: the lines delivered from in-memory files (line ends,
// control characters, 0x1A, the 251-character cut, the 8192-byte chunks),
// the include stack with its 20 frames, file numbers, the resumption of an
// including file, the include path search and the progress messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/assembler.h"
#include "source/source_reader.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::read_all;

// Remembers every name the reader tries to open.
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

void PrintTo(const Line& l, std::ostream* os) { *os << "{\"" << l.text << "\", " << l.frame << ", " << l.number << "}"; }

// A reader alone, over in-memory files, with a reporter and an event sink
// that record what they are told.
struct Reader {
    RecordingFiles files;
    FILE* err = std::tmpfile();
    AsmOptions opt;
    AsmState st;
    test::RecordingReporter reporter;
    test::RecordingEvents events;
    SourceReader reader{opt, st, files, reporter, events, err};

    Reader() { opt.quiet = true; }
    ~Reader() {
        reader.close_all();
        std::fclose(err);
    }

    // Reads one line; false at the end of the input.
    bool next(Line& line) {
        const int r = reader.read_line();
        if (r != 0) return false;
        std::string text = reader.line();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_LE(text.size(), 252u);
        text.pop_back();
        const SourceFrame& top = reader.top();
        line = {text, top.name, top.line};
        return true;
    }
    // Every remaining line.
    std::vector<Line> drain() {
        std::vector<Line> v;
        Line l;
        for (int guard = 0; guard < 200000 && next(l); ++guard) v.push_back(l);
        return v;
    }
    // The lines of `content`, opened as the main file t.a05.
    std::vector<Line> lines_of(const std::string& content) {
        files.files["t.a05"] = content;
        EXPECT_EQ(reader.open_file("t.a05"), 0);
        return drain();
    }
    std::string progress() { return read_all(err); }
};

// The whole run object, for the include directive, which is the driver's.
struct RunReader {
    RecordingFiles files;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    std::unique_ptr<Assembler> a;

    RunReader() {
        a = std::make_unique<Assembler>(out, err, files);
        a->opt.quiet = true;
    }
    ~RunReader() {
        a.reset();
        std::fclose(out);
        std::fclose(err);
    }
    bool next(Line& line) {
        if (a->reader_.read_line() != 0) return false;
        std::string text = a->reader_.line();
        text.pop_back();
        line = {text, a->reader_.top().name, a->reader_.top().line};
        return true;
    }
    std::string console() { return read_all(out); }
};

// The prefix followed by the number.
std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

Line L(const std::string& text, int32_t number, const char* frame = "t.a05") { return {text, frame, number}; }

// ---------------------------------------------------------------- characters and line ends

struct ContentCase {
    std::string content;
    std::vector<Line> lines;
    uint32_t lines_read;
};

TEST(Reader, LineEndsAndControlCharacters) {
    using namespace std::string_literals;
    const ContentCase cases[] = {
        {"a\nbb\n\nc\n", {L("a", 1), L("bb", 2), L("", 3), L("c", 4)}, 4},
        {"a\r\nbb\r\n\r\nc\r\n", {L("a", 1), L("bb", 2), L("", 3), L("c", 4)}, 4},  // as with LF
        {"a\rb\r\n", {L("ab", 1)}, 1},                                                // a lone CR is no line end
        {"\x01x\x7f\x80\xff\ty z\x1b\x1f\n", {L("x\x7f\x80\xff\ty z", 1)}, 1},
        {"a\0b\n"s, {L("ab", 1)}, 1},                                                 // NUL is a control character
        {"", {}, 0},
        {"a", {L("a", 1)}, 1},                  // a last line without line end keeps its number
        {"a\nb", {L("a", 1), L("b", 2)}, 2},
        {"a\n\r", {L("a", 1)}, 1},              // nothing left after the filter: no extra line
        {"a\nb\x1a\nc\n", {L("a", 1), L("b", 2)}, 2},  // 0x1A ends the file
        {"a\n\x1a" "b\n", {L("a", 1)}, 1},
        {"\x1a" "a\n", {}, 0},
    };
    for (const ContentCase& c : cases) {
        Reader r;
        EXPECT_EQ(r.lines_of(c.content), c.lines) << "content: " << c.content;
        EXPECT_EQ(r.st.lines_read, c.lines_read) << "content: " << c.content;
        EXPECT_EQ(r.reader.depth(), -1);
        // Once the stack is empty the reader reports -1 no more: no source.
        EXPECT_EQ(r.reader.read_line(), 1);
    }
}

TEST(Reader, LongLinesComeInPiecesOf251) {
    // The pieces before the line end still carry the number of the line
    // before.
    const std::string x600(600, 'x');
    Reader r;
    EXPECT_EQ(r.lines_of("first\n" + x600 + "\nafter\n"),
              (std::vector<Line>{L("first", 1), L(std::string(251, 'x'), 1), L(std::string(251, 'x'), 1),
                                 L(std::string(98, 'x'), 2), L("after", 3)}));
    EXPECT_EQ(r.st.lines_read, 3u);

    // 250 characters fit, 251 fill the line: the line end then comes as an
    // empty piece of its own; tabs count as characters; CRs do not.
    Reader fit;
    EXPECT_EQ(fit.lines_of(std::string(249, 'y') + "\t\r\n"), std::vector<Line>{L(std::string(249, 'y') + "\t", 1)});
    Reader full;
    EXPECT_EQ(full.lines_of(std::string(251, 'z') + "\r\nw\n"),
              (std::vector<Line>{L(std::string(251, 'z'), 0), L("", 1), L("w", 2)}));

    // The main file's unterminated last line, cut as well.
    Reader last;
    EXPECT_EQ(last.lines_of("a\n" + std::string(300, 'q')),
              (std::vector<Line>{L("a", 1), L(std::string(251, 'q'), 1), L(std::string(49, 'q'), 2)}));
}

// ---------------------------------------------------------------- chunks

TEST(Reader, LinesAcrossChunkBoundaries) {
    // Filler lines up to 8188 bytes, then a line across the boundary.
    std::string s;
    while (s.size() < 8188) s += "f\n";
    const int32_t filler = int32_t(s.size() / 2);
    struct BoundaryCase {
        std::string tail;
        std::vector<Line> last_lines;
    };
    const BoundaryCase cases[] = {
        {"ABCDEFGHIJ\ntail\n", {L("ABCDEFGHIJ", filler + 1), L("tail", filler + 2)}},
        {"ABC\r\nD\n", {L("ABC", filler + 1), L("D", filler + 2)}},       // CR at 8191, LF at 8192
        {"ABCD\nE\n", {L("ABCD", filler + 1), L("E", filler + 2)}},       // LF at 8192
        {"ABC\n", {L("ABC", filler + 1)}},                                // exactly 8192 bytes
        {"ABCD", {L("ABCD", filler + 1)}},                                // 8192 bytes, no line end
        {"ABCD\x1a" "E\n", {L("ABCD", filler + 1)}},                      // 0x1A first in chunk 2
        {"ABC\x1a" "D\n", {L("ABC", filler + 1)}},                        // 0x1A last in chunk 1
    };
    for (const BoundaryCase& c : cases) {
        Reader r;
        std::vector<Line> lines = r.lines_of(s + c.tail);
        ASSERT_EQ(lines.size(), size_t(filler) + c.last_lines.size()) << c.tail;
        for (int32_t i = 0; i < filler; ++i) ASSERT_EQ(lines[size_t(i)], L("f", i + 1));
        EXPECT_EQ(std::vector<Line>(lines.begin() + filler, lines.end()), c.last_lines) << c.tail;
    }
}

TEST(Reader, ManyChunks) {
    std::string s;
    for (int i = 1; i <= 30000; ++i) s += numbered("line ", i) + (i % 3 ? "\n" : "\r\n");
    Reader r;
    std::vector<Line> lines = r.lines_of(s);
    ASSERT_EQ(lines.size(), 30000u);
    for (int i = 1; i <= 30000; ++i) ASSERT_EQ(lines[size_t(i - 1)], L(numbered("line ", i), i));
    EXPECT_EQ(r.st.lines_read, 30000u);
}

// ---------------------------------------------------------------- the include stack

TEST(Reader, IncludingFileResumesInItsOwnChunk) {
    // The include comes in the second chunk of the main file and its text
    // overwrites the shared buffer; afterwards the main file goes on where
    // it was.
    std::string main;
    for (int i = 1; i <= 1500; ++i) main.append("mline").append(std::to_string(i)).append("\n");
    ASSERT_GT(main.size(), 8192u);
    std::string inc;
    for (int i = 1; i <= 1000; ++i) inc.append(i == 1 ? "" : "\n").append("inc").append(std::to_string(i));
    ASSERT_GT(inc.size(), main.size() - 8192);  // no line end on its last line
    Reader r;
    r.files.files["t.a05"] = main;
    r.files.files["inc.i"] = inc;
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    for (int i = 1; i <= 1400; ++i) ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("mline1400", 1400));
    EXPECT_EQ(r.reader.frame(0).chunk_offset, 8192);

    ASSERT_EQ(r.reader.open_file("inc.i"), 0);
    std::vector<Line> lines = r.drain();
    ASSERT_EQ(lines.size(), 1000u + 100u);
    for (int i = 1; i < 1000; ++i) ASSERT_EQ(lines[size_t(i - 1)], L(numbered("inc", i), i, "inc.i"));
    // The unterminated last line of the include belongs to the including
    // file, whose line number it does not change.
    EXPECT_EQ(lines[999], L("inc1000", 1400));
    for (int i = 1401; i <= 1500; ++i) ASSERT_EQ(lines[size_t(i - 401)], L(numbered("mline", i), i));
    EXPECT_EQ(r.st.lines_read, 1500u + 999u);  // the line ends of both files
}

TEST(Reader, EachIncludeEndsWithAnEmptyLineOfTheFrameBelow) {
    Reader r;
    r.files.files["t.a05"] = "a\nb\n";
    r.files.files["inc.i"] = "i\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.open_file("inc.i"), 0);
    EXPECT_EQ(r.drain(), (std::vector<Line>{L("i", 1, "inc.i"), L("", 1), L("b", 2)}));
}

TEST(Reader, AFileCutWhileIncludingEndsThere) {
    // The main file shrinks while an include has the buffer: what comes
    // back is its end, never the include's bytes read a second time.
    Reader r;
    r.files.files["t.a05"] = "a\nb\nc\n";
    r.files.files["inc.i"] = "iiiiiiiiii\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.open_file("inc.i"), 0);
    r.files.files["t.a05"] = "";
    EXPECT_EQ(r.drain(), (std::vector<Line>{L("iiiiiiiiii", 1, "inc.i"), L("", 1)}));
    EXPECT_EQ(r.reader.depth(), -1);
}

TEST(Reader, TwentyFramesAtMost) {
    Reader r;
    r.files.files["t.a05"] = "main\n";
    for (int i = 1; i < 21; ++i) r.files.files[numbered("f", i)] = numbered("in ", i) + "\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    for (int i = 1; i < 20; ++i) ASSERT_EQ(r.reader.open_file((numbered("f", i)).c_str()), 0) << i;
    EXPECT_EQ(r.reader.depth(), 19);

    // The 21st is refused; nothing is pushed and no file number is used.
    EXPECT_EQ(r.reader.open_file("f20"), 1);
    EXPECT_EQ(r.reader.depth(), 19);
    EXPECT_EQ(r.reader.file_serial(), 20);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrNestingLimit});
    EXPECT_EQ(r.files.tried, std::vector<std::string>(
                                 {"t.a05", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
                                  "f13", "f14", "f15", "f16", "f17", "f18", "f19"}));

    // Reading goes on in the top frame, then each frame below.
    std::vector<Line> lines = r.drain();
    ASSERT_EQ(lines.size(), 20u + 19u);
    EXPECT_EQ(lines[0], L("in 19", 1, "f19"));
    EXPECT_EQ(lines[1], L("", 0, "f18"));  // f18 was never read
    EXPECT_EQ(lines[2], L("in 18", 1, "f18"));
    EXPECT_EQ(lines[37], L("", 0));
    EXPECT_EQ(lines[38], L("main", 1));
}

TEST(Reader, FileNumbersPerPass) {
    Reader r;
    r.files.files["t.a05"] = "a\nb\n";
    r.files.files["i1"] = "x\n";
    r.files.files["i2"] = "y\n";
    for (int pass = 0; pass < 2; ++pass) {
        r.st.pass = int16_t(pass);
        ASSERT_EQ(r.reader.open_file("t.a05"), 0);
        EXPECT_EQ(r.reader.current_file_number(), 0);
        Line l;
        ASSERT_TRUE(r.next(l));
        ASSERT_EQ(r.reader.open_file("i1"), 0);
        EXPECT_EQ(r.reader.current_file_number(), 1);
        ASSERT_TRUE(r.next(l));
        ASSERT_TRUE(r.next(l));  // the end of i1
        EXPECT_EQ(r.reader.current_file_number(), 0);
        ASSERT_EQ(r.reader.open_file("i2"), 0);
        EXPECT_EQ(r.reader.current_file_number(), 2);
        EXPECT_EQ(r.reader.current_line(), 0);
        ASSERT_TRUE(r.next(l));
        EXPECT_EQ(r.reader.current_line(), 1);
        r.drain();
        EXPECT_EQ(r.reader.file_serial(), 0) << "the empty stack numbers the next pass afresh";
    }
}

// ---------------------------------------------------------------- the include directive

struct Include {
    RunReader r;
    int result = -1;
    Include(const char* include_path, const std::string& operand) {
        r.a->image_.alloc(-1);
        r.a->opt.include_path = include_path;
        r.files.files["t.a05"] = "main\n";
        EXPECT_EQ(r.a->reader_.open_file("t.a05"), 0);
        r.files.tried.clear();
        r.a->expr_.push_string(operand.data(), operand.size());
        result = r.a->include_directive(0);
        EXPECT_EQ(r.a->expr_.top(), -1) << "the operand is taken";
    }
    std::string top_name() { return r.a->reader_.top().name; }
};

TEST(Reader, IncludePathCandidates) {
    // The first element is always the empty one: the name as written.
    Include none(";c:\\inc;d:\\asm\\", "x.i");
    EXPECT_EQ(none.result, ErrFileNotFound);
    EXPECT_EQ(none.r.files.tried, (std::vector<std::string>{"x.i", "c:\\inc/x.i", "d:\\asm\\x.i"}));
    EXPECT_EQ(none.r.a->reader_.depth(), 0);
    EXPECT_EQ(none.r.console(), "") << "the statement loop reports it";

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
    r.a->opt.include_path = ";c:\\inc;d:\\asm\\;e";
    ASSERT_EQ(r.a->reader_.open_file("t.a05"), 0);
    r.files.tried.clear();
    r.a->expr_.push_string("x.i", 3);
    EXPECT_EQ(r.a->include_directive(0), 0);
    EXPECT_EQ(r.files.tried, (std::vector<std::string>{"x.i", "c:\\inc/x.i", "d:\\asm\\x.i"}));
    ASSERT_EQ(r.a->reader_.depth(), 1);
    EXPECT_EQ(r.a->reader_.frame(1).name, "d:\\asm\\x.i");
    Line l;
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("found", 1, "d:\\asm\\x.i"));
}

TEST(Reader, IncludeNamesAreUsedWhole) {
    const std::string dir(70, 'd');
    Include whole((";" + dir).c_str(), "abcdefghij.a05");
    EXPECT_EQ(whole.result, ErrFileNotFound);
    ASSERT_EQ(whole.r.files.tried.size(), 2u);
    EXPECT_EQ(whole.r.files.tried[1], dir + "/abcdefghij.a05");
}

TEST(Reader, IncludeExtensionChoosesDataOrSource) {
    struct ExtCase {
        const char* name;
        bool source;
    };
    const ExtCase cases[] = {
        {"a.bin", false}, {"A.BIN", true}, {"a.Bin", true}, {"dir.bin/a", true}, {"a.bin.i", true},
        {"a", true},      {"x.s19", false}, {"x.hex", false}, {"x.HEX", true},
    };
    for (const ExtCase& c : cases) {
        RunReader r;
        r.a->image_.alloc(-1);
        r.files.files["t.a05"] = "main\n";
        r.files.files[c.name] = "";  // an empty file: valid in every form
        ASSERT_EQ(r.a->reader_.open_file("t.a05"), 0);
        r.a->expr_.push_string(c.name, std::strlen(c.name));
        EXPECT_EQ(r.a->include_directive(0), 0) << c.name;
        EXPECT_EQ(r.a->reader_.depth(), c.source ? 1 : 0) << c.name;
    }
}

// ---------------------------------------------------------------- progress messages

TEST(Reader, ProgressMessages) {
    std::string s;
    for (int i = 1; i <= 230; ++i) s += "l\n";

    Reader plain;
    plain.opt.quiet = false;
    plain.lines_of(s);
    EXPECT_EQ(plain.progress(), "Reading line   100\rReading line   200\r");

    Reader verbose;
    verbose.opt.quiet = false;
    verbose.opt.verbose = true;
    verbose.lines_of(s);
    EXPECT_EQ(verbose.progress(),
              "\rReading from file \"t.a05\"\n"
              "Reading line    25\rReading line    50\rReading line    75\rReading line   100\r"
              "Reading line   125\rReading line   150\rReading line   175\rReading line   200\r"
              "Reading line   225\r");

    Reader quiet;
    quiet.opt.verbose = true;
    quiet.lines_of(s);
    EXPECT_EQ(quiet.progress(), "");

    // The count is the current file's; the line that ends an include is
    // counted in the frame below.
    Reader inc;
    inc.opt.quiet = false;
    std::string main;
    for (int i = 1; i <= 101; ++i) main += "m\n";
    inc.files.files["t.a05"] = main;
    inc.files.files["i"] = s;
    ASSERT_EQ(inc.reader.open_file("t.a05"), 0);
    Line l;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(inc.next(l));
    ASSERT_EQ(inc.reader.open_file("i"), 0);
    inc.drain();
    EXPECT_EQ(inc.progress(), "Reading line   100\rReading line   100\rReading line   200\rReading line   100\r");
}

}  // namespace
}  // namespace qz05
