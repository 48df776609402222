// The data, location and control directives, driven directly: each case
// leaves on the expression stack what the parser would, calls the table
// entry's handler and checks the result, the exact bytes and the state.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/assembler.h"

namespace qz05 {
namespace {

struct Operand {
    ExprKind kind;
    int32_t value;
    const char* text;
};

Operand N(int32_t v) { return {ExprNumber, v, ""}; }
Operand S(const char* text) { return {ExprString, 0, text}; }
const Operand U = {ExprUndefined, 0, ""};

std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", c);
        s += buf;
    }
    return s;
}

class Bench {
public:
    explicit Bench(uint16_t location = 0x0100) : out_(std::tmpfile()), err_(std::tmpfile()) {
        a = std::make_unique<Assembler>(out_, err_, files_);
        EXPECT_TRUE(a->image_.alloc(-1));
        a->st.location = location;
    }
    ~Bench() {
        a.reset();
        std::fclose(out_);
        std::fclose(err_);
    }

    // One statement: the operands, then the handler as the statement loop
    // calls it. `form` is the addr_form the parser leaves.
    int run(const char* mnemonic, std::initializer_list<Operand> ops, int form = 0) {
        const OpcodeEntry* e = InstructionTable::find(mnemonic, a->opt.ignore_case);
        EXPECT_NE(e, nullptr) << mnemonic;
        if (!e) return -1;
        return call(*e, ops, form);
    }

    int call(const OpcodeEntry& e, std::initializer_list<Operand> ops, int form = 0) {
        a->expr_.reset();
        for (const Operand& o : ops) {
            EXPECT_TRUE(a->expr_.push(o.kind, o.value));
            ExprEntry& x = a->expr_.top_entry();
            x.text = o.text;
        }
        a->st.addr_form = int16_t(form);
        a->stmt.cycles = e.base_cycles;
        a->stmt.byte_count = 0;
        a->stmt.pending_error = 0;
        a->stmt.list_flags = 0;
        a->stmt.label_done = false;
        return a->run_handler(e);
    }

    // Ends the statement as the loop does: the next one starts after it.
    void next() {
        a->st.location = uint16_t(a->st.location + a->stmt.byte_count);
        a->stmt.byte_count = 0;
    }

    std::string bytes() const {
        std::vector<uint8_t> b;
        for (int i = 0; i < a->stmt.byte_count; ++i)
            b.push_back(a->image_.byte(uint16_t(a->st.location + i)));
        return hex(b);
    }

    std::unique_ptr<Assembler> a;

private:
    MemoryFiles files_;
    FILE* out_;
    FILE* err_;
};

struct Case {
    const char* source;
    const char* mnemonic;
    std::initializer_list<Operand> ops;
    int form;
    int result;
    const char* bytes;
};

void check(const std::vector<Case>& cases, uint16_t location = 0x0100) {
    for (const Case& c : cases) {
        Bench b(location);
        EXPECT_EQ(b.run(c.mnemonic, c.ops, c.form), c.result) << c.source;
        EXPECT_EQ(b.bytes(), c.bytes) << c.source;
    }
}

// ------------------------------------------------------------ data

TEST(DataDirectives, Bytes) {
    check({
        {"db \"AB\",0", "db", {S("AB"), N(0)}, 0, 0, "41 42 00"},
        {"db 255,-1,-128", "db", {N(255), N(-1), N(-128)}, 0, 0, "FF FF 80"},
        {"db fwd", "db", {U}, 0, 0, "00"},
        {"db \"a\\n\"", "db", {S("a\\n")}, 0, 0, "61 0A"},
        {"db \"\\x41\\0\\65\"", "db", {S("\\x41\\0\\65")}, 0, 0, "41 00 41"},
        {"db \"\"", "db", {S("")}, 0, 0, ""},
        // Items before the bad one stay emitted.
        {"db 1,256,2", "db", {N(1), N(256), N(2)}, 0, ErrRange, "01"},
        {"db -129", "db", {N(-129)}, 0, ErrRange, ""},
        {"fcb 1,2", "fcb", {N(1), N(2)}, 0, 0, "01 02"},
        {"fcc \"hi\"", "fcc", {S("hi")}, 0, 0, "68 69"},
    });
    Bench b;
    b.run("db", {N(1)});
    EXPECT_EQ(b.a->stmt.list_flags, 1);
    EXPECT_EQ(b.a->expr_.top(), -1);
}

