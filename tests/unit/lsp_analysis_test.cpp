// The language server's assembly path, driven directly: the counting of
// places (the assembler's columns, bytes, UTF-16 units), the overlay of
// documents over the disk (which never writes, and never opens what is
// no regular file), and every input of the fuzz corpus and its saved
// crashes assembled through analyze() with every answer asked at every
// place of every line: nothing may crash, hang or read outside its text
// (the sanitizer build runs it too).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "lsp/answers.h"
#include "lsp/overlay_files.h"
#include "lsp/program.h"
#include "lsp/text_index.h"

namespace qz05::lsp {
namespace {

namespace fs = std::filesystem;

TEST(TextIndex, ColumnsBytesAndUnits) {
    // Line 1 holds a two-byte and a four-byte character; line 2 a control
    // character the reader drops (columns after it count one less) and a
    // carriage return before its line end; an invalid byte counts one.
    const std::string text = "\xc3\xa9x\xf0\x9f\x98\x80y\n\x01\tab\r\n\xffz";
    const TextIndex index(text);
    ASSERT_EQ(index.line_count(), 3);
    EXPECT_EQ(index.line(1), "\x01\tab");
    EXPECT_EQ(index.line(3), "");
    struct Case {
        int32_t line, byte;
        int32_t utf16, utf8;
    };
    const Case cases[] = {{0, 0, 0, 0},  {0, 2, 1, 2}, {0, 3, 2, 3}, {0, 7, 4, 7}, {0, 8, 5, 8},
                          {0, 99, 5, 8}, {1, 4, 4, 4}, {2, 1, 1, 1}, {2, 2, 2, 2}};
    for (const Case& c : cases) {
        const std::string_view l = index.line(c.line);
        EXPECT_EQ(units_of_bytes(l, c.byte, Encoding::Utf16), c.utf16) << c.line << ":" << c.byte;
        EXPECT_EQ(units_of_bytes(l, c.byte, Encoding::Utf8), c.utf8) << c.line << ":" << c.byte;
        const int32_t back = std::min<int32_t>(c.byte, int32_t(l.size()));
        EXPECT_EQ(bytes_of_units(l, c.utf16, Encoding::Utf16), back) << c.line << ":" << c.byte;
    }
    // Half of a surrogate pair goes to the character's end, not inside it.
    EXPECT_EQ(bytes_of_units(index.line(0), 3, Encoding::Utf16), 7);
    // The assembler's column 2 of line 1 is the tab (the 0x01 is dropped).
    EXPECT_EQ(index.byte_of_column(1, 1), 0);
    EXPECT_EQ(index.byte_of_column(1, 2), 2);
    EXPECT_EQ(index.byte_of_column(1, 40), 4);
    EXPECT_EQ(find_word("lda x_count,count", "count"), 12);
    EXPECT_EQ(find_word("lda countx", "count"), -1);
    EXPECT_EQ(word_end("  done0001 jmp", 2), 10);
}

TEST(Uri, PathsAndBack) {
    EXPECT_EQ(uri_of("/a b/c#d.a05"), "file:///a%20b/c%23d.a05");
    EXPECT_EQ(path_of("file:///a%20b/c%23d.a05"), "/a b/c#d.a05");
    EXPECT_EQ(path_of("file://localhost/x"), "/x");
    EXPECT_EQ(path_of("untitled:Untitled-1"), "");
    EXPECT_EQ(path_of("file://server/share/x"), "");
    EXPECT_EQ(path_of("file:///a%00b"), "");
    EXPECT_EQ(absolute_path("/w/p", "inc\\..\\x/./y.inc"), "/w/p/x/y.inc");
    EXPECT_EQ(absolute_path("/w", "/../../etc"), "/etc");
}

// A folder of its own under the test's temporary folder.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/qz05-lsp-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
};

TEST(Overlay, DocumentsBeforeTheDiskAndNothingWritten) {
    const Folder f;
    f.write("a.a05", "        include \"b.inc\"\n        db      X\n");
    f.write("b.inc", "X       equ     1\n");
    ASSERT_EQ(mkfifo((f.path + "/fifo.inc").c_str(), 0600), 0);
    std::map<std::string, SharedText> docs;
    docs[f.path + "/b.inc"] = std::make_shared<const std::string>("X       equ     2\n");
    {
        OverlayFiles files(f.path, docs);
        ProgramOptions o{f.path + "/a.a05", f.path, {}, false};
        const ProgramFacts facts = analyze(o, files);
        EXPECT_EQ(facts.exit_code, 0);
        ASSERT_EQ(facts.files, (std::vector<std::string>{f.path + "/a.a05", f.path + "/b.inc"}));
        // The unsaved text of b.inc, not the disk's.
        const auto db = facts.statements_on(0, 1);
        ASSERT_EQ(db.size(), 1u);
        EXPECT_EQ(db[0]->bytes[0], 2);
        // A FIFO is refused without blocking; a folder does not open.
        EXPECT_LT(files.open_raw("fifo.inc"), 0);
        EXPECT_LT(files.open_raw("."), 0);
    }
    // No listing or object beside the source.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(f.path)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.a05", "b.inc", "fifo.inc"}));
}

// Every answer at every byte of every line of every file of a program.
void ask_everything(const ProgramFacts& facts) {
    for (const Encoding encoding : {Encoding::Utf16, Encoding::Utf8}) {
        const Answers a(facts, {encoding, true});
        for (size_t file = 0; file < facts.files.size(); ++file) {
            const auto n = int(file);
            (void)a.document_symbols(n);
            (void)a.diagnostics(n);
            const TextIndex& lines = *facts.lines[file];
            (void)a.inlay_hints(n, 0, lines.line_count());
            for (int32_t line = 0; line < lines.line_count() && line < 400; ++line) {
                const auto length = int32_t(lines.line(line).size());
                for (int32_t at = 0; at <= length; at += at < 40 ? 1 : 7) {
                    (void)a.hover(n, line, at);
                    (void)a.definition(n, line, at);
                    (void)a.references(n, line, at, true);
                    if (at % 5 == 0) (void)a.completion(n, line, at);
                }
            }
        }
    }
}

TEST(Analysis, TheFuzzCorpusThroughTheServersPath) {
    // The inputs as the fuzz target splits them: the main source, up to
    // the first 0xFE, then the include; both are documents.
    std::vector<fs::path> inputs;
    for (const char* folder : {"tests/fuzz/corpus", "tests/fuzz/regressions"})
        for (const auto& e : fs::directory_iterator(fs::path(QZ05_SOURCE_DIR) / folder))
            if (e.is_regular_file()) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_GT(inputs.size(), 50u);
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string rest = data.size() > 2 ? data.substr(2) : std::string();
        const size_t cut = rest.find('\xFE');
        const size_t cut2 = cut == std::string::npos ? cut : rest.find('\xFE', cut + 1);
        std::map<std::string, SharedText> docs;
        docs["/fuzz/a.a05"] = std::make_shared<const std::string>(rest.substr(0, cut));
        docs["/fuzz/inc.a05"] = std::make_shared<const std::string>(
            cut == std::string::npos ? std::string() : rest.substr(cut + 1, cut2 - cut - 1));
        docs["/fuzz/sub/inc2.a05"] = docs["/fuzz/inc.a05"];
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-i", "-DDEBUG=0x10", "-Isub"}}) {
            OverlayFiles files("/fuzz", docs);
            const ProgramFacts facts = analyze({"/fuzz/a.a05", "/fuzz", options, false}, files, 10000);
            EXPECT_NE(facts.exit_code, 127) << input;
            ask_everything(facts);
        }
    }
}

}  // namespace
}  // namespace qz05::lsp
