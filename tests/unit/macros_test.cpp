// Conditional levels, the end of macro expansions and the structure
// actions, driven directly on an Assembler without a source file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_file.h"
#include "assembler_probe.h"

namespace qz05 {
namespace {

class MacroRun : public ::testing::Test {
protected:
    MacroRun() : out_(std::tmpfile()), err_(std::tmpfile()), a_(out_, err_, files_) { a_.install_sink(sink_); }
    ~MacroRun() override {
        std::fclose(out_);
        std::fclose(err_);
    }

    // Everything written to a stream so far.
    static std::string text_of(FILE* f) {
        std::fflush(f);
        long size = std::ftell(f);
        std::string s(size_t(size), '\0');
        std::rewind(f);
        size_t n = std::fread(s.data(), 1, s.size(), f);
        s.resize(n);
        return s;
    }

    // A macro frame with an empty body, as a call pushes it.
    void push_frame(const char* name) {
        ASSERT_EQ(p_.reader().push_macro(name, empty_body_.c_str(), "", p_.st().macro_serial), 0);
        p_.st().macro_serial = int16_t(p_.st().macro_serial + 1);
    }
    // The main file a.a05, read up to its line `line`.
    void open_main(int line) {
        files_.files["a.a05"] = std::string(size_t(line + 1), '\n');
        ASSERT_EQ(p_.reader().open_file("a.a05"), 0);
        for (int i = 0; i < line; ++i) ASSERT_EQ(p_.reader().read_line(), 0);
    }

