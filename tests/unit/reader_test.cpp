// Source reader: the lines delivered from in-memory files (line ends,
// control characters, 0x1A, the 251-character cut and a cut inside a
// comment, the 8192-byte chunks), the include stack with its 20 frames,
// file numbers, the resumption of an including file, the names a file is
// shown and opened under, files that changed since pass 1, macro
// expansions and their escapes, the line bound, the listing's pending
// line, the cut for the listing and the progress messages. The include
// path search is the driver's (driver_include_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "source/source_reader.h"
#include "test_support.h"

namespace qz05 {
namespace {

using test::L;
using test::Line;
using test::read_all;
using test::RecordingFiles;

// A reader alone, over in-memory files, with a reporter and an event sink
// that record what they are told.
struct Reader {
    RecordingFiles files;
    FILE* err = std::tmpfile();
    AsmOptions opt;
    AsmState st;
    test::RecordingReporter reporter;
    test::RecordingEvents events;
    Conditionals conditionals;
    SourceReader reader{opt, st, conditionals, files, reporter, events, err};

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
        line = {text, top.name, reader.line_number(top)};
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

// The prefix followed by the number.
std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

// A line delivered by the expansion of the macro "mac".
Line M(const std::string& text, int32_t number) { return {text, "mac", number}; }

// The code of the AsmExit that `f` throws; -1 when it returns.
template <typename F>
int exit_code_of(F f) {
    try {
        f();
    } catch (const AsmExit& e) {
        return e.code;
    }
    return -1;
}

// ---------------------------------------------------------------- characters and line ends

struct ContentCase {
    std::string content;
    std::vector<Line> lines;
    uint32_t lines_read;
};

TEST(Reader, LineEndsAndControlCharacters) {
    using namespace std::string_literals;
    // clang-format off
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
    // clang-format on
    for (const ContentCase& c : cases) {
        Reader r;
        EXPECT_EQ(r.lines_of(c.content), c.lines) << "content: " << c.content;
        EXPECT_EQ(r.st.lines_read, c.lines_read) << "content: " << c.content;
        EXPECT_EQ(r.reader.depth(), -1);
        // Once the stack is empty the reader reports -1 no more: no source.
        EXPECT_EQ(r.reader.read_line(), 1);
    }
}

TEST(Reader, CrLfLinesReadAsTheCharacterScanReadsThem) {
    // A "\r" before the line end is dropped by the quick copy; a 0x01
    // before it sends the line to the character scan, which drops both.
    // Both must give the same lines, also at the 251-character cut, and
    // the skip of empty statements must count the same lines.
    for (size_t n : {0u, 1u, 249u, 250u, 251u, 252u}) {
        for (const std::string& text : {std::string(n, 'x'), std::string(n, ' '), ";" + std::string(n, 'c'),
                                        "*" + std::string(n, 'c'), "  ;" + std::string(n, 'c')}) {
            SCOPED_TRACE(testing::Message() << "text " << text.substr(0, 3) << ".. of " << text.size());
            const std::string after = "\r\n\tnop\r\n\r\n;\r\nend\r\n";
            Reader quick, slow;
            EXPECT_EQ(quick.lines_of(text + after), slow.lines_of(text + "\x01" + after));
            EXPECT_EQ(quick.st.lines_read, slow.st.lines_read);

            // With the skip: the statements delivered, without the empty
            // ones that the character scan delivers and the skip passes over.
            auto statements = [&](const std::string& content, uint32_t& lines_read) {
                Reader r;
                r.files.files["t.a05"] = content;
                EXPECT_EQ(r.reader.open_file("t.a05"), 0);
                std::vector<std::string> v;
                while (r.reader.read_line(true) == 0)
                    if (!reader_detail::is_empty_statement(r.reader.line())) v.push_back(r.reader.line());
                lines_read = r.st.lines_read;
                return v;
            };
            uint32_t quick_read = 0, slow_read = 0;
            EXPECT_EQ(statements(text + after, quick_read), statements(text + "\x01" + after, slow_read));
            EXPECT_EQ(quick_read, slow_read);
        }
    }
}

TEST(Reader, LongLinesComeInPiecesOf251) {
    // Every piece carries the number of its physical line, though the line
    // end that counts it comes with the last.
    const std::string x600(600, 'x');
    Reader r;
    EXPECT_EQ(r.lines_of("first\n" + x600 + "\nafter\n"),
              (std::vector<Line>{L("first", 1), L(std::string(251, 'x'), 2), L(std::string(251, 'x'), 2),
                                 L(std::string(98, 'x'), 2), L("after", 3)}));
    EXPECT_EQ(r.st.lines_read, 3u);

    // 250 characters fit, 251 fill the line: the line end then comes as an
    // empty piece of its own; tabs count as characters; CRs do not.
    Reader fit;
    EXPECT_EQ(fit.lines_of(std::string(249, 'y') + "\t\r\n"), std::vector<Line>{L(std::string(249, 'y') + "\t", 1)});
    Reader full;
    EXPECT_EQ(full.lines_of(std::string(251, 'z') + "\r\nw\n"),
              (std::vector<Line>{L(std::string(251, 'z'), 1), L("", 1), L("w", 2)}));

    // The main file's unterminated last line, cut as well.
    Reader last;
    EXPECT_EQ(last.lines_of("a\n" + std::string(300, 'q')),
              (std::vector<Line>{L("a", 1), L(std::string(251, 'q'), 2), L(std::string(49, 'q'), 2)}));
}

TEST(Reader, ALineCutInsideACommentDropsTheRest) {
    // The rest of the line belongs to the comment; its line end is still
    // delivered, as an empty line.
    const std::string x300(300, 'x');
    // clang-format off
    const ContentCase cases[] = {
        {"; " + x300 + "\nn\n", {L("; " + std::string(249, 'x'), 1), L("", 1), L("n", 2)}, 2},
        {"* " + x300 + "\nn\n", {L("* " + std::string(249, 'x'), 1), L("", 1), L("n", 2)}, 2},
        // A '*' past the first column is text.
        {" *" + x300 + "\nn\n", {L(" *" + std::string(249, 'x'), 1), L(std::string(51, 'x'), 1), L("n", 2)}, 2},
        // A ';' in a string, even one left open, is text.
        {"fcc ';" + x300 + "\nn\n", {L("fcc ';" + std::string(245, 'x'), 1), L(std::string(55, 'x'), 1), L("n", 2)}, 2},
        // A string ends at its own quote only.
        {"a\"';\"" + x300 + "\nn\n", {L("a\"';\"" + std::string(246, 'x'), 1), L(std::string(54, 'x'), 1), L("n", 2)}, 2},
        {"a\"'\";" + x300 + "\nn\n", {L("a\"'\";" + std::string(246, 'x'), 1), L("", 1), L("n", 2)}, 2},
        {"a';'" + x300 + "\nn\n", {L("a';'" + std::string(247, 'x'), 1), L(std::string(53, 'x'), 1), L("n", 2)}, 2},
    };
    // clang-format on
    for (const ContentCase& c : cases) {
        Reader r;
        EXPECT_EQ(r.lines_of(c.content), c.lines) << "content: " << c.content;
        EXPECT_EQ(r.st.lines_read, c.lines_read) << "content: " << c.content;
    }

    // The dropped rest runs on into the next chunk.
    std::string s;
    while (s.size() < 7900) s += "f\n";
    const int32_t filler = int32_t(s.size() / 2);
    Reader r;
    std::vector<Line> lines = r.lines_of(s + "; " + std::string(500, 'x') + "\nn\n");
    ASSERT_EQ(lines.size(), size_t(filler) + 3);
    EXPECT_EQ(std::vector<Line>(lines.begin() + filler, lines.end()),
              (std::vector<Line>{L("; " + std::string(249, 'x'), filler + 1), L("", filler + 1), L("n", filler + 2)}));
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
    // clang-format off
    const BoundaryCase cases[] = {
        {"ABCDEFGHIJ\ntail\n", {L("ABCDEFGHIJ", filler + 1), L("tail", filler + 2)}},
        {"ABC\r\nD\n", {L("ABC", filler + 1), L("D", filler + 2)}},       // CR at 8191, LF at 8192
        {"ABCD\nE\n", {L("ABCD", filler + 1), L("E", filler + 2)}},       // LF at 8192
        {"ABC\n", {L("ABC", filler + 1)}},                                // exactly 8192 bytes
        {"ABCD", {L("ABCD", filler + 1)}},                                // 8192 bytes, no line end
        {"ABCD\x1a" "E\n", {L("ABCD", filler + 1)}},                      // 0x1A first in chunk 2
        {"ABC\x1a" "D\n", {L("ABC", filler + 1)}},                        // 0x1A last in chunk 1
    };
    // clang-format on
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

TEST(Reader, AFileCutWhileIncludingGoesOnWithTheTextItRead) {
    // The main file shrinks while an include is read: the main file goes on
    // with the chunk it had read, in its own buffer, and never with the
    // include's bytes.
    Reader r;
    r.files.files["t.a05"] = "a\nb\nc\n";
    r.files.files["inc.i"] = "iiiiiiiiii\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.open_file("inc.i"), 0);
    r.files.files["t.a05"] = "";
    EXPECT_EQ(r.drain(), (std::vector<Line>{L("iiiiiiiiii", 1, "inc.i"), L("", 1), L("b", 2), L("c", 3)}));
    EXPECT_EQ(r.reader.depth(), -1);
}

TEST(Reader, TwentyFramesAtMost) {
    Reader r;
    r.files.files["t.a05"] = "main\n";
    for (int i = 1; i < 21; ++i) r.files.files[numbered("f", i)] = numbered("in ", i) + "\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    for (int i = 1; i < 20; ++i) ASSERT_EQ(r.reader.open_file((numbered("f", i)).c_str()), 0) << i;
    EXPECT_EQ(r.reader.depth(), 19);

    // The 21st is refused: the limit is reported once and the pass's input
    // ends there, every frame closed.
    EXPECT_EQ(r.reader.open_file("f20"), 1);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrNestingLimit});
    EXPECT_EQ(r.files.tried,
              std::vector<std::string>({"t.a05", "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",
                                        "f10",   "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19"}));
    EXPECT_EQ(r.reader.depth(), -1);
    EXPECT_TRUE(r.reader.cut_short());
    EXPECT_EQ(r.reader.file_serial(), 0);
    EXPECT_EQ(r.reader.read_line(), 1);
    EXPECT_EQ(r.drain(), std::vector<Line>{});
    // The next pass starts whole.
    r.reader.begin_pass();
    EXPECT_FALSE(r.reader.cut_short());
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

TEST(Reader, AFileIsShownUnderOneNameAndOpenedUnderAnother) {
    Reader r;
    r.files.files["t.a05"] = "main\n";
    r.files.files["real/x.i"] = "x1\n";
    r.files.files["d/y.i"] = "y1\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    ASSERT_EQ(r.reader.open_file("shown.i", "real/x.i"), 0);
    EXPECT_EQ(r.files.tried, (std::vector<std::string>{"t.a05", "real/x.i"}));

    // A file the caller opened already is read through its handle, not
    // opened again.
    const int handle = r.files.open_raw("d/y.i");
    ASSERT_GE(handle, 0);
    r.files.tried.clear();
    ASSERT_EQ(r.reader.open_file("d\\y.i", nullptr, handle), 0);
    EXPECT_EQ(r.files.tried, std::vector<std::string>{});
    EXPECT_EQ(r.reader.frame(2).name, "d\\y.i");

    EXPECT_EQ(r.events.opened, (std::vector<std::string>{"t.a05", "shown.i as real/x.i", "d\\y.i"}));
    EXPECT_EQ(r.drain(), (std::vector<Line>{L("y1", 1, "d\\y.i"), L("", 0, "shown.i"), L("x1", 1, "shown.i"), L("", 0),
                                            L("main", 1)}));
    EXPECT_EQ(r.reporter.codes, std::vector<int>{});
}

TEST(Reader, AFileThatDoesNotOpenIsNotPushed) {
    Reader r;
    EXPECT_EQ(r.reader.open_file("t.a05"), 1);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrFileNotFound});
    EXPECT_TRUE(r.reader.empty());
    EXPECT_EQ(r.reader.read_line(), 1);

