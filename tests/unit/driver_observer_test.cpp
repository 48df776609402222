// What an installed AssemblyObserver hears of a run: the statements with
// their places, bytes, forms, cycles and uses (in an include and in a
// macro expansion too), the definitions with their columns, the macros'
// parameters, the files read and the passes; and that a run without one
// is the same run.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "driver/assembler.h"
#include "driver/assembly_observer.h"
#include "test_support.h"

namespace qz05 {
namespace {

// Each fact as the observer heard it, copied (the symbols by name).
struct Use {
    std::string name;
    int32_t column, end_column;
    bool operator==(const Use&) const = default;
};
struct Statement {
    int16_t pass;
    SourceLocation place;
    std::vector<SourceLocation> calls;
    std::string what;  // the entry's name or the macro's
    std::string included;
    uint16_t address;
    std::vector<uint8_t> bytes;
    int cycles, hc05;
    std::string form;
    bool failed;
    std::vector<Use> uses;
};
struct Definition {
    SourceLocation place;
    bool in_expansion;
};

struct RecordingObserver : AssemblyObserver {
    explicit RecordingObserver(bool with_places = true) : places_wanted(with_places) {}
    bool wants_places() const override { return places_wanted; }
    bool places_wanted;
    std::vector<int16_t> passes;
    std::vector<std::string> files;
    std::vector<Statement> statements;
    std::map<std::string, Definition> definitions;
    std::map<std::string, std::vector<std::string>> macros;