TEST(DataDirectives, Words) {
    check({
        {"dw $1234", "dw", {N(0x1234)}, 0, 0, "12 34"},
        {"dw -1,65535,-32768", "dw", {N(-1), N(65535), N(-32768)}, 0, 0, "FF FF FF FF 80 00"},
        {"dw fwd", "dw", {U}, 0, 0, "00 00"},
        {"fdb 1,65536", "fdb", {N(1), N(65536)}, 0, ErrRange, "00 01"},
        {"fcw -32769", "fcw", {N(-32769)}, 0, ErrRange, ""},
        {"dd 1", "dd", {N(1)}, 0, 0, "00 00 00 01"},
        {"dd -1,$12345678", "dd", {N(-1), N(0x12345678)}, 0, 0, "FF FF FF FF 12 34 56 78"},
        {"dd fwd", "dd", {U}, 0, 0, "00 00 00 00"},
    });
    Bench b;
    b.run("fdb", {N(1)});
    EXPECT_EQ(b.a->stmt.list_flags, 2);
    b.run("dd", {N(1)});
    EXPECT_EQ(b.a->stmt.list_flags, 4);
}

TEST(DataDirectives, ReservedSpace) {
    check({
        {"ds 3", "ds", {N(3)}, 0, 0, "00 00 00"},
        {"rmb 1", "rmb", {N(1)}, 0, 0, "00"},
        {"ds 0", "ds", {N(0)}, 0, ErrRange, ""},
        {"ds 65536", "ds", {N(65536)}, 0, ErrRange, ""},
        {"ds -1", "ds", {N(-1)}, 0, ErrRange, ""},
        {"ds fwd", "ds", {U}, 0, ErrUndefinedLabel, ""},
    });
    Bench code;
    EXPECT_EQ(code.run("ds", {N(10)}), 0);
    EXPECT_EQ(code.a->stmt.byte_count, 10);
    EXPECT_TRUE(code.a->image_.used(0x0109));
    EXPECT_FALSE(code.a->image_.used(0x010A));
    EXPECT_EQ(code.a->stmt.list_flags, 1);

    Bench bss;
    bss.a->st.segment = SegBss;
    EXPECT_EQ(bss.run("ds", {N(10)}), 0);
    EXPECT_EQ(bss.a->stmt.byte_count, 10);
    EXPECT_FALSE(bss.a->image_.used(0x0100));
    EXPECT_EQ(bss.a->image_.byte(0x0100), 0xFF);

    // The first overwrite stops the fill.
    Bench over;
    over.a->image_.store(0x0102, 0x77);
    EXPECT_EQ(over.run("ds", {N(100)}), ErrOverwrite);
    EXPECT_EQ(over.a->stmt.byte_count, 3);
}

TEST(DataDirectives, Align) {
    struct Row {
        uint16_t location;
        std::initializer_list<Operand> ops;
        int form, result, count;
    };
    const Row rows[] = {
        {0x0101, {}, 0, 0, 1},
        {0x0100, {}, 0, 0, 2},  // already aligned: a whole n
        {0x0101, {N(4)}, 1, 0, 3},
        {0x0104, {N(4)}, 1, 0, 4},
        {0x8000, {N(3)}, 1, 0, 1},
        {0x8001, {N(2)}, 1, 0, 1},
        {0xFFFF, {N(0x100)}, 1, 0, 1},
        {0x0000, {N(65535)}, 1, 0, 65535},
        {0x0100, {N(1)}, 1, ErrRange, 0},
        {0x0100, {N(65536)}, 1, ErrRange, 0},
        {0x0100, {U}, 1, ErrUndefinedLabel, 0},
    };
    for (const Row& r : rows) {
        Bench b(r.location);
        b.a->st.segment = SegBss;  // room for the large counts
        EXPECT_EQ(b.run("align", r.ops, r.form), r.result) << r.location;
        EXPECT_EQ(b.a->stmt.byte_count, r.count) << r.location;
        EXPECT_EQ(b.a->stmt.list_flags, 0);
    }
    Bench b(0x0101);
    b.run("align", {N(4)}, 1);
    EXPECT_EQ(b.bytes(), "00 00 00");
}

