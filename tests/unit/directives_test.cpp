// The data, location and control directives, driven directly: each case
// leaves on the expression stack what the parser would, calls the Cpu6805
// directive that the table entry names and checks the result, the exact
// bytes and the state.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "cpu6805/cpu6805.h"
#include "listing/listing.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/parser.h"
#include "operand/structures.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "cpu_rig.h"
#include "test_support.h"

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

using test::CloseFile;
using test::Rig;

using Directive = test::HandlerCall;

const Directive dir_db{Handler::DataBytes, &Cpu6805::dir_db};
const Directive dir_dw{Handler::DataWords, &Cpu6805::dir_dw};
const Directive dir_ds{Handler::DataSpace, &Cpu6805::dir_ds};
const Directive dir_nop{Handler::DataNop, &Cpu6805::dir_nop};
const Directive dir_cmap{Handler::CharMap, &Cpu6805::dir_cmap};
const Directive dir_equ{Handler::Equ, &Cpu6805::dir_equ};
const Directive dir_org{Handler::Org, &Cpu6805::dir_org};
const Directive dir_segment{Handler::Segment, &Cpu6805::dir_segment};
const Directive dir_memsize{Handler::Memsize, &Cpu6805::dir_memsize};
const Directive dir_end{Handler::End, &Cpu6805::dir_end};
const Directive dir_opt{Handler::Opt, &Cpu6805::dir_opt};

class Bench : public Rig {
public:
    explicit Bench(uint16_t location = 0x0100) {
        EXPECT_TRUE(image.alloc(-1));
        st.location = location;
    }

    // One statement: the operands, then the directive of `mnemonic` as the
    // statement loop calls it; the entry must name that directive. `form`
    // is the addr_form the parser leaves. Returns the directive's outcome:
    // the code it reported or what it returned.
    int run(const Directive& directive, const char* mnemonic, std::initializer_list<Operand> ops, int form = 0) {
        const OpcodeEntry* e = InstructionTable::find(mnemonic, opt.ignore_case);
        EXPECT_NE(e, nullptr) << mnemonic;
        if (!e) return -1;
        return call(directive, *e, ops, form);
    }

    int call(const Directive& directive, const OpcodeEntry& e, std::initializer_list<Operand> ops, int form = 0) {
        EXPECT_EQ(int(e.handler), int(directive.handler)) << (e.name ? e.name : "=");
        expr.reset();
        for (const Operand& o : ops) {
            EXPECT_TRUE(expr.push(o.kind, o.value));
            ExprEntry& x = expr.top_entry();
            x.text = o.text;
        }
        st.addr_form = int16_t(form);
        stmt = incoming;
        stmt.cycles = e.base_cycles;
        return outcome((cpu.*directive.operation)(e.argument));
    }

    // Ends the statement as the loop does: the next one starts after it.
    void next() {
        st.location = uint16_t(st.location + stmt.byte_count);
        stmt = Statement{};
    }

    std::string bytes() const {
        std::vector<uint8_t> b;
        for (int i = 0; i < stmt.byte_count; ++i) b.push_back(image.byte(uint16_t(st.location + i)));
        return hex(b);
    }

    // The statement each run starts from: a fresh one, with the label its
    // line carries.
    Statement incoming;
};

struct Case {
    const char* source;
    const char* mnemonic;
    std::initializer_list<Operand> ops;
    int form;
    int result;
    const char* bytes;
};

// Cases of one directive.
void check(const Directive& directive, const std::vector<Case>& cases, uint16_t location = 0x0100) {
    for (const Case& c : cases) {
        Bench b(location);
        EXPECT_EQ(b.run(directive, c.mnemonic, c.ops, c.form), c.result) << c.source;
        EXPECT_EQ(b.bytes(), c.bytes) << c.source;
    }
}

// ------------------------------------------------------------ data