    FILE* out_;
    FILE* err_;
    MemoryFiles files_;
    const std::string empty_body_;
    Assembler a_;
    AssemblerProbe p_{a_};
    RecordingSink sink_;
};

// One step of a conditional sequence: the directive and its operand.
struct CondStep {
    char op;  // 'i' if, 'e' else, 'n' endif
    int value;
    int result;
};

struct CondCase {
    const char* what;
    std::vector<CondStep> steps;
    int depth, skip;
    bool active;
};

TEST_F(MacroRun, ConditionalSequences) {
    const std::vector<CondCase> cases = {
        {"false if", {{'i', 0, 0}}, 1, 0, false},
        {"else turns it on", {{'i', 0, 0}, {'e', 0, 0}}, 1, 0, true},
        {"second else inverts again", {{'i', 1, 0}, {'e', 0, 0}, {'e', 0, 0}}, 1, 0, true},
        {"if inside a skipped block is only counted", {{'i', 0, 0}, {'i', 1, 0}, {'e', 0, 0}}, 1, 1, false},
        {"its endif uncounts it", {{'i', 0, 0}, {'i', 1, 0}, {'n', 0, 0}, {'e', 0, 0}}, 1, 0, true},
        {"else and endif with nothing open", {{'e', 0, ErrElseWithoutIf}, {'n', 0, ErrElseWithoutIf}}, 0, 0, true},
        {"nine levels, the tenth refused",
         {{'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 1, 0},
          {'i', 0, ErrStackOverflow}},
         9,
         0,
         true},
    };
    for (const CondCase& c : cases) {
        p_.conditionals().begin_pass();
        for (const CondStep& s : c.steps) {
            int r = 0;
            if (s.op == 'i') {
                p_.expr().reset();
                p_.expr().push(ExprNumber, s.value);
                r = p_.if_directive();
            } else if (s.op == 'e') {
                r = p_.else_directive();
            } else {
                r = p_.endif_directive();
            }
            EXPECT_EQ(sink_.outcome(r), s.result) << c.what;
        }
        EXPECT_EQ(p_.conditionals().cond_depth(), c.depth) << c.what;
        EXPECT_EQ(p_.conditionals().cond_skip_depth(), c.skip) << c.what;
        EXPECT_EQ(p_.conditionals().active(), c.active) << c.what;
    }
}

TEST_F(MacroRun, UndefinedIfOperandIsFalse) {
    p_.expr().push(ExprUndefined, 0);
    EXPECT_EQ(p_.if_directive(), 0);
    EXPECT_EQ(p_.conditionals().cond_depth(), 1);
    EXPECT_FALSE(p_.conditionals().active());
}

TEST_F(MacroRun, ExpansionEndRestoresConditionalState) {
    // Two macro frames: the outer is called with one level open.
    push_frame("outer");
    p_.expr().push(ExprNumber, 1);
    p_.if_directive();
    push_frame("inner");
    EXPECT_EQ(p_.reader().frame(1).saved_cond.depth, 1);
    EXPECT_TRUE(p_.reader().frame(1).is_macro);

    // Inside: a false level, and an if counted within it.
    p_.expr().push(ExprNumber, 0);
    p_.if_directive();
    p_.expr().push(ExprNumber, 1);
    p_.if_directive();
    ASSERT_EQ(p_.conditionals().cond_depth(), 2);
    ASSERT_EQ(p_.conditionals().cond_skip_depth(), 1);

    EXPECT_EQ(p_.macros().exitm_directive(), 0);
    EXPECT_EQ(p_.reader().depth(), 0);
    EXPECT_EQ(p_.conditionals().cond_depth(), 1);
    EXPECT_EQ(p_.conditionals().cond_skip_depth(), 0);
    EXPECT_TRUE(p_.conditionals().active());

    // A body that closed a level of its caller leaves cond_depth lower.
    push_frame("closer");
    p_.endif_directive();
    EXPECT_EQ(p_.macros().exitm_directive(), 0);
    EXPECT_EQ(p_.conditionals().cond_depth(), 0);
    EXPECT_EQ(p_.reader().depth(), 0);
}

// The argument string of a call: commas outside parentheses and quotes
// separate, everything else is kept as written up to the line end.
TEST(MacroArguments, SplitAtTopLevelCommas) {
    const struct {
        const char* rest;
        const char* args;
        // clang-format off
    } cases[] = {
        {"", ""},
        {" \t5, x\n", "5\x1f x"},
        {"a,(b,c),'d,e'\n", "a\x1f(b,c)\x1f'd,e'"},
        {"(1,2),'a,b',\"c,d\"\n", "(1,2)\x1f'a,b'\x1f\"c,d\""},
        {"it's,x\n", "it's,x"},                 // the quote stays open
        {"\"a,'b\",c\n", "\"a,'b\"\x1f" "c"},   // the other quote is plain text
        {"a),b,((c)\n", "a)\x1f" "b\x1f((c)"},   // no depth below 0; an open one stays
        {"1,2 ; note, too\n", "1\x1f" "2 ; note\x1f too"},
        {"a\x1f" "b,c", "ab\x1f" "c"},            // a separator in the text is dropped
        {"a,\n", "a\x1f"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(split_macro_arguments(c.rest), c.args) << c.rest;
}

TEST_F(MacroRun, ExitmOutsideAnExpansion) {
    open_main(0);
    EXPECT_EQ(sink_.outcome(p_.macros().exitm_directive()), ErrOutsideMacro);
    EXPECT_EQ(p_.reader().depth(), 0);
}

TEST_F(MacroRun, MacroFramesTakeSerialsAndStopAtTwentyFrames) {
    // The main file in frame 0, then 19 expansions.
    open_main(4);
    p_.st().macro_serial = 7;
    for (int i = 1; i < kMaxFrames; ++i) push_frame("m");
    EXPECT_EQ(p_.reader().depth(), kMaxFrames - 1);
    EXPECT_EQ(p_.reader().frame(1).serial, 7);
    EXPECT_EQ(p_.reader().frame(kMaxFrames - 1).serial, 7 + kMaxFrames - 2);
    EXPECT_EQ(p_.reader().frame(3).name, "m");
    EXPECT_EQ(p_.reader().frame(3).args, "");

    EXPECT_EQ(p_.reader().push_macro("m", "",
                                     "1\x1f"
                                     "2",
                                     p_.st().macro_serial),
              1);
    EXPECT_EQ(p_.reader().depth(), -1);  // the pass's input ends there
    EXPECT_EQ(p_.st().error_count, 1u);
    EXPECT_EQ(text_of(out_), "0:\n\"a.a05\",4 (m) : Include file nesting limit reached.\n");
}

// Structure offsets: a start offset, every member size, both aligns.
TEST_F(MacroRun, StructureOffsets) {
    p_.expr().push_string("s", 1);
    p_.expr().push(ExprNumber, 3);
    ASSERT_EQ(p_.structures().begin(1), 0);
    EXPECT_EQ(p_.structures().offset(), 3);
    EXPECT_EQ(p_.structures().name(), "s");

    struct Step {
        const char* what;
        int action;  // 0..4 define_member kind; 10+n reserve_member_space n
        int operand;
        int result;
        int16_t offset;
    };
    const Step steps[] = {
        {"db", 1, 0, 0, 4},
        {"align to even", 10, 0, 0, 4},
        {"align at odd", 1, 0, 0, 5},
        {"", 10, 0, 0, 6},
        {"align 4 at 6", 11, 4, 0, 8},
        {"align 4 on a multiple moves a whole boundary", 11, 4, 0, 12},
        {"ds name,3", 3, 3, 0, 15},
        {"dd", 4, 0, 0, 19},
        {"label", 0, 0, 0, 19},
        {"ds 0", 12, 0, ErrRange, 19},
        {"ds name,0", 3, 0, ErrRange, 19},
        {"align 1", 11, 1, ErrRange, 19},
        {"ds 2", 12, 2, 0, 21},
    };
    int n = 0;
    for (const Step& s : steps) {
        p_.expr().reset();
        int r;
        if (s.action >= 10) {
            if (s.action != 10) p_.expr().push(ExprNumber, s.operand);
            r = p_.structures().reserve_space(SpaceKind(s.action - 10));
        } else {
            std::string name = "m" + std::to_string(n++);
            p_.expr().push_string(name.c_str(), name.size());
            if (s.action == 3) p_.expr().push(ExprNumber, s.operand);
            r = p_.structures().define_member(MemberKind(s.action));
        }
        EXPECT_EQ(sink_.outcome(r), s.result) << s.what;
        EXPECT_EQ(p_.structures().offset(), s.offset) << s.what;
    }
    Symbol* m = p_.symbols().find("m2");  // the ds member
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->value, 12);
    EXPECT_EQ(m->flags, 0x43);

    // An Undefined size leaves its operand and the offset alone.
    p_.expr().reset();
    p_.expr().push(ExprUndefined, 0);
    EXPECT_EQ(sink_.outcome(p_.structures().reserve_space(SpaceKind(2))), ErrUndefinedLabel);
    EXPECT_EQ(p_.structures().offset(), 21);

    p_.lexer().set_struct_mode(true);
    EXPECT_EQ(p_.struct_directive(), 0);
    EXPECT_FALSE(p_.lexer().struct_mode());
    EXPECT_TRUE(p_.structures().name().empty());
    Symbol* s = p_.symbols().find("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value, 21);
    EXPECT_EQ(s->flags, 0x40);
}

// Offsets past $7fff wrap to negative values, and an align boundary keeps
// the sign of the offset in its remainder.
TEST_F(MacroRun, NegativeStructureOffsets) {
    p_.expr().push_string("neg", 3);
    p_.expr().push(ExprNumber, -3);
    ASSERT_EQ(p_.structures().begin(1), 0);
    p_.expr().reset();
    p_.expr().push(ExprNumber, 4);
    EXPECT_EQ(p_.structures().reserve_space(SpaceKind(1)), 0);
    EXPECT_EQ(p_.structures().offset(), 4);  // -3 % 4 is -3: moves by 7

    p_.expr().reset();
    p_.expr().push_string("w", 1);
    p_.expr().push(ExprNumber, 0x7ffc);
    EXPECT_EQ(p_.structures().define_member(MemberKind(3)), 0);
    EXPECT_EQ(p_.structures().offset(), -32768);
    p_.expr().reset();
    p_.expr().push_string("after", 5);
    EXPECT_EQ(p_.structures().define_member(MemberKind(1)), 0);
    EXPECT_EQ(p_.symbols().find("after")->value, -32768);
}

// The cut of the source text stays inside the line buffer when the text
// column lies beyond the page width.
TEST_F(MacroRun, StructureLineWithNoRoomForText) {
    FILE* listing = std::tmpfile();
    p_.listing().open(listing, false);
    p_.st().listing_level = 1;
    p_.listing().set_page_line(0);
    p_.opt().page_length = 0;  // no page headers
    p_.opt().listing_width = 60;
    p_.opt().code_column_width = 65;
    p_.opt().show_cycles = true;
    p_.reader().place_line(std::string(251, 'a'));

    p_.listing().list_struct_line(true, -2);
    p_.listing().list_struct_line(false, 0);
    EXPECT_STREQ(p_.reader().line(), "\n");

    p_.opt().listing_width = 79;
    p_.opt().code_column_width = 25;
    p_.opt().show_cycles = false;
    p_.reader().place_line("        db x");
    p_.listing().list_struct_line(true, 0x12);
    EXPECT_EQ(text_of(listing),
              "fffe =                       \n"
              "                             \n"
              "0012 =                          db x\n");
    p_.listing().open(nullptr, false);
    std::fclose(listing);
}

}  // namespace
}  // namespace qz05
