// The text of the --depfile rule: each name as GNU make reads it back before
// the colon (the object, an include's empty rule) and after it (the main
// source, the includes), and the line that refuses a name make cannot
// read. The forms were found by running make on them; depfile_names.test
// runs make on the names a run can meet. Backslashes never reach the rule
// from a run (they are folder separators there), so their forms are
// checked here only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/depfile.h"

namespace qz05 {
namespace {

struct Written {
    bool ok;
    std::string text;
};

// The rule, or the refusal line; either comes alone.
Written rule(const std::string& target, const std::vector<std::string>& sources) {
    std::string text = "old", refusal = "old";
    const bool ok = depfile_text(target, sources, text, refusal);
    EXPECT_EQ(ok ? refusal : text, "");
    return {ok, ok ? text : refusal};
}

// A name and how it is written after the colon and before it; a form that
// starts with "Make cannot" is the refusal line instead.
struct NameCase {
    const char* name;
    const char* prerequisite;
    const char* target;
};

const NameCase kNames[] = {
    {"plain.inc", "plain.inc", "plain.inc"},
    {"sub/x.inc", "sub/x.inc", "sub/x.inc"},
    {"a b.inc", "a\\ b.inc", "a\\ b.inc"},
    {" lead", "\\ lead", "\\ lead"},
    {"a  b", "a\\ \\ b", "a\\ \\ b"},
    {"x$1.inc", "x$$1.inc", "x$$1.inc"},
    {"$(x).inc", "$$(x).inc", "$$(x).inc"},
    {"a#b.inc", "a\\#b.inc", "a\\#b.inc"},
    {"co:lon.inc", "co\\:lon.inc", "co\\:lon.inc"},
    {"::", "\\:\\:", "\\:\\:"},
    {"a*b?c[d]", "a\\*b\\?c\\[d]", "a\\*b\\?c\\[d]"},
    {"a%b.inc", "a%b.inc", "a\\%b.inc"},
    {"a|b.inc", "a\\|b.inc", "a|b.inc"},
    {"a\tb.inc", "a\\\tb.inc", "Make cannot read the file name \"a\\tb.inc\": it holds '\\t'."},
    {"a\rb\x01\x7f\v\fc", "a\rb\x01\x7f\v\fc", "a\rb\x01\x7f\v\fc"},
    {"\x80\xa0\xc3\xa9\xff", "\x80\xa0\xc3\xa9\xff", "\x80\xa0\xc3\xa9\xff"},
    {"x~(y).inc", "x~(y).inc", "x~(y).inc"},
    {"a(b", "a(b", "a(b"},
    {"sub/.x", "sub/.x", "sub/.x"},
    {"it's,{}!&\"@-", "it's,{}!&\"@-", "it's,{}!&\"@-"},
    // Backslashes: as they are, doubled before a character that takes one.
    {"a\\b", "a\\b", "a\\b"},
    {"a\\ b", "a\\\\\\ b", "a\\\\\\ b"},
    {"a\\\\ b", "a\\\\\\\\\\ b", "a\\\\\\\\\\ b"},
    {"a\\#b", "a\\\\\\#b", "a\\\\\\#b"},
    {"a\\:b", "a\\\\\\:b", "a\\\\\\:b"},
    {"a\\*b", "a\\\\\\*b", "a\\\\\\*b"},
    {"a\\$b", "a\\$$b", "a\\$$b"},
    {"a\\%b", "a\\%b", "a\\\\\\%b"},
    {"a\\|b", "a\\\\\\|b", "a\\|b"},
    {"a\\\tb", "a\\\\\\\tb", "Make cannot read the file name \"a\\\\\\tb\": it holds '\\t'."},
    // Refused everywhere.
    {"V=1;touch${IFS}PWNED", "Make cannot read the file name \"V=1;touch${IFS}PWNED\": it holds '='.", nullptr},
    {"semi;colon", "Make cannot read the file name \"semi;colon\": it holds ';'.", nullptr},
    {"a=b", "Make cannot read the file name \"a=b\": it holds '='.", nullptr},
    {"n\nl", "Make cannot read the file name \"n\\nl\": it holds '\\n'.", nullptr},
    {"~x", "Make cannot read the file name \"~x\": it starts with '~'.", nullptr},
    {".SILENT", "Make cannot read the file name \".SILENT\": it starts with '.'.", nullptr},
    {".s", "Make cannot read the file name \".s\": it starts with '.'.", nullptr},
    {"\rx", "Make cannot read the file name \"\\rx\": it starts with '\\r'.", nullptr},
    {"\vx", "Make cannot read the file name \"\\vx\": it starts with '\\v'.", nullptr},
    {"x\f", "Make cannot read the file name \"x\\f\": it ends with '\\f'.", nullptr},
    {"x ", "Make cannot read the file name \"x \": it ends with ' '.", nullptr},
    {"x\t", "Make cannot read the file name \"x\\t\": it ends with '\\t'.",
     "Make cannot read the file name \"x\\t\": it holds '\\t'."},
    {"x\\", "Make cannot read the file name \"x\\\\\": it ends with '\\\\'.", nullptr},
    {"x\\\\", "Make cannot read the file name \"x\\\\\\\\\": it ends with '\\\\'.", nullptr},
    {"lib(m)", "Make cannot read the file name \"lib(m)\": it ends with ')'.", nullptr},
    {"(m)", "Make cannot read the file name \"(m)\": it ends with ')'.", nullptr},
    {"$(m)", "Make cannot read the file name \"$(m)\": it ends with ')'.", nullptr},
    {"\x01;", "Make cannot read the file name \"\\x01;\": it holds ';'.", nullptr},
    {"\x80;\xff", "Make cannot read the file name \"\x80;\xff\": it holds ';'.", nullptr},
};

bool refused(const char* form) { return std::string(form).rfind("Make cannot", 0) == 0; }

TEST(DriverDepfile, EachNameAsTargetMainSourceAndInclude) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        const std::string p = c.prerequisite;
        const std::string t = c.target ? c.target : c.prerequisite;
        const Written as_target = rule(c.name, {"m.a05"});
        EXPECT_EQ(as_target.ok, !refused(t.c_str()));
        EXPECT_EQ(as_target.text, refused(t.c_str()) ? t : t + ": m.a05\n");
        const Written as_source = rule("t.s19", {c.name});
        EXPECT_EQ(as_source.ok, !refused(p.c_str()));
        EXPECT_EQ(as_source.text, refused(p.c_str()) ? p : "t.s19: " + p + "\n");
        const Written as_include = rule("t.s19", {"m.a05", c.name});
        const std::string include_refusal = refused(p.c_str()) ? p : refused(t.c_str()) ? t : "";
        EXPECT_EQ(as_include.ok, include_refusal.empty());
        EXPECT_EQ(as_include.text,
                  include_refusal.empty() ? "t.s19: m.a05 " + p + "\n\n" + t + ":\n" : include_refusal);
    }
}

