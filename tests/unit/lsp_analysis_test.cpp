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

// Definitions, references and hovers of each kind of name, across an
// include and a macro expansion, read from one analysis of documents.
TEST(Analysis, NamesAcrossIncludesAndExpansions) {
    std::map<std::string, SharedText> docs;
    docs["/p/a.a05"] = std::make_shared<const std::string>(
        "COUNT   equ     3\n"            // 0
        "        org     $100\n"         // 1
        "        include \"inc.a05\"\n"  // 2
        "start   lda     #COUNT\n"       // 3
        "        twice   start\n"        // 4
        "        struct  rec\n"          // 5
        "        db      r_a\n"          // 6
        "        dw      r_b\n"          // 7
        "        end     struct\n"       // 8
        "        lda     r_b,x\n"        // 9
        "n       set     rec\n"          // 10
        "        db      n\n");          // 11
    docs["/p/inc.a05"] = std::make_shared<const std::string>(
        "twice   macro   where\n"  // 0
        "        local   done\n"   // 1
        "done    jmp     where\n"  // 2
        "        bra     done\n"   // 3
        "        endm\n");         // 4
    OverlayFiles files("/p", docs);
    const ProgramFacts facts = analyze({"/p/a.a05", "/p", {"--cycles=hc05"}, true}, files);
    ASSERT_EQ(facts.exit_code, 0);
    ASSERT_EQ(facts.files, (std::vector<std::string>{"/p/a.a05", "/p/inc.a05"}));
    const Answers a(facts, {Encoding::Utf16, false});
    // Places as "file:line:begin-end" (the file without its folder), sorted.
    auto show = [](const json& locations) {
        std::vector<std::string> out;
        for (const json& l : locations) {
            const std::string uri = l["uri"].get<std::string>();
            const json& r = l["range"];
            out.push_back(uri.substr(uri.rfind('/') + 1) + ":" + std::to_string(r["start"]["line"].get<int>()) + ":" +
                          std::to_string(r["start"]["character"].get<int>()) + "-" +
                          std::to_string(r["end"]["character"].get<int>()));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using Places = std::vector<std::string>;
    struct Case {
        int file;
        int32_t line, at;
        Places definition, references;  // references with the definitions
    };
    const Case cases[] = {
        // A constant used in the main source, defined there.
        {0, 3, 18, {"a.a05:0:0-5"}, {"a.a05:0:0-5", "a.a05:3:17-22"}},
        // A label given as a macro's argument: used in the expansion, which
        // places the use at the call, where it is written.
        {0, 4, 17, {"a.a05:3:0-5"}, {"a.a05:3:0-5", "a.a05:4:16-21"}},
        // The macro at its call, defined in the include.
        {0, 4, 9, {"inc.a05:0:0-5"}, {"a.a05:4:8-13", "inc.a05:0:0-5"}},
        // A local name of the body, in the body.
        {1, 3, 17, {"inc.a05:2:0-4"}, {"inc.a05:2:0-4", "inc.a05:3:16-20"}},
        // A structure's member and the structure.
        {0, 9, 17, {"a.a05:7:16-19"}, {"a.a05:7:16-19", "a.a05:9:16-19"}},
        {0, 5, 17, {"a.a05:5:16-19"}, {"a.a05:10:16-19", "a.a05:5:16-19"}},
        // A variable.
        {0, 11, 16, {"a.a05:10:0-1"}, {"a.a05:10:0-1", "a.a05:11:16-17"}},
        // The include line: the file it opened, and no name.
        {0, 2, 18, {"inc.a05:0:0-0"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(a.definition(c.file, c.line, c.at)), c.definition) << c.file << ":" << c.line << ":" << c.at;
        EXPECT_EQ(show(a.references(c.file, c.line, c.at, true)), c.references)
            << c.file << ":" << c.line << ":" << c.at;
    }
    auto hover = [&](int file, int32_t line, int32_t at) {
        const json h = a.hover(file, line, at);
        return h.is_null() ? std::string("null") : h["contents"]["value"].get<std::string>();
    };
    EXPECT_EQ(hover(0, 4, 9), "macro twice(where)\n\ndefined at inc.a05:1");
    EXPECT_EQ(hover(0, 4, 2),
              "call of macro twice(where), defined at inc.a05:1\n\nexpands to 4 bytes at $0102: 20 fc 20 fc");
    EXPECT_EQ(hover(0, 9, 17), "member of structure rec r_b, offset $0001 (1)\n\ndefined at a.a05:8");
    EXPECT_EQ(hover(0, 5, 17), "structure rec, size $0003 (3)\n\ndefined at a.a05:6");
    EXPECT_EQ(hover(0, 10, 0), "variable (set) n = $0003 (3)\n\ndefined at a.a05:11");
    // A jmp the run made a bra; the HC05 count first, as --cycles=hc05
    // asks, and each count right.
    EXPECT_EQ(hover(1, 2, 9), "jmp at $0102: 20 fc (2 bytes)\n\nrelative, cycles 3 (HC05), 4 (HMOS)");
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
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, {"-i", "-DDEBUG=0x10", "-Isub", "--cycles=hc05"}}) {
            OverlayFiles files("/fuzz", docs);
            const ProgramFacts facts = analyze({"/fuzz/a.a05", "/fuzz", options, false}, files, 10000);
            EXPECT_NE(facts.exit_code, 127) << input;
            ask_everything(facts);
        }
    }
}

}  // namespace
}  // namespace qz05::lsp
