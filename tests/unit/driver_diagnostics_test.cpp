// The pieces of the gnu form that are clearer tested directly: where the
// parts of a statement stand in its line, the names an operand uses, the
// caret line under a range (tabs shown as blanks), and messages whose
// specifics the end-to-end tests reach only with effort.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/reporter.h"
#include "driver/locate.h"
#include "driver/messages.h"
#include "driver/phase_tracker.h"
#include "driver/renderers.h"

namespace qz05 {
namespace {

std::string text(const std::string& line, TextRange r) { return line.substr(size_t(r.begin), size_t(r.end - r.begin)); }

TEST(Locate, PartsOfAStatement) {
    struct Case {
        const char* line;
        const char* label;
        const char* mnemonic;
        const char* field;
        std::vector<std::string> items;
    };
    // clang-format off
    const Case cases[] = {
        {"putc\tbrcl\t0,$10,putc\n", "putc", "brcl", "0,$10,putc", {"0", "$10", "putc"}},
        {"  lda  #500 ; comment, with commas\n", "", "lda", "#500", {"#500"}},
        {"loop: bra loop\n", "loop", "bra", "loop", {"loop"}},
        {"count = 5\n", "count", "=", "5", {"5"}},
        {"\tdb\t\"a,b\" , 'c;d',(1,2) ,3\n", "", "db", "\"a,b\" , 'c;d',(1,2) ,3", {"\"a,b\"", "'c;d'", "(1,2)", "3"}},
        {"\tnop\n", "", "nop", "", {}},
        {"\tdb\t1,\n", "", "db", "1,", {"1", ""}},
        {"lbl\n", "lbl", "", "", {}},
        {"* a comment\n", "", "", "", {}},
        {"\t; only a comment\n", "", "", "", {}},
        {"lbl\t123 x\n", "lbl", "123", "x", {"x"}},
        {"\tfcc\t\"open\n", "", "fcc", "\"open", {"\"open"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string line = c.line;
        const StatementParts p = split_statement(line);
        EXPECT_EQ(text(line, p.label), c.label) << c.line;
        EXPECT_EQ(text(line, p.mnemonic), c.mnemonic) << c.line;
        EXPECT_EQ(text(line, p.field), c.field) << c.line;
        std::vector<std::string> items;
        for (TextRange r : p.items) items.push_back(text(line, r));
        EXPECT_EQ(items, c.items) << c.line;
    }
}

TEST(Locate, NamesAnOperandUses) {
    struct Case {
        const char* field;
        std::vector<std::string> names;
    };
    // clang-format off
    const Case cases[] = {
        {"table+2,x", {"table"}},
        {"hi(start)-lo end_", {"start", "end_"}},
        {"$ff+$1a+0x1f+2#101+@17+%1010", {}},
        {"'ab'+\"c d\"+.local?1", {".local?1"}},
        {"<rxhead", {"rxhead"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string line = c.field;
        std::vector<std::string> names;
        for (TextRange r : names_in(line, {0, int(line.size())})) names.push_back(text(line, r));
        EXPECT_EQ(names, c.names) << c.field;
    }
}

TEST(Renderer, CaretLinesUnderARange) {
    struct Case {
        const char* line;
        int32_t offset, begin, end;
        const char* caret;
    };
    // clang-format off
    const Case cases[] = {
        {"putc brcl 0", 0, 6, 10, "     ^~~~"},
        {"\tlda\t#300", 0, 6, 10, "                ^~~~"},
        {"\tlda\t#300", 0, 2, 0, "        ^"},                // one column: a caret alone
        {"ab\tcd", 0, 1, 6, "^~~~~~~~~~"},                    // a tab within the range
        {"  db 1,", 0, 8, 9, "       ^"},                     // just past the end
        {"xyz", 251, 253, 254, " ^"},                         // a piece of a cut line
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(caret_line(c.line, c.offset, c.begin, c.end), c.caret) << c.line;
    EXPECT_EQ(expand_tabs("\tlda\t#300"), "        lda     #300");
    EXPECT_EQ(expand_tabs("1234567\tx\t"), "1234567 x       ");
}

TEST(Messages, Specifics) {
    MessageContext c;
    c.subject = "loop";
    c.mnemonic = "jsr";
    c.location = 0x0200;
    ErrorDetail reach = at(Where::Operand);
    reach.shape = Shape::Reach;
    reach.value = 1;
    EXPECT_EQ(compose_message(ErrBranchReach, reach, c),
              "Label unreachable by short branch ('loop' is 1 byte ahead; a branch reaches -128 to +127)");
    reach.value = -218;
    EXPECT_EQ(compose_message(ErrBranchReach, reach, c),
              "Label unreachable by short branch ('loop' is 218 bytes back; a branch reaches -128 to +127)");
    // A call pass 1 gave the direct form: the target two bytes on plus
    // the displacement.
    reach.value = 0x100;
    EXPECT_EQ(compose_message(ErrZeroPage, reach, c),
              "Label must be reachable via zero page ('loop' is at $0302; pass 1 gave this call the direct form)");

    ErrorDetail phase = about(Where::Label, "l1");
    phase.has_value = true;
    phase.value = 0x104;
    phase.what = "address";
    c.has_old_value = true;
    c.old_value = 0x106;
    EXPECT_EQ(compose_message(ErrPhase, phase, c),
              "Phase error between passes: 'l1' is at $0104 in pass 2 but was at $0106 in pass 1");
    phase.what = "";
    phase.value = 12;
    c.old_value = 10;
    EXPECT_EQ(compose_message(ErrPhase, phase, c),
              "Phase error between passes: 'l1' is 12 in pass 2 but was 10 in pass 1");
    EXPECT_EQ(compose_message(ErrPhase, about(Where::Line, "inc/x.i"), c),
              "Phase error between passes: 'inc/x.i' changed after pass 1");

    EXPECT_EQ(compose_message(ErrRange, out_of_range(0, 9, 1, 1, "@ with one"), c),
              "Value 9 not within allowed range ('jsr' with one must be 1)");
    EXPECT_EQ(compose_message(99, at(Where::Line), c), "Internal error");
    EXPECT_EQ(std::string(error_text(ErrSyntax)), "Syntax error");
}

// Pass 2 finds each statement of pass 1 again by its place (file, line,
// count on the line), and says what changed: its length, its place apart
// from the drift so far, an if's condition, a call's body.
TEST(PhaseTracker, FindsEachStatementAgain) {
    PhaseTracker t;
    auto run = [&](int pass, const std::vector<StatementFacts>& statements) {
        t.begin_pass(pass);
        std::vector<StatementChange> changes;
        for (StatementFacts f : statements) {
            f.key = t.key(f.key.file, f.key.line);
            changes.push_back(t.statement(f));
        }
        return changes;
    };
    const int body1 = 1, body2 = 2;
    auto s = [](int32_t line, uint16_t location, int32_t length) {
        StatementFacts f;
        f.key = {0, line, 0};
        f.location = location;
        f.length = length;
        return f;
    };
    StatementFacts call1 = s(2, 0x103, 0), call2 = s(2, 0x102, 0);
    call1.body = &body1;
    call2.body = &body2;
    StatementFacts if_false = s(4, 0x104, 0), if_true = if_false;
    if_false.is_if = true;
    if_true.is_if = true;
    if_true.condition = true;
    // Pass 1: a 3-byte statement, a call whose expansion has one statement
    // on the call's line, an if.
    run(0, {s(1, 0x100, 3), call1, s(2, 0x103, 1), if_false, s(5, 0x104, 0), s(6, 0x104, 1)});
    EXPECT_EQ(t.recorded(), 6u);
    // Pass 2: the first statement shrinks, the expansion has one statement
    // more, the if turns true and the line it skipped takes a byte.
    const std::vector<StatementChange> c = run(
        1, {s(1, 0x100, 2), call2, s(2, 0x102, 1), s(2, 0x103, 1), if_true, s(5, 0x104, 1), s(6, 0x105, 1)});
    ASSERT_EQ(c.size(), 7u);
    EXPECT_TRUE(c[0].found && c[0].length_changed && !c[0].moved);
    EXPECT_TRUE(c[1].found && c[1].body_changed && !c[1].moved);  // drift -1, as expected
    EXPECT_TRUE(c[2].found && !c[2].length_changed);
    EXPECT_TRUE(!c[3].found && c[3].length_changed);  // new in pass 2
    EXPECT_TRUE(c[4].found && c[4].condition_changed && !c[4].moved);
    EXPECT_EQ(c[5].index, 4u);
    EXPECT_TRUE(c[5].length_changed);
    EXPECT_TRUE(c[6].found && !c[6].moved && !c[6].length_changed);
    EXPECT_EQ(t.drift(), 1);

    // A statement pass 2 no longer has: the next one stands apart.
    StatementFacts early_if = if_false;
    early_if.location = 0x103;
    const std::vector<StatementChange> d = run(1, {s(1, 0x100, 3), call1, early_if, s(5, 0x103, 0)});
    EXPECT_TRUE(d[2].found && d[2].moved);
    EXPECT_FALSE(d[3].moved);
    EXPECT_EQ(t.drift(), -1);
}

}  // namespace
}  // namespace qz05