TEST(DataDirectives, NopCountsAndCycles) {
    struct Row {
        std::initializer_list<Operand> ops;
        int form, result, count, cycles;
    };
    const Row rows[] = {
        {{}, 0, 0, 1, 2},
        {{N(3)}, 1, 0, 3, 6},
        {{N(49)}, 1, 0, 49, 98},
        {{N(50)}, 1, 0, 50, 99},
        {{N(100)}, 1, 0, 100, 99},
        {{N(32767)}, 1, 0, 32767, 99},
        {{N(0)}, 1, ErrRange, 0, 2},
        {{N(32768)}, 1, ErrRange, 0, 2},
        {{U}, 1, ErrUndefinedLabel, 0, 2},
    };
    for (const Row& r : rows) {
        Bench b;
        EXPECT_EQ(b.run("nop", r.ops, r.form), r.result) << r.count;
        EXPECT_EQ(b.a->stmt.byte_count, r.count);
        EXPECT_EQ(b.a->stmt.cycles, r.cycles) << r.count;
    }
    Bench b;
    b.run("nop", {N(3)}, 1);
    EXPECT_EQ(b.bytes(), "9D 9D 9D");
}

TEST(DataDirectives, CharacterMap) {
    Bench b;
    // cmap 'a',"ABC": strings through the map, numbers never.
    EXPECT_EQ(b.run("cmap", {N('a'), S("ABC")}, 2), 0);
    EXPECT_EQ(b.run("db", {S("abcd"), N('a')}), 0);
    EXPECT_EQ(b.bytes(), "41 42 43 64 61");
    b.next();
    // Map entries are stored as written: a backslash is not an escape.
    EXPECT_EQ(b.run("cmap", {N('x'), S("\\n"), N(0x80), N(-1)}, 2), 0);
    EXPECT_EQ(b.run("db", {S("xyz{")}), 0);
    EXPECT_EQ(b.bytes(), "5C 6E 80 FF");
    b.next();
    EXPECT_EQ(b.run("cmap", {N(0)}, 1), 0);
    EXPECT_EQ(b.run("db", {S("Q\\n"), N(65)}), 0);
    EXPECT_EQ(b.bytes(), "00 00 41");
    b.next();
    EXPECT_EQ(b.run("cmap", {}, 0), 0);
    EXPECT_EQ(b.run("db", {S("Qa")}), 0);
    EXPECT_EQ(b.bytes(), "51 61");
    EXPECT_EQ(b.run("cmap", {N(-128)}, 1), 0);
    EXPECT_EQ(b.a->cpu_.mapped(uint8_t(0x20)), 0x80);
}

TEST(DataDirectives, CharacterMapErrors) {
    {
        // The seventh item would go past the end; the first six stay.
        Bench b;
        int r = b.run("cmap", {N(250), N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10)}, 2);
        EXPECT_EQ(r, ErrRange);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b.a->cpu_.mapped(uint8_t(250 + i)), i + 1);
        EXPECT_EQ(b.a->cpu_.mapped(uint8_t(0)), 0);
        EXPECT_EQ(b.a->cpu_.mapped(uint8_t(1)), 1);
    }
    {
        Bench b;
        EXPECT_EQ(b.run("cmap", {N(254), S("abc")}, 2), ErrRange);
        EXPECT_EQ(b.a->cpu_.mapped(uint8_t(254)), 'a');
        EXPECT_EQ(b.a->cpu_.mapped(uint8_t(255)), 'b');
    }
    struct Row {
        const char* source;
        std::initializer_list<Operand> ops;
        int form, result;
    };
    const Row rows[] = {
        {"cmap fwd", {U}, 1, ErrUndefinedLabel},
        {"cmap 256", {N(256)}, 1, ErrRange},
        {"cmap -129", {N(-129)}, 1, ErrRange},
        {"cmap fwd,1", {U, N(1)}, 2, ErrUndefinedLabel},
        {"cmap 256,1", {N(256), N(1)}, 2, ErrRange},
        // A start below 0 lies outside the map.
        {"cmap -1,1", {N(-1), N(1)}, 2, ErrRange},
        {"cmap 'A',fwd", {N('A'), U}, 2, ErrUndefinedLabel},
        {"cmap 'A',256", {N('A'), N(256)}, 2, ErrRange},
    };
    for (const Row& r : rows) {
        Bench b;
        EXPECT_EQ(b.run("cmap", r.ops, r.form), r.result) << r.source;
        for (int c = 0; c < 256; ++c) ASSERT_EQ(b.a->cpu_.mapped(uint8_t(c)), c) << r.source;
    }
}