    r.files.files["t.a05"] = "main\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    EXPECT_EQ(r.reader.open_file("none.i"), 1);
    EXPECT_EQ(r.reporter.codes, (std::vector<int>{ErrFileNotFound, ErrFileNotFound}));
    EXPECT_EQ(r.reader.depth(), 0);
    EXPECT_EQ(r.reader.file_serial(), 1);
    EXPECT_EQ(r.events.opened, std::vector<std::string>{"t.a05"});
    EXPECT_EQ(r.drain(), std::vector<Line>{L("main", 1)});
}

TEST(Reader, AHandleRefusedAtTheFrameLimitIsClosed) {
    Reader r;
    r.files.files["t.a05"] = "main\n";
    for (int i = 1; i < 21; ++i) r.files.files[numbered("f", i)] = numbered("in ", i) + "\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    for (int i = 1; i < 20; ++i) ASSERT_EQ(r.reader.open_file((numbered("f", i)).c_str()), 0) << i;
    const int handle = r.files.open_raw("f20");
    const int other = r.files.open_raw("f20");
    ASSERT_GE(handle, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(r.reader.open_file("f20", nullptr, handle), 1);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrNestingLimit});
    EXPECT_EQ(r.reader.depth(), -1);
    char c = 0;
    EXPECT_EQ(r.files.read_raw(other, &c, 1), 1) << "an open handle reads";
    EXPECT_EQ(r.files.read_raw(handle, &c, 1), 0) << "the refused one is closed";
    r.files.close_raw(other);
}