TEST(DataDirectives, Bytes) {
    // clang-format off
    check(dir_db, {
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
    // clang-format on
    Bench b;
    b.run(dir_db, "db", {N(1)});
    EXPECT_EQ(b.stmt.list_flags, 1);
    EXPECT_EQ(b.expr.top(), -1);
}

// A String's bytes are emitted as single bytes would be: each one counted,
// stored outside bss only, an address used before is an overlap, and any
// byte at or past the memory size puts the statement outside memory.
TEST(DataDirectives, StringBytesMarkOverlapAndMemoryLimit) {
    {
        Bench b(0x0100);
        b.image.store(0x0102, 0xEE);
        EXPECT_EQ(b.run(dir_db, "db", {S("ABCD")}), ErrOverwrite);
        EXPECT_EQ(b.bytes(), "41 42 43 44");
        EXPECT_TRUE(b.image.used(0x0103));
        EXPECT_FALSE(b.image.used(0x0104));
    }
    {
        Bench b(0x0FFE);
        b.st.memory_size = 0x1000;
        EXPECT_EQ(b.run(dir_db, "db", {S("AB")}), 0);
        b.next();
        b.st.location = 0x0FFE;
        b.image.store(0x0FFE, 0xEE);
        EXPECT_EQ(b.run(dir_db, "db", {S("ABC")}), ErrOutsideMemory);
        EXPECT_EQ(b.stmt.byte_count, 3);
        EXPECT_TRUE(b.image.used(0x1000));
    }
    {
        Bench b(0x0040);
        b.st.segment = SegBss;
        EXPECT_EQ(b.run(dir_db, "db", {S("xyz")}), 0);
        EXPECT_EQ(b.stmt.byte_count, 3);
        EXPECT_FALSE(b.image.used(0x0040));
        EXPECT_FALSE(b.image.used(0x0042));
    }
}

// The data directives store nothing past $FFFF: a string, numbers, ds
// (which stops at the first byte outside) and align; each up to $FFFF is
// whole.
TEST(DataDirectives, NothingWrapsPastTheTop) {
    struct Row {
        const char* source;
        uint16_t location;
        const Directive& directive;
        const char* mnemonic;
        std::initializer_list<Operand> ops;
        int form, result, count;
    };
    const Row rows[] = {
        {"db \"ABC\"", 0xFFFE, dir_db, "db", {S("ABC")}, 0, ErrOutsideMemory, 3},
        {"db \"AB\"", 0xFFFE, dir_db, "db", {S("AB")}, 0, 0, 2},
        {"fcc \"AB\"", 0xFFFF, dir_db, "fcc", {S("AB")}, 0, ErrOutsideMemory, 2},
        {"db 1,2,3", 0xFFFF, dir_db, "db", {N(1), N(2), N(3)}, 0, ErrOutsideMemory, 3},
        {"dw $1234", 0xFFFF, dir_dw, "dw", {N(0x1234)}, 0, ErrOutsideMemory, 2},
        {"dd 1", 0xFFFC, dir_dw, "dd", {N(1)}, 0, 0, 4},
        {"dd 1", 0xFFFD, dir_dw, "dd", {N(1)}, 0, ErrOutsideMemory, 4},
        {"ds 16", 0xFFF0, dir_ds, "ds", {N(16)}, 0, 0, 16},
        {"ds 32", 0xFFF0, dir_ds, "ds", {N(32)}, 0, ErrOutsideMemory, 17},
        {"align 3", 0xFFFF, dir_ds, "align", {N(3)}, 1, ErrOutsideMemory, 2},
        {"align 4", 0xFFFE, dir_ds, "align", {N(4)}, 1, 0, 2},
        {"nop 2", 0xFFFF, dir_nop, "nop", {N(2)}, 1, ErrOutsideMemory, 2},
    };
    for (const Row& r : rows) {
        Bench b(r.location);
        EXPECT_EQ(b.run(r.directive, r.mnemonic, r.ops, r.form), r.result) << r.source;
        EXPECT_EQ(b.stmt.byte_count, r.count) << r.source;
        for (uint32_t a = r.location; a < 0x10000; ++a) EXPECT_TRUE(b.image.used(uint16_t(a))) << r.source;
        for (uint16_t a = 0; a < 0x20; ++a) EXPECT_FALSE(b.image.used(a)) << r.source << " " << a;
    }
    Bench b(0xFFFE);
    b.run(dir_db, "db", {S("ABC")});
    EXPECT_EQ(b.image.byte(0xFFFE), 'A');
    EXPECT_EQ(b.image.byte(0xFFFF), 'B');
    EXPECT_EQ(b.image.byte(0x0000), 0xFF);
}

TEST(DataDirectives, Words) {
    // clang-format off
    check(dir_dw, {
        {"dw $1234", "dw", {N(0x1234)}, 0, 0, "12 34"},
        {"dw -1,65535,-32768", "dw", {N(-1), N(65535), N(-32768)}, 0, 0, "FF FF FF FF 80 00"},
        {"dw fwd", "dw", {U}, 0, 0, "00 00"},
        {"fdb 1,65536", "fdb", {N(1), N(65536)}, 0, ErrRange, "00 01"},
        {"fcw -32769", "fcw", {N(-32769)}, 0, ErrRange, ""},
        {"dd 1", "dd", {N(1)}, 0, 0, "00 00 00 01"},
        {"dd -1,$12345678", "dd", {N(-1), N(0x12345678)}, 0, 0, "FF FF FF FF 12 34 56 78"},
        {"dd fwd", "dd", {U}, 0, 0, "00 00 00 00"},
    });
    // clang-format on
    Bench b;
    b.run(dir_dw, "fdb", {N(1)});
    EXPECT_EQ(b.stmt.list_flags, 2);
    b.run(dir_dw, "dd", {N(1)});
    EXPECT_EQ(b.stmt.list_flags, 4);
}

TEST(DataDirectives, ReservedSpace) {
    // clang-format off
    check(dir_ds, {
        {"ds 3", "ds", {N(3)}, 0, 0, "00 00 00"},
        {"rmb 1", "rmb", {N(1)}, 0, 0, "00"},
        {"ds 0", "ds", {N(0)}, 0, ErrRange, ""},
        {"ds 65536", "ds", {N(65536)}, 0, ErrRange, ""},
        {"ds -1", "ds", {N(-1)}, 0, ErrRange, ""},
        {"ds fwd", "ds", {U}, 0, ErrUndefinedLabel, ""},
    });
    // clang-format on
    Bench code;
    EXPECT_EQ(code.run(dir_ds, "ds", {N(10)}), 0);
    EXPECT_EQ(code.stmt.byte_count, 10);
    EXPECT_TRUE(code.image.used(0x0109));
    EXPECT_FALSE(code.image.used(0x010A));
    EXPECT_EQ(code.stmt.list_flags, 1);

    Bench bss;
    bss.st.segment = SegBss;
    EXPECT_EQ(bss.run(dir_ds, "ds", {N(10)}), 0);
    EXPECT_EQ(bss.stmt.byte_count, 10);
    EXPECT_FALSE(bss.image.used(0x0100));
    EXPECT_EQ(bss.image.byte(0x0100), 0xFF);

    // The first overwrite stops the fill.
    Bench over;
    over.image.store(0x0102, 0x77);
    EXPECT_EQ(over.run(dir_ds, "ds", {N(100)}), ErrOverwrite);
    EXPECT_EQ(over.stmt.byte_count, 3);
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
        b.st.segment = SegBss;  // room for the large counts
        EXPECT_EQ(b.run(dir_ds, "align", r.ops, r.form), r.result) << r.location;
        EXPECT_EQ(b.stmt.byte_count, r.count) << r.location;
        EXPECT_EQ(b.stmt.list_flags, 0);
    }
    Bench b(0x0101);
    b.run(dir_ds, "align", {N(4)}, 1);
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
        EXPECT_EQ(b.run(dir_nop, "nop", r.ops, r.form), r.result) << r.count;
        EXPECT_EQ(b.stmt.byte_count, r.count);
        EXPECT_EQ(b.stmt.cycles, r.cycles) << r.count;
    }
    Bench b;
    b.run(dir_nop, "nop", {N(3)}, 1);
    EXPECT_EQ(b.bytes(), "9D 9D 9D");
}