// ------------------------------------------------------------ location and control

TEST(ControlDirectives, EquAndSet) {
    Bench b;
    std::snprintf(b.a->stmt.label, sizeof b.a->stmt.label, "%s", "count");
    EXPECT_EQ(b.run("equ", {N(-1)}), 0);
    EXPECT_TRUE(b.a->stmt.label_done);
    EXPECT_EQ(b.a->stmt.label_value, -1);
    Symbol* s = b.a->symbols_.find("count");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SymFixed);
    EXPECT_EQ(s->value, -1);
    EXPECT_EQ(s->flags, 0x50);
    EXPECT_EQ(b.run("equ", {N(-1)}), ErrRedefinition);

    std::snprintf(b.a->stmt.label, sizeof b.a->stmt.label, "%s", "v");
    EXPECT_EQ(b.run("set", {N(1)}), 0);
    EXPECT_EQ(b.run("set", {N(2)}), 0);
    EXPECT_EQ(b.a->symbols_.find("v")->value, 2);
    EXPECT_EQ(b.a->symbols_.find("v")->type, SymVariable);
    // label = E uses the nameless entry, which acts like set.
    EXPECT_EQ(b.call(InstructionTable::assignment_entry(), {N(7)}), 0);
    EXPECT_EQ(b.a->symbols_.find("v")->value, 7);

    std::snprintf(b.a->stmt.label, sizeof b.a->stmt.label, "%s", "later");
    EXPECT_EQ(b.run("equ", {U}), 0);
    EXPECT_EQ(b.a->stmt.label_value, 0);
    EXPECT_EQ(b.a->symbols_.find("later")->value, 0);
}

TEST(ControlDirectives, EquPhaseErrorInPassTwo) {
    Bench b;
    std::snprintf(b.a->stmt.label, sizeof b.a->stmt.label, "%s", "k");
    EXPECT_EQ(b.run("equ", {U}), 0);  // a forward reference: 0 in pass 1
    b.a->st.pass = 1;
    b.a->symbols_.begin_pass(1);
    EXPECT_EQ(b.run("equ", {N(5)}), ErrPhase);
    EXPECT_EQ(b.run("equ", {N(0)}), 0);
}

TEST(ControlDirectives, Org) {
    struct Row {
        const char* source;
        Operand op;
        int result;
        uint16_t location;
    };
    const Row rows[] = {
        {"org $2000", N(0x2000), 0, 0x2000},
        {"org 65535", N(65535), 0, 0xFFFF},
        {"org -1", N(-1), 0, 0xFFFF},
        {"org -32768", N(-32768), 0, 0x8000},
        {"org -32769", N(-32769), ErrRange, 0x0100},
        {"org 65536", N(65536), ErrRange, 0x0100},
        {"org fwd", U, ErrUndefinedLabel, 0x0100},
    };
    for (const Row& r : rows) {
        Bench b;
        EXPECT_EQ(b.run("org", {r.op}), r.result) << r.source;
        EXPECT_EQ(b.a->st.location, r.location) << r.source;
        EXPECT_EQ(b.a->stmt.label_done, r.result == 0) << r.source;
        if (r.result == 0) {
            EXPECT_EQ(b.a->stmt.label_value, r.location);
        }
    }
    // Onto used memory: refused in pass 1 only.
    Bench b;
    b.a->image_.store(0x0300, 0);
    EXPECT_EQ(b.run("org", {N(0x0300)}), ErrOrigin);
    EXPECT_EQ(b.a->st.location, 0x0100);
    EXPECT_FALSE(b.a->stmt.label_done);
    b.a->st.pass = 1;
    EXPECT_EQ(b.run("org", {N(0x0300)}), 0);
    EXPECT_EQ(b.a->st.location, 0x0300);
    // Beyond the memory limit: set all the same.
    b.a->st.memory_size = 0x1000;
    EXPECT_EQ(b.run("org", {N(0x2000)}), ErrOutsideMemory);
    EXPECT_EQ(b.a->st.location, 0x2000);
    EXPECT_TRUE(b.a->stmt.label_done);
}