// ---------------------------------------------------------------- the two passes

TEST(Reader, AnIncludeChangedSincePassOneEndsTheRun) {
    Reader r;
    r.files.files["t.a05"] = "a\nb\n";
    r.files.files["i.i"] = "x\n";
    r.files.files["same.i"] = "s\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.open_file("same.i"), 0);
    ASSERT_TRUE(r.next(l));
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.open_file("i.i"), 0);
    r.drain();

    r.st.pass = 1;
    r.reader.begin_pass();
    r.files.files["i.i"] = "xy\n";
    r.files.files["new.i"] = "n\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("a", 1));
    // Unchanged, or not seen in pass 1: read as usual.
    ASSERT_EQ(r.reader.open_file("same.i"), 0);
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("s", 1, "same.i"));
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.open_file("new.i"), 0);
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("n", 1, "new.i"));
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(r.reporter.codes, std::vector<int>{});

    // Changed: the run ends on the include line; nothing is pushed.
    EXPECT_EQ(exit_code_of([&] { r.reader.open_file("i.i"); }), 3);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrPhase});
    EXPECT_EQ(r.reader.depth(), 0);
    EXPECT_EQ(std::string(r.reader.line()), "\n") << "the line that ended new.i";
    EXPECT_EQ(r.reader.current_line(), 1);
}