TEST(DataDirectives, CharacterMap) {
    Bench b;
    // cmap 'a',"ABC": strings through the map, numbers never.
    EXPECT_EQ(b.run(dir_cmap, "cmap", {N('a'), S("ABC")}, 2), 0);
    EXPECT_EQ(b.run(dir_db, "db", {S("abcd"), N('a')}), 0);
    EXPECT_EQ(b.bytes(), "41 42 43 64 61");
    b.next();
    // Map entries are stored as written: a backslash is not an escape.
    EXPECT_EQ(b.run(dir_cmap, "cmap", {N('x'), S("\\n"), N(0x80), N(-1)}, 2), 0);
    EXPECT_EQ(b.run(dir_db, "db", {S("xyz{")}), 0);
    EXPECT_EQ(b.bytes(), "5C 6E 80 FF");
    b.next();
    EXPECT_EQ(b.run(dir_cmap, "cmap", {N(0)}, 1), 0);
    EXPECT_EQ(b.run(dir_db, "db", {S("Q\\n"), N(65)}), 0);
    EXPECT_EQ(b.bytes(), "00 00 41");
    b.next();
    EXPECT_EQ(b.run(dir_cmap, "cmap", {}, 0), 0);
    EXPECT_EQ(b.run(dir_db, "db", {S("Qa")}), 0);
    EXPECT_EQ(b.bytes(), "51 61");
    EXPECT_EQ(b.run(dir_cmap, "cmap", {N(-128)}, 1), 0);
    EXPECT_EQ(b.cpu.mapped(uint8_t(0x20)), 0x80);
}