TEST(ControlDirectives, SegmentsKeepTheirLocations) {
    Bench b(0x0100);
    b.a->st.location = 0x0100;
    EXPECT_EQ(b.run("bss", {}), 0);
    EXPECT_EQ(b.a->st.segment, SegBss);
    EXPECT_EQ(b.a->st.location, 0x0000);
    b.run("ds", {N(4)});
    b.next();
    EXPECT_EQ(b.run("data", {}), 0);
    EXPECT_EQ(b.a->st.location, 0x0000);
    b.a->st.location = 0x0040;
    EXPECT_EQ(b.run("code", {}), 0);
    EXPECT_EQ(b.a->st.location, 0x0100);
    EXPECT_EQ(b.run("code", {}), 0);  // the current segment: nothing changes
    EXPECT_EQ(b.a->st.location, 0x0100);
    EXPECT_EQ(b.run("bss", {}), 0);
    EXPECT_EQ(b.a->st.location, 0x0004);
    EXPECT_EQ(b.run("data", {}), 0);
    EXPECT_EQ(b.a->st.location, 0x0040);
    EXPECT_EQ(b.a->st.segment, SegData);
    EXPECT_EQ(b.a->st.segment_location[SegCode], 0x0100);
    EXPECT_EQ(b.a->st.segment_location[SegBss], 0x0004);

    // Switching onto a location beyond the limit reports it.
    b.a->st.memory_size = 0x0080;
    EXPECT_EQ(b.run("code", {}), ErrOutsideMemory);
    EXPECT_EQ(b.a->st.segment, SegCode);
    EXPECT_EQ(b.run("bss", {}), 0);
}

TEST(ControlDirectives, Memsize) {
    struct Row {
        Operand op;
        int result;
        uint16_t size;
    };
    const Row rows[] = {
        {N(12), 0, 4096},   {N(1), 0, 2},         {N(15), 0, 32768}, {N(16), 0, 0},
        {N(0), 0, 0},       {N(65536), 0, 0},     {N(4096), 0, 4096}, {N(32768), 0, 32768},
        {N(256), 0, 256},   {N(65535), 0, 65535}, {N(100), ErrRange, 777}, {N(17), ErrRange, 777},
        {N(255), ErrRange, 777}, {N(65537), ErrRange, 777}, {N(-1), ErrRange, 777},
        {U, ErrUndefinedLabel, 777},
    };
    for (const Row& r : rows) {
        Bench b;
        b.a->st.memory_size = 777;
        EXPECT_EQ(b.run("memsize", {r.op}), r.result) << r.op.value;
        EXPECT_EQ(b.a->st.memory_size, r.size) << r.op.value;
    }
}

TEST(ControlDirectives, End) {
    Bench b;
    EXPECT_EQ(b.run("end", {}, 0), 0);
    EXPECT_EQ(b.a->st.start_address, 0xFFFF);
    EXPECT_FALSE(b.a->stmt.label_done);
    EXPECT_EQ(b.run("end", {N(0x100)}, 1), 0);
    EXPECT_EQ(b.a->st.start_address, 0x0100);
    EXPECT_EQ(b.a->stmt.label_value, 0x0100);
    EXPECT_TRUE(b.a->stmt.label_done);
    EXPECT_EQ(b.run("end", {N(-1)}, 1), 0);
    EXPECT_EQ(b.a->st.start_address, 0xFFFF);
    EXPECT_EQ(b.run("end", {N(-32768)}, 1), ErrRange);
    EXPECT_EQ(b.run("end", {N(65536)}, 1), ErrRange);
    EXPECT_EQ(b.run("end", {U}, 1), 0);
    EXPECT_EQ(b.a->st.start_address, 0x0000);
    b.a->st.memory_size = 0x1000;
    EXPECT_EQ(b.run("end", {N(0x1000)}, 1), ErrRange);
    EXPECT_EQ(b.run("end", {N(0x0FFF)}, 1), 0);
    EXPECT_EQ(b.a->st.start_address, 0x0FFF);
}

TEST(ControlDirectives, OptAndNoopt) {
    Bench b;
    b.run("noopt", {});
    EXPECT_EQ(b.a->opt.optimization, -1);
    b.run("opt", {});
    EXPECT_EQ(b.a->opt.optimization, 0);
    b.a->opt.optimization = 1;  // -n
    b.run("opt", {});
    EXPECT_EQ(b.a->opt.optimization, 1);
    b.run("noopt", {});
    EXPECT_EQ(b.a->opt.optimization, 1);
}

}  // namespace
}  // namespace qz05