TEST(Reader, AMainSourceChangedSincePassOneEndsTheRunOnItsFirstLine) {
    Reader r;
    r.files.files["t.a05"] = "first\nsecond\n";
    r.lines_of(r.files.files["t.a05"]);
    r.st.pass = 1;
    r.reader.begin_pass();
    r.files.files["t.a05"] = "first\nsecond\nthird\n";
    EXPECT_EQ(exit_code_of([&] { r.reader.open_file("t.a05"); }), 3);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrPhase});
    ASSERT_EQ(r.reader.depth(), 0);
    EXPECT_EQ(std::string(r.reader.line()), "first\n");
    EXPECT_EQ(r.reader.current_line(), 1);
}

TEST(Reader, SameAsInPassOne) {
    Reader r;
    r.files.files["d.bin"] = "1234";
    r.files.files["e.bin"] = "1234";
    int h = r.files.open_raw("d.bin");
    EXPECT_TRUE(r.reader.same_as_in_pass1("d.bin", h));
    r.files.close_raw(h);
    r.st.pass = 1;
    h = r.files.open_raw("d.bin");
    EXPECT_TRUE(r.reader.same_as_in_pass1("d.bin", h));
    r.files.close_raw(h);
    h = r.files.open_raw("e.bin");
    EXPECT_TRUE(r.reader.same_as_in_pass1("e.bin", h)) << "not seen in pass 1";
    r.files.close_raw(h);
    r.files.files["d.bin"] = "12345";
    h = r.files.open_raw("d.bin");
    EXPECT_FALSE(r.reader.same_as_in_pass1("d.bin", h));
    r.files.close_raw(h);
    EXPECT_EQ(r.reporter.codes, std::vector<int>{});
}