TEST(DataDirectives, CharacterMapErrors) {
    {
        // The seventh item would go past the end; the first six stay.
        Bench b;
        int r = b.run(dir_cmap, "cmap", {N(250), N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10)}, 2);
        EXPECT_EQ(r, ErrRange);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(b.cpu.mapped(uint8_t(250 + i)), i + 1);
        EXPECT_EQ(b.cpu.mapped(uint8_t(0)), 0);
        EXPECT_EQ(b.cpu.mapped(uint8_t(1)), 1);
    }
    {
        Bench b;
        EXPECT_EQ(b.run(dir_cmap, "cmap", {N(254), S("abc")}, 2), ErrRange);
        EXPECT_EQ(b.cpu.mapped(uint8_t(254)), 'a');
        EXPECT_EQ(b.cpu.mapped(uint8_t(255)), 'b');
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
        EXPECT_EQ(b.run(dir_cmap, "cmap", r.ops, r.form), r.result) << r.source;
        for (int c = 0; c < 256; ++c) ASSERT_EQ(b.cpu.mapped(uint8_t(c)), c) << r.source;
    }
}

// ------------------------------------------------------------ location and control

TEST(ControlDirectives, EquAndSet) {
    Bench b;
    std::snprintf(b.incoming.label, sizeof b.incoming.label, "%s", "count");
    EXPECT_EQ(b.run(dir_equ, "equ", {N(-1)}), 0);
    EXPECT_TRUE(b.stmt.label_done);
    EXPECT_EQ(b.stmt.label_value, -1);
    Symbol* s = b.symbols.find("count");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SymFixed);
    EXPECT_EQ(s->value, -1);
    EXPECT_EQ(s->flags, 0x50);
    EXPECT_EQ(b.run(dir_equ, "equ", {N(-1)}), ErrRedefinition);

    std::snprintf(b.incoming.label, sizeof b.incoming.label, "%s", "v");
    EXPECT_EQ(b.run(dir_equ, "set", {N(1)}), 0);
    EXPECT_EQ(b.run(dir_equ, "set", {N(2)}), 0);
    EXPECT_EQ(b.symbols.find("v")->value, 2);
    EXPECT_EQ(b.symbols.find("v")->type, SymVariable);
    // label = E uses the nameless entry, which acts like set.
    EXPECT_EQ(b.call(dir_equ, InstructionTable::assignment_entry(), {N(7)}), 0);
    EXPECT_EQ(b.symbols.find("v")->value, 7);

    std::snprintf(b.incoming.label, sizeof b.incoming.label, "%s", "later");
    // The statement loop leaves label_value as the line before set it.
    b.incoming.label_value = 7;
    EXPECT_EQ(b.run(dir_equ, "equ", {U}), 0);
    EXPECT_EQ(b.stmt.label_value, 0);
    EXPECT_EQ(b.symbols.find("later")->value, 0);
}

