// The playground's session: what its JSON says of a run (the exit code,
// the files written with every byte escaped, the diagnostic records in
// the gnu form with their notes, the symbols, and memory as runs of code
// and data), and that a session runs again from a clean state.
#include <gtest/gtest.h>

#include <string>

#include "web/session.h"

namespace qz05::web {
namespace {

// The JSON of a run of `source` as prog.a05 with `options` before it.
std::string run(const std::string& source, std::initializer_list<const char*> options) {
    Session session;
    session.add_file("prog.a05", source);
    for (const char* o : options) session.add_argument(o);
    session.add_argument("prog.a05");
    return session.run();
}

// The text from `key` up to the end of the value that follows it (a
// number, a string, or a bracketed array or object).
std::string field(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return "(no " + key + ")";
    size_t end = at + key.size() + 3;
    int depth = 0;
    bool in_string = false;
    for (; end < json.size(); ++end) {
        const char c = json[end];
        if (in_string) {
            if (c == '\\') ++end;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    return json.substr(at + key.size() + 3, end - (at + key.size() + 3));
}

TEST(WebSession, ProgramGivesItsObjectSymbolsAndMemory) {
    // An instruction, two data bytes, an instruction: code, data, code.
    const std::string json = run(
        "        org     $0300\n"
        "start   lda     #$12\n"
        "        fcb     1,$22\n"
        "        bra     start\n",
        {"-q", "-oprog.bin"});
    EXPECT_EQ(field(json, "exit"), "0");
    // Every byte one character: controls and bytes above $7E escaped, and
    // the quotation mark ($22) too.
    EXPECT_EQ(field(field(json, "files"), "prog.bin"), R"("\u00a6\u0012\u0001\" \u00fa")");
    EXPECT_EQ(field(json, "memory"), "[[768,2,2],[770,2,1],[772,2,2]]");
    EXPECT_NE(field(json, "symbols").find(R"({"name":"start","value":768,"kind":"label"})"), std::string::npos)
        << field(json, "symbols");
    EXPECT_EQ(field(json, "diagnostics"), "[]");
}

TEST(WebSession, ErrorsComeInTheGnuFormWithTheirNotes) {
    const std::string json = run(
        "two     equ     2\n"
        "two     equ     3\n",
        {"-q", "-oprog.bin"});
    EXPECT_EQ(field(json, "exit"), "3");
    // The listing, as after every run, but no object.
    EXPECT_EQ(field(field(json, "files"), "prog.bin"), "(no prog.bin)");
    EXPECT_NE(field(field(json, "files"), "prog.lst").find(R"(\"prog.a05\",2 : Redefinition of label.)"),
              std::string::npos);
    const std::string d = field(json, "diagnostics");
    EXPECT_EQ(field(d, "file"), R"("prog.a05")");
    EXPECT_EQ(field(d, "line"), "2");
    EXPECT_EQ(field(d, "column"), "1");
    EXPECT_EQ(field(d, "end"), "4");
    EXPECT_EQ(
        field(d, "gnu"),
        R"("prog.a05:2:1: error: Redefinition of label 'two'\u000a    2 | two     equ     3\u000a      | ^~~\u000a)"
        R"(prog.a05:1:1: note: 'two' was first defined here\u000a")");
    EXPECT_EQ(field(d, "notes"),
              R"([{"file":"prog.a05","line":1,"column":1,"end":4,"message":"'two' was first defined here"}])");
}

TEST(WebSession, RunsAgainFromACleanState) {
    Session session;
    session.add_file("a.a05", " fcb 1\n");
    session.add_argument("-q");
    session.add_argument("a.a05");
    const std::string first = session.run();
    EXPECT_EQ(session.run(), first);
    session.clear();
    session.add_argument("-q");
    session.add_argument("a.a05");
    // The file is gone: the run ends as the command line's does for a
    // source that is not there.
    const std::string missing = session.run();
    EXPECT_EQ(field(missing, "memory"), "[]");
    EXPECT_NE(field(missing, "exit"), "0");
}

}  // namespace
}  // namespace qz05::web