// ---------------------------------------------------------------- macro expansions

TEST(Reader, MacroBodyLinesAndEscapes) {
    struct MacroCase {
        std::string body;
        std::string args;
        int32_t serial;
        std::vector<Line> lines;
    };
    // clang-format off
    const MacroCase cases[] = {
        {"ld \\1,\\2\nst \\2\n", "a\x1f" "bb", 7, {M("ld a,bb", 1), M("st bb", 2)}},
        {"<\\3|\\1>\n", "a\x1f" "b", 7, {M("<|a>", 1)}},  // a missing argument is empty
        {"\\9\\1\n", "a\x1f" "b\x1f" "c\x1f" "d\x1f" "e\x1f" "f\x1f" "g\x1f" "h\x1f" "i", 7, {M("ia", 1)}},
        {"\\1.\\2\n", "\x1f" "b", 7, {M(".b", 1)}},
        {"\\0\n", "", 7, {M("0", 1)}},
        {"\\0 \\0\n", "a\x1f" "b\x1f" "c", 7, {M("3 3", 1)}},
        {"\\0\n", "a\x1f", 7, {M("1", 1)}},        // an empty last field does not count
        {"\\0\n", "\x1f" "b", 7, {M("2", 1)}},     // an empty first field does
        {"l\\?\n", "", 7, {M("l0007", 1)}},
        {"l\\?\n", "", 70000, {M("l4464", 1)}},  // the serial in 16 bits
        {"\\x\\\\\n", "a", 7, {M("\\x\\\\", 1)}},  // a backslash before anything else is text
        {"a\x01\tb\r\n\nc\n", "", 7, {M("a\tb", 1), M("", 2), M("c", 3)}},  // control characters dropped
        {"", "", 7, {}},
        // An argument that runs past the line budget is cut there; its
        // rest starts the next line.
        {"\\1\n", std::string(300, 'a'), 7, {M(std::string(251, 'a'), 1), M(std::string(49, 'a'), 1)}},
        {"pre\\1\n", std::string(251, 'a'), 7, {M("pre" + std::string(248, 'a'), 1), M("aaa", 1)}},
        // A cut inside a comment drops the rest of the body line.
        {"x ;\\1\nz\n", std::string(300, 'c'), 7, {M("x ;" + std::string(248, 'c'), 1), M("", 1), M("z", 2)}},
        // A serial that does not fit goes to the next line whole.
        {std::string(248, 'p') + "\\?\n", "", 7, {M(std::string(248, 'p'), 1), M("0007", 1)}},
        {std::string(246, 'p') + "\\?z\n", "", 7, {M(std::string(246, 'p'), 1), M("0007z", 1)}},
        {std::string(245, 'p') + "\\?z\n", "", 7, {M(std::string(245, 'p') + "0007z", 1)}},
        // Five digits fill the budget; the character after them ends the line.
        {std::string(245, 'p') + "\\?yz\n", "", 12345, {M(std::string(245, 'p') + "12345y", 1), M("z", 1)}},
        // Exactly 251 characters: the line end comes as an empty line.
        {std::string(251, 'p') + "\n", "", 7, {M(std::string(251, 'p'), 1), M("", 1)}},
        {"pre\\1\n", std::string(248, 'a'), 7, {M("pre" + std::string(248, 'a'), 1), M("", 1)}},
        // The count, or a backslash before anything else, as the 251st.
        {std::string(250, 'p') + "\\0x\n", "a", 7, {M(std::string(250, 'p') + "1", 1), M("x", 1)}},
        {std::string(250, 'p') + "\\x\n", "a", 7, {M(std::string(250, 'p') + "\\", 1), M("x", 1)}},
        // Dropped control characters take no room.
        {std::string(250, 'p') + "\x01\rqr\n", "", 7, {M(std::string(250, 'p') + "q", 1), M("r", 1)}},
    };
    // clang-format on
    for (const MacroCase& c : cases) {
        Reader r;
        r.files.files["t.a05"] = "m\n";
        ASSERT_EQ(r.reader.open_file("t.a05"), 0);
        Line l;
        ASSERT_TRUE(r.next(l));
        ASSERT_EQ(r.reader.push_macro("mac", c.body.c_str(), c.args, c.serial), 0);
        EXPECT_TRUE(r.reader.top_is_macro());
        EXPECT_EQ(r.reader.current_line(), 1) << "the innermost file's";
        EXPECT_EQ(r.reader.current_file_number(), 0);
        // The expansion ends with an empty line of the frame below.
        std::vector<Line> expected = c.lines;
        expected.push_back(L("", 1));
        EXPECT_EQ(r.drain(), expected) << "body: " << c.body;
        EXPECT_EQ(r.st.lines_read, 1u) << "body lines are no source lines";
        EXPECT_EQ(r.reporter.codes, std::vector<int>{});
    }
}