TEST(DriverDepfile, RuleOfSeveralFiles) {
    EXPECT_EQ(rule("prog.s19", {"prog.a05", "a b.inc", "d.bin", "sub/x$1#.inc"}).text,
              "prog.s19: prog.a05 a\\ b.inc d.bin sub/x$$1\\#.inc\n"
              "\n"
              "a\\ b.inc:\n"
              "\n"
              "d.bin:\n"
              "\n"
              "sub/x$$1\\#.inc:\n");
    EXPECT_EQ(rule("prog.lst", {}).text, "prog.lst:\n");
}

TEST(DriverDepfile, TheFirstNameMakeCannotReadIsNamed) {
    EXPECT_EQ(rule("o;.s19", {"m=.a05", "i;.inc"}).text, "Make cannot read the file name \"o;.s19\": it holds ';'.");
    EXPECT_EQ(rule("o.s19", {"m.a05", "ok.inc", "i;.inc", "j=.inc"}).text,
              "Make cannot read the file name \"i;.inc\": it holds ';'.");
    // A name with several faults: the first of its start, its characters
    // and its end.
    EXPECT_EQ(rule("~a;b ", {}).text, "Make cannot read the file name \"~a;b \": it starts with '~'.");
    EXPECT_EQ(rule("a;b=c ", {}).text, "Make cannot read the file name \"a;b=c \": it holds ';'.");
    EXPECT_EQ(rule("", {"m.a05"}).text, "Make cannot read an empty file name.");
    EXPECT_EQ(rule("o.s19", {"m.a05", ""}).text, "Make cannot read an empty file name.");
}

}  // namespace
}  // namespace qz05