TEST(ControlDirectives, EquPhaseErrorInPassTwo) {
    Bench b;
    std::snprintf(b.incoming.label, sizeof b.incoming.label, "%s", "k");
    EXPECT_EQ(b.run(dir_equ, "equ", {U}), 0);  // a forward reference: 0 in pass 1
    b.st.pass = 1;
    b.symbols.begin_pass(1);
    EXPECT_EQ(b.run(dir_equ, "equ", {N(5)}), ErrPhase);
    EXPECT_EQ(b.run(dir_equ, "equ", {N(0)}), 0);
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
        EXPECT_EQ(b.run(dir_org, "org", {r.op}), r.result) << r.source;
        EXPECT_EQ(b.st.location, r.location) << r.source;
        EXPECT_EQ(b.stmt.label_done, r.result == 0) << r.source;
        if (r.result == 0) {
            EXPECT_EQ(b.stmt.label_value, r.location);
        }
    }
    // Onto used memory: refused in pass 1 only.
    Bench b;
    b.image.store(0x0300, 0);
    EXPECT_EQ(b.run(dir_org, "org", {N(0x0300)}), ErrOrigin);
    EXPECT_EQ(b.st.location, 0x0100);
    EXPECT_FALSE(b.stmt.label_done);
    b.st.pass = 1;
    EXPECT_EQ(b.run(dir_org, "org", {N(0x0300)}), 0);
    EXPECT_EQ(b.st.location, 0x0300);
    // Beyond the memory limit: set all the same.
    b.st.memory_size = 0x1000;
    EXPECT_EQ(b.run(dir_org, "org", {N(0x2000)}), ErrOutsideMemory);
    EXPECT_EQ(b.st.location, 0x2000);
    EXPECT_TRUE(b.stmt.label_done);
}

TEST(ControlDirectives, SegmentsKeepTheirLocations) {
    Bench b(0x0100);
    b.st.location = 0x0100;
    EXPECT_EQ(b.run(dir_segment, "bss", {}), 0);
    EXPECT_EQ(b.st.segment, SegBss);
    EXPECT_EQ(b.st.location, 0x0000);
    b.run(dir_ds, "ds", {N(4)});
    b.next();
    EXPECT_EQ(b.run(dir_segment, "data", {}), 0);
    EXPECT_EQ(b.st.location, 0x0000);
    b.st.location = 0x0040;
    EXPECT_EQ(b.run(dir_segment, "code", {}), 0);
    EXPECT_EQ(b.st.location, 0x0100);
    EXPECT_EQ(b.run(dir_segment, "code", {}), 0);  // the current segment: nothing changes
    EXPECT_EQ(b.st.location, 0x0100);
    EXPECT_EQ(b.run(dir_segment, "bss", {}), 0);
    EXPECT_EQ(b.st.location, 0x0004);
    EXPECT_EQ(b.run(dir_segment, "data", {}), 0);
    EXPECT_EQ(b.st.location, 0x0040);
    EXPECT_EQ(b.st.segment, SegData);
    EXPECT_EQ(b.st.segment_location[SegCode], 0x0100);
    EXPECT_EQ(b.st.segment_location[SegBss], 0x0004);

    // Switching onto a location beyond the limit reports it.
    b.st.memory_size = 0x0080;
    EXPECT_EQ(b.run(dir_segment, "code", {}), ErrOutsideMemory);
    EXPECT_EQ(b.st.segment, SegCode);
    EXPECT_EQ(b.run(dir_segment, "bss", {}), 0);
}

TEST(ControlDirectives, Memsize) {
    struct Row {
        Operand op;
        int result;
        uint16_t size;
    };
    // clang-format off
    const Row rows[] = {
        {N(12), 0, 4096},   {N(1), 0, 2},         {N(15), 0, 32768}, {N(16), 0, 0},
        {N(0), 0, 0},       {N(65536), 0, 0},     {N(4096), 0, 4096}, {N(32768), 0, 32768},
        {N(256), 0, 256},   {N(65535), 0, 65535}, {N(100), ErrRange, 777}, {N(17), ErrRange, 777},
        {N(255), ErrRange, 777}, {N(65537), ErrRange, 777}, {N(-1), ErrRange, 777},
        {U, ErrUndefinedLabel, 777},
    };
    // clang-format on
    for (const Row& r : rows) {
        Bench b;
        b.st.memory_size = 777;
        EXPECT_EQ(b.run(dir_memsize, "memsize", {r.op}), r.result) << r.op.value;
        EXPECT_EQ(b.st.memory_size, r.size) << r.op.value;
    }
}