TEST(Reader, TheTextBeforeTheEndOfABodyIsALineOfTheFrameBelow) {
    Reader r;
    r.files.files["t.a05"] = "m\nn\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.push_macro("mac", "x\ny \\1", "a", 1), 0);
    EXPECT_EQ(r.drain(), (std::vector<Line>{M("x", 1), L("y a", 1), L("n", 2)}));
}

TEST(Reader, AnIncludeInsideAnExpansion) {
    // The include takes the shared buffer; after the expansion the main
    // file goes on where it was.
    Reader r;
    r.files.files["t.a05"] = "a\nb\n";
    r.files.files["i.i"] = "i\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    ASSERT_EQ(r.reader.push_macro("mac", "x\ny\n", "", 1), 0);
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, M("x", 1));
    ASSERT_EQ(r.reader.open_file("i.i"), 0);
    EXPECT_EQ(r.reader.current_file_number(), 1);
    EXPECT_EQ(r.reader.innermost_file().name, "i.i");
    EXPECT_EQ(r.drain(), (std::vector<Line>{L("i", 1, "i.i"), M("", 1), M("y", 2), L("", 1), L("b", 2)}));
}

TEST(Reader, EndMacroPopsOnlyAnExpansion) {
    Reader r;
    r.files.files["t.a05"] = "a\nb\nc\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    Line l;
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(r.reader.end_macro(), ErrOutsideMacro);
    EXPECT_EQ(r.reader.depth(), 0);

    // Levels opened inside the expansion close with it, counted ones too.
    Conditionals& cond = r.conditionals;
    ASSERT_EQ(cond.open(true), 0);
    ASSERT_EQ(r.reader.push_macro("mac", "x\ny\n", "", 1), 0);
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, M("x", 1));
    for (bool c : {true, false, true}) ASSERT_EQ(cond.open(c), 0);
    ASSERT_EQ(cond.cond_depth(), 3);
    ASSERT_EQ(cond.cond_skip_depth(), 1);
    EXPECT_EQ(r.reader.end_macro(), 0);
    EXPECT_FALSE(r.reader.top_is_macro());
    EXPECT_EQ(r.reader.depth(), 0);
    EXPECT_EQ(cond.cond_depth(), 1);
    EXPECT_EQ(cond.cond_skip_depth(), 0);
    EXPECT_TRUE(cond.active());
    ASSERT_TRUE(r.next(l));
    EXPECT_EQ(l, L("b", 2)) << "the rest of the body is dropped";

    // Levels closed inside stay closed.
    ASSERT_EQ(r.reader.push_macro("mac", "z\n", "", 2), 0);
    ASSERT_EQ(cond.close(), 0);
    EXPECT_EQ(r.reader.end_macro(), 0);
    EXPECT_EQ(cond.cond_depth(), 0);
    EXPECT_EQ(cond.cond_skip_depth(), 0);

    // The body's own end restores them too, and a count of ifs met in an
    // inactive level goes back to what it was at the call.
    for (bool c : {false, true}) ASSERT_EQ(cond.open(c), 0);
    ASSERT_EQ(r.reader.push_macro("mac", "z\n", "", 3), 0);
    for (bool c : {true, false}) ASSERT_EQ(cond.open(c), 0);
    ASSERT_EQ(cond.cond_skip_depth(), 3);
    EXPECT_EQ(r.drain(), (std::vector<Line>{M("z", 1), L("", 2), L("c", 3)}));
    EXPECT_EQ(cond.cond_depth(), 1);
    EXPECT_EQ(cond.cond_skip_depth(), 1);
    EXPECT_FALSE(cond.active());
    EXPECT_EQ(r.reporter.codes, std::vector<int>{});
}