    void pass_started(int16_t pass) override {
        passes.push_back(pass);
        statements.clear();
    }
    void file_read(const std::string& name) override { files.push_back(name); }
    void statement_assembled(const ObservedStatement& f) override {
        Statement s{f.pass, f.place, f.calls, "", f.included, f.address, {}, f.cycles, f.hc05_cycles, "", f.failed, {}};
        s.what = f.macro ? f.macro->name : f.entry && f.entry->name ? f.entry->name : "=";
        s.bytes.assign(f.bytes, f.bytes + f.shown_bytes);
        if (f.has_form) s.form = Cpu6805::form_name(f.form);
        for (const NameUse& u : f.uses) s.uses.push_back({u.symbol->name, u.column, u.end_column});
        statements.push_back(std::move(s));
    }
    void name_defined(const Symbol& symbol, const SourceLocation& place, bool in_expansion) override {
        definitions[symbol.name] = {place, in_expansion};
    }
    void macro_defined(const Symbol& macro, const std::vector<std::string>& params) override {
        macros[macro.name] = params;
    }
    const Statement* at(const std::string& file, int32_t line, const std::string& what) const {
        for (const Statement& s : statements)
            if (s.place.file == file && s.place.line == line && s.what == what) return &s;
        return nullptr;
    }
};

bool same_place(const SourceLocation& a, const SourceLocation& b) {
    return a.file == b.file && a.line == b.line && a.column == b.column && a.end_column == b.end_column;
}

std::string show(const SourceLocation& l) {
    return l.file + ":" + std::to_string(l.line) + ":" + std::to_string(l.column) + "-" + std::to_string(l.end_column);
}

const char kMain[] =
    "COUNT   equ     3\n"
    "        org     $100\n"
    "        include \"inc.a05\"\n"
    "start   lda     #COUNT\n"
    "        bsr     subr\n"
    "        twice   start\n"
    "        struct  rec\n"
    "        db      r_a\n"
    "        dw      r_b\n"
    "        end     struct\n"
    "        lda     r_b,x\n"
    "loop    bra     loop\n";
const char kInclude[] =
    "twice   macro   where\n"
    "        local   done\n"
    "done    jmp     where\n"
    "        bra     done\n"
    "        endm\n"
    "subr    rts\n";

struct RunResult {
    int code;
    std::string console;
};

// `timing` is the --cycles= option given, if any.
RunResult assemble(const std::map<std::string, std::string>& sources, RecordingObserver* observer,
                   const char* timing = nullptr) {
    MemoryFiles files;
    files.files = sources;
    FILE* out = std::tmpfile();
    int code;
    {
        Assembler a(out, out, files);
        if (observer) a.install_observer(*observer);
        std::vector<const char*> argv = {"qz05", "-l", "-c"};
        if (timing) argv.push_back(timing);
        argv.push_back("a.a05");
        code = a.run(int(argv.size()), argv.data());
    }
    RunResult r{code, test::read_all(out)};
    std::fclose(out);
    for (const auto& [name, data] : files.files)
        if (name != "a.a05" && name != "inc.a05") r.console += "\n" + name + ":\n" + data;
    return r;
}

// Whichever count the listing shows, the observer hears both: the HMOS
// parts' in `cycles` and the M68HC05 parts' in `hc05_cycles`.
class ObserverTimings : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Observer, ObserverTimings, ::testing::Values(nullptr, "--cycles=hmos", "--cycles=hc05"));

TEST_P(ObserverTimings, StatementsOfTheLastPass) {
    RecordingObserver o;
    ASSERT_EQ(assemble({{"a.a05", kMain}, {"inc.a05", kInclude}}, &o, GetParam()).code, 0);
    EXPECT_EQ(o.passes, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.a05", "inc.a05"}));
    struct Case {
        const char* file;
        int32_t line;
        const char* what;
        SourceLocation place;
        uint16_t address;
        std::vector<uint8_t> bytes;
        int cycles, hc05;
        const char* form;
        std::vector<Use> uses;
    };
    // clang-format off
    const Case cases[] = {
        {"a.a05", 4, "lda", {"a.a05", 4, 9, 12}, 0x101, {0xA6, 0x03}, 2, 2, "immediate", {{"COUNT", 18, 23}}},
        {"a.a05", 5, "bsr", {"a.a05", 5, 9, 12}, 0x103, {0xAD, 0xFB}, 8, 6, "relative", {{"subr", 17, 21}}},
        {"a.a05", 11, "lda", {"a.a05", 11, 9, 12}, 0x109, {0xE6, 0x01}, 5, 4, "indexed, 8-bit offset", {{"r_b", 17, 20}}},
        {"a.a05", 12, "bra", {"a.a05", 12, 9, 12}, 0x10B, {0x20, 0xFE}, 4, 3, "relative", {{"loop", 17, 21}}},
        {"inc.a05", 6, "rts", {"inc.a05", 6, 9, 12}, 0x100, {0x81}, 6, 6, "inherent", {}},
        {"a.a05", 2, "org", {"a.a05", 2, 9, 12}, 0, {}, 0, 0, "", {}},
        {"a.a05", 1, "equ", {"a.a05", 1, 9, 12}, 0, {}, 0, 0, "", {}},
        // The call, before its expansion, and the expansion's lines at the
        // lines of the definition, as expanded.
        {"a.a05", 6, "twice", {"a.a05", 6, 9, 14}, 0x105, {}, 0, 0, "", {{"twice", 9, 14}}},
        {"inc.a05", 3, "jmp", {"inc.a05", 3, 10, 13}, 0x105, {0x20, 0xFA}, 4, 3, "relative", {{"start", 18, 23}}},
        {"inc.a05", 4, "bra", {"inc.a05", 4, 9, 12}, 0x107, {0x20, 0xFC}, 4, 3, "relative", {{"done0001", 17, 25}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Statement* s = o.at(c.file, c.line, c.what);
        ASSERT_NE(s, nullptr) << c.file << ":" << c.line << " " << c.what;
        EXPECT_EQ(s->pass, 1);
        EXPECT_TRUE(same_place(s->place, c.place)) << show(s->place);
        EXPECT_EQ(s->address, c.address) << c.what;
        EXPECT_EQ(s->bytes, c.bytes) << c.file << ":" << c.line;
        EXPECT_EQ(s->cycles, c.cycles) << c.file << ":" << c.line;
        EXPECT_EQ(s->hc05, c.hc05) << c.file << ":" << c.line;
        EXPECT_EQ(s->form, c.form) << c.file << ":" << c.line;
        EXPECT_EQ(s->uses, c.uses) << c.file << ":" << c.line;
        EXPECT_FALSE(s->failed);
    }
    // The expansion's lines name the call; the include line the file.
    const Statement* jmp = o.at("inc.a05", 3, "jmp");
    ASSERT_NE(jmp, nullptr);
    ASSERT_EQ(jmp->calls.size(), 1u);
    EXPECT_TRUE(same_place(jmp->calls[0], {"a.a05", 6, 9, 14})) << show(jmp->calls[0]);
    const Statement* include = o.at("a.a05", 3, "include");
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->included, "inc.a05");
    EXPECT_TRUE(include->uses.empty());
    // The macro's body is read by its definition: only the statement is seen.
    EXPECT_EQ(o.at("inc.a05", 2, "local"), nullptr);
    EXPECT_NE(o.at("inc.a05", 1, "macro"), nullptr);
}

TEST(Observer, DefinitionsWithTheirColumns) {
    RecordingObserver o;
    ASSERT_EQ(assemble({{"a.a05", kMain}, {"inc.a05", kInclude}}, &o).code, 0);
    struct Case {
        const char* name;
        SourceLocation place;
        bool in_expansion;
    };
    const Case cases[] = {
        {"COUNT", {"a.a05", 1, 1, 6}, false},
        {"start", {"a.a05", 4, 1, 6}, false},
        {"loop", {"a.a05", 12, 1, 5}, false},
        {"subr", {"inc.a05", 6, 1, 5}, false},
        // A macro is placed at its macro line, a structure at its head
        // line, though both are defined at the end of their statements.
        {"twice", {"inc.a05", 1, 1, 6}, false},
        {"rec", {"a.a05", 7, 17, 20}, false},
        {"r_a", {"a.a05", 8, 17, 20}, false},
        {"r_b", {"a.a05", 9, 17, 20}, false},
        // A local name: at the body line, in its expanded spelling.
        {"done0001", {"inc.a05", 3, 1, 9}, true},
    };
    for (const Case& c : cases) {
        const auto d = o.definitions.find(c.name);
        ASSERT_NE(d, o.definitions.end()) << c.name;
        EXPECT_TRUE(same_place(d->second.place, c.place)) << c.name << " " << show(d->second.place);
        EXPECT_EQ(d->second.in_expansion, c.in_expansion) << c.name;
    }
    EXPECT_EQ(o.macros, (std::map<std::string, std::vector<std::string>>{{"twice", {"where"}}}));
}

TEST(Observer, APassWithErrorsIsTheLastOneSeen) {
    RecordingObserver o;
    const RunResult r = assemble({{"a.a05", "        lda     #300\n        bra     nowhere\n"}}, &o);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(o.passes, (std::vector<int16_t>{0}));
    ASSERT_EQ(o.statements.size(), 2u);
    EXPECT_TRUE(o.statements[0].failed);
    EXPECT_EQ(o.statements[0].what, "lda");
    EXPECT_EQ(o.statements[1].what, "bra");
    // The name used first is entered (Unresolved) by the use itself.
    EXPECT_EQ(o.statements[1].uses, (std::vector<Use>{{"nowhere", 17, 24}}));
}

TEST(Observer, ARunIsTheSameWithOrWithoutIt) {
    // The console and the listing with its cycles, byte for byte, for a
    // program that succeeds and one that fails in an expansion, under
    // both timings.
    const std::map<std::string, std::string> programs[] = {
        {{"a.a05", kMain}, {"inc.a05", kInclude}},
        {{"a.a05", std::string(kMain) + "        twice   \n        lda     #999\n"}, {"inc.a05", kInclude}},
    };
    for (const auto& program : programs) {
        for (const char* timing : {"--cycles=hmos", "--cycles=hc05"}) {
            RecordingObserver o;
            const RunResult with = assemble(program, &o, timing);
            const RunResult without = assemble(program, nullptr, timing);
            EXPECT_EQ(with.code, without.code) << timing;
            EXPECT_EQ(with.console, without.console) << timing;
            EXPECT_FALSE(o.statements.empty());
        }
    }
    // The listings of the two timings differ in their cycles.
    EXPECT_NE(assemble(programs[0], nullptr, "--cycles=hmos").console,
              assemble(programs[0], nullptr, "--cycles=hc05").console);
}

// An observer that wants no places hears the same statements, with the
// same addresses, bytes, forms and cycles, but no place, line or uses
// (a macro call still names its macro), and the run is the same run.
TEST(Observer, WithoutPlacesTheSameStatementsAndBytes) {
    const std::map<std::string, std::string> program = {{"a.a05", kMain}, {"inc.a05", kInclude}};
    RecordingObserver full;
    RecordingObserver bare(false);
    const RunResult with_places = assemble(program, &full);
    const RunResult without_places = assemble(program, &bare);
    EXPECT_EQ(without_places.code, 0);
    EXPECT_EQ(without_places.console, with_places.console);
    EXPECT_EQ(bare.passes, full.passes);
    ASSERT_EQ(bare.statements.size(), full.statements.size());
    for (size_t i = 0; i < full.statements.size(); ++i) {
        const Statement& f = full.statements[i];
        const Statement& b = bare.statements[i];
        EXPECT_EQ(b.what, f.what) << i;
        EXPECT_EQ(b.address, f.address) << i;
        EXPECT_EQ(b.bytes, f.bytes) << i;
        EXPECT_EQ(b.form, f.form) << i;
        EXPECT_EQ(b.cycles, f.cycles) << i;
        EXPECT_EQ(b.hc05, f.hc05) << i;
        EXPECT_EQ(b.place.file, "") << i;
        EXPECT_EQ(b.place.line, 0) << i;
        EXPECT_TRUE(b.calls.empty()) << i;
        if (b.what == "twice") EXPECT_EQ(b.uses, (std::vector<Use>{{"twice", 9, 14}})) << i;
        else EXPECT_TRUE(b.uses.empty()) << i;
    }
    // The full observer heard uses and places that the bare one did not.
    EXPECT_NE(full.at("a.a05", 4, "lda"), nullptr);
}

}  // namespace
}  // namespace qz05