// A limit below a byte written in this pass is refused on the memsize line,
// which still sets it; the bytes written before in bss, or by pass 1, do not
// count.
TEST(ControlDirectives, MemsizeBelowAWrittenByte) {
    struct Row {
        uint16_t written;
        int16_t segment;
        int32_t memsize;
        int result;
        uint16_t size;
    };
    // clang-format off
    const Row rows[] = {
        {0x1000, SegCode, 12, ErrOutsideMemory, 0x1000},   {0x0FFF, SegCode, 12, 0, 0x1000},
        {0x1000, SegCode, 13, 0, 0x2000},                  {0x1000, SegData, 4096, ErrOutsideMemory, 0x1000},
        {0x0101, SegCode, 257, ErrOutsideMemory, 0x0101},  {0x0100, SegCode, 257, 0, 0x0101},
        {0x0107, SegCode, 257, ErrOutsideMemory, 0x0101},  {0xFFFF, SegCode, 65535, ErrOutsideMemory, 0xFFFF},
        {0xFFFE, SegCode, 65535, 0, 0xFFFF},               {0xFFFF, SegCode, 0, 0, 0},
        {0xFFFF, SegCode, 16, 0, 0},                       {0x2000, SegBss, 12, 0, 0x1000},
    };
    // clang-format on
    for (const Row& r : rows) {
        Bench b(r.written);
        b.st.segment = r.segment;
        EXPECT_EQ(b.run(dir_db, "db", {N(1)}), 0);
        b.next();
        EXPECT_EQ(b.run(dir_memsize, "memsize", {N(r.memsize)}), r.result) << r.written << " " << r.memsize;
        EXPECT_EQ(b.st.memory_size, r.size) << r.written << " " << r.memsize;
    }

    // Pass 2 writes into a fresh image: what only pass 1 wrote is not there.
    Bench b(0x2000);
    EXPECT_EQ(b.run(dir_db, "db", {N(1)}), 0);
    b.next();
    b.st.pass = 1;
    b.image.begin_pass2();
    EXPECT_EQ(b.run(dir_memsize, "memsize", {N(12)}), 0);
    EXPECT_EQ(b.run(dir_db, "db", {N(1)}), ErrOutsideMemory);
    b.next();
    EXPECT_EQ(b.run(dir_memsize, "memsize", {N(12)}), ErrOutsideMemory);
}

TEST(ControlDirectives, End) {
    Bench b;
    EXPECT_EQ(b.run(dir_end, "end", {}, 0), 0);
    EXPECT_EQ(b.st.start_address, 0xFFFF);
    EXPECT_FALSE(b.stmt.label_done);
    EXPECT_EQ(b.run(dir_end, "end", {N(0x100)}, 1), 0);
    EXPECT_EQ(b.st.start_address, 0x0100);
    EXPECT_EQ(b.stmt.label_value, 0x0100);
    EXPECT_TRUE(b.stmt.label_done);
    EXPECT_EQ(b.run(dir_end, "end", {N(-1)}, 1), 0);
    EXPECT_EQ(b.st.start_address, 0xFFFF);
    EXPECT_EQ(b.run(dir_end, "end", {N(-32768)}, 1), ErrRange);
    EXPECT_EQ(b.run(dir_end, "end", {N(65536)}, 1), ErrRange);
    EXPECT_EQ(b.run(dir_end, "end", {U}, 1), 0);
    EXPECT_EQ(b.st.start_address, 0x0000);
    b.st.memory_size = 0x1000;
    EXPECT_EQ(b.run(dir_end, "end", {N(0x1000)}, 1), ErrRange);
    EXPECT_EQ(b.run(dir_end, "end", {N(0x0FFF)}, 1), 0);
    EXPECT_EQ(b.st.start_address, 0x0FFF);
}

TEST(ControlDirectives, OptAndNoopt) {
    Bench b;
    b.run(dir_opt, "noopt", {});
    EXPECT_EQ(b.opt.optimization, OptimizeOffByDirective);
    b.run(dir_opt, "opt", {});
    EXPECT_EQ(b.opt.optimization, OptimizeOn);
    b.opt.optimization = OptimizeOffByOption;  // -n
    b.run(dir_opt, "opt", {});
    EXPECT_EQ(b.opt.optimization, OptimizeOffByOption);
    b.run(dir_opt, "noopt", {});
    EXPECT_EQ(b.opt.optimization, OptimizeOffByOption);
}

}  // namespace
}  // namespace qz05