TEST(Reader, TwentyFramesAtMostWithExpansions) {
    Reader r;
    r.files.files["t.a05"] = "main\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    for (int i = 1; i < 20; ++i) ASSERT_EQ(r.reader.push_macro("mac", "x\n", "", i), 0) << i;
    EXPECT_EQ(r.reader.push_macro("mac", "x\n", "", 20), 1);
    EXPECT_EQ(r.reader.depth(), -1);
    EXPECT_TRUE(r.reader.cut_short());
    EXPECT_EQ(r.reporter.codes, std::vector<int>{ErrNestingLimit});
    EXPECT_EQ(r.drain(), std::vector<Line>{});
}

// ---------------------------------------------------------------- the line bound and the listing

TEST(Reader, PastTheLineBoundTheRunEnds) {
    Reader r;
    r.files.files["t.a05"] = "a\nb\nc\nd\n";
    {
        SourceReader bounded{r.opt, r.st, r.conditionals, r.files, r.reporter, r.events, r.err, 3};
        ASSERT_EQ(bounded.open_file("t.a05"), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(bounded.read_line(), 0);
        EXPECT_EQ(std::string(bounded.line()), "c\n");
        EXPECT_EQ(exit_code_of([&] { bounded.read_line(); }), kLineLimitExit);
    }
    {
        // The end of the input is no line.
        SourceReader bounded{r.opt, r.st, r.conditionals, r.files, r.reporter, r.events, r.err, 4};
        ASSERT_EQ(bounded.open_file("t.a05"), 0);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(bounded.read_line(), 0);
        EXPECT_EQ(bounded.read_line(), -1);
    }
    {
        // Lines of an expansion count.
        SourceReader bounded{r.opt, r.st, r.conditionals, r.files, r.reporter, r.events, r.err, 2};
        ASSERT_EQ(bounded.open_file("t.a05"), 0);
        ASSERT_EQ(bounded.read_line(), 0);
        ASSERT_EQ(bounded.push_macro("mac", "x\ny\n", "", 1), 0);
        ASSERT_EQ(bounded.read_line(), 0);
        EXPECT_EQ(std::string(bounded.line()), "x\n");
        EXPECT_EQ(exit_code_of([&] { bounded.read_line(); }), kLineLimitExit);
    }
    EXPECT_EQ(r.reporter.codes, std::vector<int>{});
}

TEST(Reader, ALineDeliveredWhileListingIsOnIsPending) {
    Reader r;
    r.files.files["t.a05"] = "a\nb\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    ASSERT_EQ(r.reader.read_line(), 0);
    EXPECT_FALSE(r.reader.line_pending());
    r.st.listing_level = 1;
    ASSERT_EQ(r.reader.read_line(), 0);
    EXPECT_TRUE(r.reader.line_pending());
    r.reader.take_line_pending();
    EXPECT_FALSE(r.reader.line_pending());
    // The end of the last file too.
    EXPECT_EQ(r.reader.read_line(), -1);
    EXPECT_TRUE(r.reader.line_pending());
    r.reader.begin_pass();
    EXPECT_FALSE(r.reader.line_pending());
}

TEST(Reader, EmptyStatementsAreSkippedOrHandedToTheSinkToList) {
    // Blank and comment lines before a statement; "  * three" is no
    // comment ('*' starts one only in the first column), and a line with
    // a control character is read the slow way, delivered like any other.
    const std::string source = "\tnop\n\n; one\n   \n*two\n  * three\n\n;\x01x\n\tlda\n";
    struct SkipCase {
        int16_t listing_level;
        std::vector<std::string> delivered;
        std::vector<std::string> listed;  // through the sink, with their numbers
    };
    const SkipCase cases[] = {
        {0, {"\tnop", "  * three", ";x", "\tlda"}, {}},
        {1, {"\tnop", "  * three", ";x", "\tlda"}, {"2:", "3:; one", "4:   ", "5:*two", "7:"}},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.listing_level);
        Reader r;
        r.st.listing_level = c.listing_level;
        std::vector<std::string> listed;
        r.events.on_empty_statement = [&]() {
            EXPECT_TRUE(r.reader.line_pending());
            r.reader.take_line_pending();
            std::string text = r.reader.line();
            text.pop_back();
            listed.push_back(std::to_string(r.reader.line_number(r.reader.top())) + ":" + text);
        };
        r.files.files["t.a05"] = source;
        ASSERT_EQ(r.reader.open_file("t.a05"), 0);
        std::vector<std::string> delivered;
        while (r.reader.read_line(true) == 0) {
            std::string text = r.reader.line();
            text.pop_back();
            delivered.push_back(text);
            EXPECT_EQ(r.reader.line_pending(), c.listing_level > 0);
            r.reader.take_line_pending();
        }
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(r.st.lines_read, 9u);
    }
}

TEST(Reader, CutLineKeepsTheLineEnd) {
    struct CutCase {
        int width;
        const char* line;
    };
    const CutCase cases[] = {
        {3, "abc\n"}, {1, "a\n"}, {0, "\n"}, {-1, "\n"}, {6, "abcdef\n"}, {7, "abcdef\n"}, {300, "abcdef\n"},
    };
    for (const CutCase& c : cases) {
        Reader r;
        r.files.files["t.a05"] = "abcdef\n";
        ASSERT_EQ(r.reader.open_file("t.a05"), 0);
        ASSERT_EQ(r.reader.read_line(), 0);
        r.reader.cut_line(c.width);
        EXPECT_EQ(std::string(r.reader.line()), c.line) << c.width;
    }
    Reader r;
    r.files.files["t.a05"] = std::string(260, 'w') + "\n";
    ASSERT_EQ(r.reader.open_file("t.a05"), 0);
    ASSERT_EQ(r.reader.read_line(), 0);
    r.reader.cut_line(300);
    EXPECT_EQ(std::string(r.reader.line()), std::string(251, 'w') + "\n");
    r.reader.cut_line(79);
    EXPECT_EQ(std::string(r.reader.line()), std::string(79, 'w') + "\n");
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

    // A cut piece shows the count of the line before it; the main file's
    // unterminated last line shows its own.
    Reader cut;
    cut.opt.quiet = false;
    std::string hundred;
    for (int i = 1; i <= 100; ++i) hundred += "l\n";
    cut.lines_of(hundred + std::string(300, 'x') + "\n" + hundred.substr(2) + "q");
    EXPECT_EQ(cut.progress(), "Reading line   100\rReading line   100\rReading line   200\r");

    // The lines of a body show none, cut or not; the line that ends the
    // body shows the count of the frame below.
    Reader mac;
    mac.opt.quiet = false;
    mac.files.files["t.a05"] = hundred + "m\n";
    ASSERT_EQ(mac.reader.open_file("t.a05"), 0);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(mac.next(l));
    std::string body;
    for (int i = 1; i <= 200; ++i) body += i == 101 ? std::string(300, 'b') + "\n" : "b\n";
    ASSERT_EQ(mac.reader.push_macro("mac", body.c_str(), "", 1), 0);
    EXPECT_EQ(mac.drain().size(), 200u + 1 + 1 + 1);
    EXPECT_EQ(mac.progress(), "Reading line   100\rReading line   100\r");
}

}  // namespace
}  // namespace qz05
