// The M6805 instruction table, the memory image and the instruction
// encoders, driven directly: each case puts the operands that the parser
// would leave on the expression stack, calls the Cpu6805 encoder that the
// table entry names and checks the result, the exact bytes in the image
// and the cycle count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error_code.h"
#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "core/token.h"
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
};

Operand N(int32_t v) { return {ExprNumber, v}; }
const Operand U = {ExprUndefined, 0};

using Bytes = std::vector<uint8_t>;

std::string hex(const Bytes& b) {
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

using Encoder = test::HandlerCall;

const Encoder encode_inherent{Handler::EncodeInherent, &Cpu6805::encode_inherent};
const Encoder encode_rmw{Handler::EncodeRmw, &Cpu6805::encode_rmw};
const Encoder encode_general{Handler::EncodeGeneral, &Cpu6805::encode_general};
const Encoder encode_branch{Handler::EncodeBranch, &Cpu6805::encode_branch};
const Encoder encode_bit{Handler::EncodeBit, &Cpu6805::encode_bit};
const Encoder encode_bit_branch{Handler::EncodeBitBranch, &Cpu6805::encode_bit_branch};
const Encoder encode_call{Handler::EncodeCall, &Cpu6805::encode_call};
const Encoder encode_jump{Handler::EncodeJump, &Cpu6805::encode_jump};

// The rig with an image, standing at one statement at 0x0100.
class Bench : public Rig {
public:
    Bench() {
        EXPECT_TRUE(image.alloc(-1));
        st.location = 0x0100;
    }

    template <typename Operands>
    void push(const Operands& ops) {
        expr.reset();
        for (const Operand& o : ops) {
            ASSERT_TRUE(expr.push(o.kind, o.value));
            ExprEntry& e = expr.top_entry();
            e.text.clear();
        }
    }

    // Runs the encoder of `mnemonic` on a fresh statement as the statement
    // loop does once the operands are parsed; the entry must name that
    // encoder. Returns the encoder's outcome: the code it reported or what
    // it returned.
    int run(const Encoder& encoder, const char* mnemonic, std::initializer_list<Operand> ops, int form = 0,
            int size = 0) {
        return run(encoder, mnemonic, std::vector<Operand>(ops), form, size);
    }
    int run(const Encoder& encoder, const char* mnemonic, const std::vector<Operand>& ops, int form = 0, int size = 0) {
        const OpcodeEntry* e = InstructionTable::find(mnemonic, opt.ignore_case);
        EXPECT_NE(e, nullptr) << mnemonic;
        if (!e) return -1;
        EXPECT_EQ(int(e->handler), int(encoder.handler)) << mnemonic;
        push(ops);
        st.addr_form = int16_t(form);
        st.operand_size = int16_t(size);
        stmt = Statement{};
        stmt.cycles = e->base_cycles;
        return outcome((cpu.*encoder.operation)(e->argument));
    }

    Bytes bytes() const {
        Bytes b;
        for (int i = 0; i < stmt.byte_count; ++i) b.push_back(image.byte(uint16_t(st.location + i)));
        return b;
    }
};

// ------------------------------------------------------------ instruction table

TEST(InstructionTable, NamedEntriesAreSortedAndEndInTheAssignmentEntry) {
    ASSERT_EQ(InstructionTable::count(), 129);
    const OpcodeEntry* t = InstructionTable::entries();
    for (int i = 1; i < 129; ++i) EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i].name;
    const OpcodeEntry& last = InstructionTable::assignment_entry();
    EXPECT_EQ(&last, &t[129]);
    EXPECT_EQ(last.name, nullptr);
    EXPECT_EQ(last.syntax_class, TokExpression);
    EXPECT_EQ(last.label_rule, 2);
    EXPECT_EQ(last.handler, Handler::Equ);
    EXPECT_EQ(last.argument, 1);
}

TEST(InstructionTable, FindsEveryNameAndNothingElse) {
    Bench b;
    const OpcodeEntry* t = InstructionTable::entries();
    for (int i = 0; i < 129; ++i) EXPECT_EQ(InstructionTable::find(t[i].name, b.opt.ignore_case), &t[i]) << t[i].name;
    for (const char* name : {"ldb", "zzz", "a", "", "LDA", "Lda", "ldaa", "bclr1234", "brclr123", "waitwait"})
        EXPECT_EQ(InstructionTable::find(name, b.opt.ignore_case), nullptr) << name;
    b.opt.ignore_case = true;
    EXPECT_EQ(InstructionTable::find("LDA", b.opt.ignore_case), InstructionTable::find("lda", b.opt.ignore_case));
    EXPECT_EQ(InstructionTable::find("Lda", b.opt.ignore_case), InstructionTable::find("lda", b.opt.ignore_case));
    EXPECT_NE(InstructionTable::find("WAIT", b.opt.ignore_case), nullptr);
    EXPECT_EQ(InstructionTable::find("LDB", b.opt.ignore_case), nullptr);
}

TEST(InstructionTable, RecordsThatSteerTheStatementLoop) {
    Bench b;
    struct Row {
        const char* name;
        int syntax, label, cond, cycles;
        Handler handler;
        int argument;
    };
    const Row rows[] = {
        {"adc", TokImmOrAddr, 1, 0, 2, Handler::EncodeGeneral, 0xA9},
        {"sta", TokAddress, 1, 0, 3, Handler::EncodeGeneral, 0xA7},
        {"bra", TokExpression, 1, 0, 255, Handler::EncodeJump, 1},
        {"jsr", TokAddress, 1, 0, 255, Handler::EncodeCall, 0},
        {"brclr", TokBittest, 1, 0, 10, Handler::EncodeBitBranch, 1},
        {"bclr", TokBitset, 1, 0, 7, Handler::EncodeBit, 0x11},
        {"nop", TokOptExpr, 1, 0, 2, Handler::DataNop, 0x9D},
        {"fcb", TokWordlist, 1, 0, 0, Handler::DataBytes, 0},
        {"fcc", TokText, 1, 0, 0, Handler::DataBytes, 0},
        {"dd", TokWordlist, 1, 0, 0, Handler::DataWords, 1},
        {"align", TokOptExpr, 0, 0, 0, Handler::DataSpace, 1},
        {"equ", TokExpression, 2, 0, 0, Handler::Equ, 0},
        {"macro", 0, 2, 0, 0, Handler::Macro, 0},
        {"if", TokExpression, 0, 1, 0, Handler::If, 0},
        {"endm", TokBlank, 0, 0, 0, Handler::Reject, 27},
        {"noopt", TokBlank, 0, 0, 0, Handler::Opt, 0xFFFF},
        {"struct", TokStruct, 0, 0, 0, Handler::Struct, 0},
        {"title", TokText, 0, 0, 0, Handler::Listing, 3},
        {"mul", TokBlank, 1, 0, 11, Handler::EncodeInherent, 0x42},
        {"sti", TokBlank, 1, 0, 2, Handler::EncodeInherent, 0x9B},
    };
    for (const Row& r : rows) {
        const OpcodeEntry* e = InstructionTable::find(r.name, b.opt.ignore_case);
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->syntax_class, r.syntax) << r.name;
        EXPECT_EQ(e->label_rule, r.label) << r.name;
        EXPECT_EQ(e->cond_control, r.cond) << r.name;
        EXPECT_EQ(e->base_cycles, r.cycles) << r.name;
        EXPECT_EQ(e->handler, r.handler) << r.name;
        EXPECT_EQ(e->argument, r.argument) << r.name;
    }
    // Only if, else and endif run inside skipped blocks; every machine
    // instruction has cycles, every directive none.
    int cond = 0, instructions = 0;
    const OpcodeEntry* t = InstructionTable::entries();
    for (int i = 0; i < 129; ++i) {
        cond += t[i].cond_control;
        instructions += t[i].base_cycles != 0;
    }
    EXPECT_EQ(cond, 3);
    EXPECT_EQ(instructions, 41 + 12 + 16 + 17 + 2 + 2 + 2 + 2 + 1);
}

TEST(CpuStartup, DefinesTheProcessorSymbolAndId) {
    Bench b;
    b.cpu.startup();
    EXPECT_EQ(b.opt.cpu_id, 0x4D01A950u);
    Symbol* s = b.symbols.find("__6805__");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SymFixed);
    EXPECT_EQ(s->value, 1);
    EXPECT_EQ(s->flags, 0x50);
}

// ------------------------------------------------------------ memory image

TEST(MemoryImage, AllocFillsAndClears) {
    for (int16_t fill : {int16_t(-1), int16_t(0), int16_t(0x1A5)}) {
        Bench b;
        ASSERT_TRUE(b.image.alloc(fill));
        for (uint32_t addr : {0u, 0x1234u, 0xFFFFu}) {
            EXPECT_EQ(b.image.byte(uint16_t(addr)), uint8_t(fill));
            EXPECT_FALSE(b.image.used(uint16_t(addr)));
        }
    }
}

TEST(MemoryImage, MultiByteEmitsAreBigEndian) {
    Bench b;
    b.image.emit_opcode(0x9D);
    b.image.emit_opcode(0x1234);  // an opcode above 0xFF takes two bytes
    b.image.emit_word(0x5678);
    b.image.emit_word(-2);
    b.image.emit_long(0x01020304);
    b.image.emit_long(-1);
    EXPECT_EQ(hex(b.bytes()), "9D 12 34 56 78 FF FE 01 02 03 04 FF FF FF FF");
    EXPECT_TRUE(b.image.used(0x0100));
    EXPECT_TRUE(b.image.used(0x010E));
    EXPECT_FALSE(b.image.used(0x010F));
    EXPECT_EQ(b.stmt.pending_error, 0);
}

// Nothing wraps round the top of memory: a byte past $FFFF is outside
// memory, counted but neither stored nor marked used, in every segment; a
// statement that ends at $FFFF is whole. The same for a byte a data file
// places below $0000.
TEST(MemoryImage, NothingWrapsPastTheTop) {
    Bench fits;
    fits.st.location = 0xFFFE;
    EXPECT_EQ(fits.image.emit_word(0xA601), 0);
    EXPECT_EQ(fits.image.byte(0xFFFE), 0xA6);
    EXPECT_EQ(fits.image.byte(0xFFFF), 0x01);
    EXPECT_FALSE(fits.image.used(0x0000));

    Bench past;
    past.st.location = 0xFFFF;
    EXPECT_EQ(past.image.emit_byte(0xA6), 0);
    EXPECT_EQ(past.image.emit_byte(0x01), ErrOutsideMemory);
    EXPECT_EQ(past.image.emit_byte(0x02), ErrOutsideMemory);
    EXPECT_EQ(past.stmt.byte_count, 3);
    EXPECT_EQ(past.image.byte(0xFFFF), 0xA6);
    for (uint16_t a : {uint16_t(0x0000), uint16_t(0x0001)}) {
        EXPECT_FALSE(past.image.used(a)) << a;
        EXPECT_EQ(past.image.byte(a), 0xFF) << a;
    }
    // The next statement, at $0002 after the wrapped counter, meets no
    // overlap at $0000.
    past.stmt = Statement{};
    past.st.location = 0x0000;
    EXPECT_EQ(past.image.emit_word(0x1234), 0);

    Bench bss;
    bss.st.segment = SegBss;
    bss.st.location = 0xFFFF;
    EXPECT_EQ(bss.image.emit_word(0), ErrOutsideMemory);
    EXPECT_EQ(bss.stmt.byte_count, 2);

    Bench below;
    below.st.location = 0x0001;
    below.stmt.byte_count = -2;
    EXPECT_EQ(below.image.emit_byte(0x11), ErrOutsideMemory);
    EXPECT_FALSE(below.image.used(0xFFFF));
    EXPECT_EQ(below.image.emit_byte(0x22), ErrOutsideMemory);  // noted once, kept
    EXPECT_TRUE(below.image.used(0x0000));
    EXPECT_EQ(below.image.byte(0x0000), 0x22);
}

TEST(MemoryImage, OverlapIsNotedInEachPass) {
    Bench b;
    b.image.store(0x0101, 0x11);
    b.image.store(0x0102, 0x22);
    EXPECT_EQ(b.image.emit_byte(0xA1), 0);
    EXPECT_EQ(b.image.emit_byte(0xA2), ErrOverwrite);
    EXPECT_EQ(b.image.emit_byte(0xA3), ErrOverwrite);
    EXPECT_EQ(hex(b.bytes()), "A1 A2 A3");  // stored all the same

    // Pass 2 starts from an empty image: what pass 1 stored is no overlap,
    // is not in the image, and stays readable for the call/jump read-back.
    Bench pass2;
    pass2.image.store(0x0100, 0x11);
    pass2.image.store(0x0105, 0x55);
    pass2.st.pass = 1;
    pass2.image.begin_pass2();
    EXPECT_FALSE(pass2.image.used(0x0105));
    EXPECT_EQ(pass2.image.byte(0x0105), 0xFF);
    EXPECT_EQ(pass2.image.pass1_byte(0x0105), 0x55);
    EXPECT_EQ(pass2.image.emit_byte(0x42), 0);
    EXPECT_EQ(pass2.image.byte(0x0100), 0x42);
    EXPECT_EQ(pass2.image.pass1_byte(0x0100), 0x11);
    // A byte pass 2 writes twice is an overlap there too.
    pass2.stmt = Statement{};  // the next statement
    EXPECT_EQ(pass2.image.emit_byte(0x43), ErrOverwrite);
}

TEST(MemoryImage, BssTakesAddressesButStoresNothing) {
    Bench b;
    b.st.segment = SegBss;
    b.image.store(0x0100, 0x11);  // not even an overlap in bss
    EXPECT_EQ(b.image.emit_word(0x1234), 0);
    EXPECT_EQ(b.stmt.byte_count, 2);
    EXPECT_EQ(b.image.byte(0x0100), 0x11);
    EXPECT_EQ(b.image.byte(0x0101), 0xFF);
    EXPECT_FALSE(b.image.used(0x0101));
}

TEST(MemoryImage, MemoryLimitTestsEveryByte) {
    Bench b;
    b.st.memory_size = 0x1000;
    b.st.location = 0x0FFF;
    EXPECT_EQ(b.image.emit_byte(1), 0);
    // A statement that runs past the limit is refused, its bytes stored.
    EXPECT_EQ(b.image.emit_word(0x0203), ErrOutsideMemory);
    EXPECT_EQ(b.image.byte(0x1001), 0x03);

    Bench c;
    c.st.memory_size = 0x1000;
    c.st.location = 0x1000;
    EXPECT_EQ(c.image.emit_byte(0x55), ErrOutsideMemory);
    EXPECT_EQ(c.image.byte(0x1000), 0x55);
    // In bss too, though nothing is stored there.
    Bench d;
    d.st.memory_size = 0x1000;
    d.st.location = 0x2000;
    d.st.segment = SegBss;
    EXPECT_EQ(d.image.emit_byte(0), ErrOutsideMemory);
}

// ------------------------------------------------------------ encoders

struct Case {
    const char* source;  // what the statement would read like
    const char* mnemonic;
    std::initializer_list<Operand> ops;
    int form;  // addr_form
    int size;  // operand_size
    int result;
    const char* bytes;
    int cycles;
};

constexpr int kImm = -1, kPlain = 0, kIx = 1, kIxOff = 2;
constexpr int kLt = -1, kLtLt = -2, kGt = 1, kGtGt = 2;

// Cases of one encoder at location 0x0100, pass 1, optimisation as given.
void check(const Encoder& encoder, const std::vector<Case>& cases, Optimization optimization = OptimizeOn,
           int16_t pass = 0, uint16_t memory_size = 0) {
    for (const Case& c : cases) {
        Bench b;
        b.opt.optimization = optimization;
        b.st.pass = pass;
        b.st.memory_size = memory_size;
        int r = b.run(encoder, c.mnemonic, c.ops, c.form, c.size);
        EXPECT_EQ(r, c.result) << c.source;
        EXPECT_EQ(hex(b.bytes()), c.bytes) << c.source;
        EXPECT_EQ(b.stmt.cycles, c.cycles) << c.source;
    }
}

TEST(Encoders, Inherent) {
    // clang-format off
    check(encode_inherent, {
        {"rts", "rts", {}, 0, 0, 0, "81", 6},
        {"mul", "mul", {}, 0, 0, 0, "42", 11},
        {"clra", "clra", {}, 0, 0, 0, "4F", 4},
        {"lslx", "lslx", {}, 0, 0, 0, "58", 4},
        {"disable", "disable", {}, 0, 0, 0, "9B", 2},
        {"swi", "swi", {}, 0, 0, 0, "83", 11},
    });
    // clang-format on
}

TEST(Encoders, ReadModifyWrite) {
    // clang-format off
    check(encode_rmw, {
        {"inc $40", "inc", {N(0x40)}, kPlain, 0, 0, "3C 40", 6},
        {"inc >$40 (no extended form)", "inc", {N(0x40)}, kPlain, kGt, 0, "3C 40", 6},
        {"inc fwd", "inc", {U}, kPlain, 0, 0, "3C 00", 6},
        {"inc $100", "inc", {N(0x100)}, kPlain, 0, ErrRange, "", 4},
        {"inc -1", "inc", {N(-1)}, kPlain, 0, ErrRange, "", 4},
        {"inc ,x", "inc", {}, kIx, 0, 0, "7C", 6},
        {"inc 0,x", "inc", {N(0)}, kIxOff, 0, 0, "7C", 6},
        {"inc 5,x", "inc", {N(5)}, kIxOff, 0, 0, "6C 05", 7},
        {"inc $FF,x", "inc", {N(0xFF)}, kIxOff, 0, 0, "6C FF", 7},
        {"inc fwd,x", "inc", {U}, kIxOff, 0, 0, "6C 00", 7},
        {"inc 256,x", "inc", {N(256)}, kIxOff, 0, ErrRange, "", 4},
        {"neg $10", "neg", {N(0x10)}, kPlain, 0, 0, "30 10", 6},
        {"clr ,x", "clr", {}, kIx, 0, 0, "7F", 6},
        {"tst 3,x", "tst", {N(3)}, kIxOff, 0, 0, "6D 03", 7},
    });
    // clang-format on
    // Without optimisation an offset 0 stays, unless a short prefix drops it.
    // clang-format off
    check(encode_rmw, {
        {"inc 0,x", "inc", {N(0)}, kIxOff, 0, 0, "6C 00", 7},
        {"inc >0,x", "inc", {N(0)}, kIxOff, kGt, 0, "6C 00", 7},
        {"inc <0,x", "inc", {N(0)}, kIxOff, kLt, 0, "7C", 6},
        {"inc <<0,x", "inc", {N(0)}, kIxOff, kLtLt, 0, "7C", 6},
    }, OptimizeOffByDirective);
    // clang-format on
}

TEST(Encoders, GeneralImmediateAndDirect) {
    // clang-format off
    check(encode_general, {
        {"lda #$80", "lda", {N(0x80)}, kImm, 0, 0, "A6 80", 2},
        {"lda #-128", "lda", {N(-128)}, kImm, 0, 0, "A6 80", 2},
        {"lda #255", "lda", {N(255)}, kImm, 0, 0, "A6 FF", 2},
        {"lda #fwd", "lda", {U}, kImm, 0, 0, "A6 00", 2},
        // The opcode is out before the range check.
        {"lda #256", "lda", {N(256)}, kImm, 0, ErrRange, "A6", 2},
        {"lda #-129", "lda", {N(-129)}, kImm, 0, ErrRange, "A6", 2},
        {"ldx #1 (prefix of an earlier line ignored)", "ldx", {N(1)}, kImm, kGt, 0, "AE 01", 2},
        {"cmpx #2", "cmpx", {N(2)}, kImm, 0, 0, "A3 02", 2},
        {"lda $80", "lda", {N(0x80)}, kPlain, 0, 0, "B6 80", 4},
        {"lda $FF", "lda", {N(0xFF)}, kPlain, 0, 0, "B6 FF", 4},
        {"lda $100", "lda", {N(0x100)}, kPlain, 0, 0, "C6 01 00", 5},
        {"lda $1234", "lda", {N(0x1234)}, kPlain, 0, 0, "C6 12 34", 5},
        {"lda >$80", "lda", {N(0x80)}, kPlain, kGt, 0, "C6 00 80", 5},
        {"lda >>$80", "lda", {N(0x80)}, kPlain, kGtGt, 0, "C6 00 80", 5},
        {"lda <$1234", "lda", {N(0x1234)}, kPlain, kLt, 0, "B6 34", 4},
        {"lda <<$1234", "lda", {N(0x1234)}, kPlain, kLtLt, 0, "B6 34", 4},
        {"lda fwd", "lda", {U}, kPlain, 0, 0, "C6 00 00", 5},
        {"lda <fwd", "lda", {U}, kPlain, kLt, 0, "B6 00", 4},
        {"lda -1", "lda", {N(-1)}, kPlain, 0, 0, "C6 FF FF", 5},
        {"lda -32767", "lda", {N(-32767)}, kPlain, 0, 0, "C6 80 01", 5},
        {"lda -32768", "lda", {N(-32768)}, kPlain, 0, ErrRange, "", 2},
        {"lda 65536", "lda", {N(65536)}, kPlain, 0, ErrRange, "", 2},
        {"sta $80", "sta", {N(0x80)}, kPlain, 0, 0, "B7 80", 5},
        {"stx $1234", "stx", {N(0x1234)}, kPlain, 0, 0, "CF 12 34", 6},
    });
    // clang-format on
}

TEST(Encoders, GeneralIndexed) {
    // clang-format off
    check(encode_general, {
        {"lda ,x", "lda", {}, kIx, kGt, 0, "F6", 4},
        {"lda 0,x", "lda", {N(0)}, kIxOff, 0, 0, "F6", 4},
        {"lda 5,x", "lda", {N(5)}, kIxOff, 0, 0, "E6 05", 5},
        {"lda $FF,x", "lda", {N(0xFF)}, kIxOff, 0, 0, "E6 FF", 5},
        {"lda $100,x", "lda", {N(0x100)}, kIxOff, 0, 0, "D6 01 00", 6},
        {"lda $1234,x", "lda", {N(0x1234)}, kIxOff, 0, 0, "D6 12 34", 6},
        {"lda -1,x", "lda", {N(-1)}, kIxOff, 0, 0, "D6 FF FF", 6},
        {"lda fwd,x", "lda", {U}, kIxOff, 0, 0, "D6 00 00", 6},
        {"lda >5,x", "lda", {N(5)}, kIxOff, kGt, 0, "D6 00 05", 6},
        {"lda >>0,x", "lda", {N(0)}, kIxOff, kGtGt, 0, "D6 00 00", 6},
        {"lda <$1234,x", "lda", {N(0x1234)}, kIxOff, kLt, 0, "E6 34", 5},
        {"lda <0,x", "lda", {N(0)}, kIxOff, kLt, 0, "E6 00", 5},
        {"lda <<0,x", "lda", {N(0)}, kIxOff, kLtLt, 0, "F6", 4},
        {"lda <<fwd,x", "lda", {U}, kIxOff, kLtLt, 0, "F6", 4},
        {"lda <<5,x", "lda", {N(5)}, kIxOff, kLtLt, ErrRange, "", 4},
        {"lda 65536,x", "lda", {N(65536)}, kIxOff, 0, ErrRange, "", 2},
        {"sta ,x", "sta", {}, kIx, 0, 0, "F7", 5},
        {"sta 5,x", "sta", {N(5)}, kIxOff, 0, 0, "E7 05", 6},
        {"stx $1234,x", "stx", {N(0x1234)}, kIxOff, 0, 0, "DF 12 34", 7},
    });
    // clang-format on
    // clang-format off
    check(encode_general, {
        {"lda 0,x", "lda", {N(0)}, kIxOff, 0, 0, "E6 00", 5},
        {"lda <<0,x", "lda", {N(0)}, kIxOff, kLtLt, 0, "F6", 4},
        {"lda 5,x", "lda", {N(5)}, kIxOff, 0, 0, "E6 05", 5},
    }, OptimizeOffByDirective);
    // clang-format on
}

TEST(Encoders, TargetsAboveTheMemoryLimit) {
    // clang-format off
    check(encode_general, {
        {"lda $0FFF", "lda", {N(0x0FFF)}, kPlain, 0, 0, "C6 0F FF", 5},
        {"lda $1000", "lda", {N(0x1000)}, kPlain, 0, ErrRange, "", 2},
        {"lda -1", "lda", {N(-1)}, kPlain, 0, ErrRange, "", 2},
        {"lda $1000,x", "lda", {N(0x1000)}, kIxOff, 0, ErrRange, "", 2},
        {"lda #$FF (no address)", "lda", {N(0xFF)}, kImm, 0, 0, "A6 FF", 2},
    }, OptimizeOn, 0, 0x1000);
    // clang-format on
    check(encode_branch,
          {
              {"bne $2000", "bne", {N(0x2000)}, kPlain, 0, ErrRange, "", 4},
          },
          OptimizeOn, 0, 0x1000);
    check(encode_jump,
          {
              {"jmp $2000", "jmp", {N(0x2000)}, kPlain, 0, ErrRange, "", 255},
          },
          OptimizeOn, 0, 0x1000);
    check(encode_bit_branch,
          {
              {"brset 0,$10,$1000", "brset", {N(0), N(0x10), N(0x1000)}, 0, 0, ErrRange, "", 10},
          },
          OptimizeOn, 0, 0x1000);
}

TEST(Encoders, Branches) {
    // clang-format off
    check(encode_branch, {
        {"bne *", "bne", {N(0x100)}, kPlain, 0, 0, "26 FE", 4},
        {"bne fwd", "bne", {U}, kPlain, 0, 0, "26 FE", 4},
        {"beq *+2+127", "beq", {N(0x181)}, kPlain, 0, 0, "27 7F", 4},
        {"beq *+2-128", "beq", {N(0x82)}, kPlain, 0, 0, "27 80", 4},
        // Out of reach: still two bytes.
        {"bcc *+2+128", "bcc", {N(0x182)}, kPlain, 0, ErrBranchReach, "24 FE", 4},
        {"bcs *+2-129", "bcs", {N(0x81)}, kPlain, 0, ErrBranchReach, "25 FE", 4},
        {"brn -32768", "brn", {N(-32768)}, kPlain, 0, ErrRange, "", 4},
        {"bih $FFFF", "bih", {N(0xFFFF)}, kPlain, 0, ErrBranchReach, "2F FE", 4},
    });
    // clang-format on
    // Displacements are 16-bit: a branch across 0xFFFF/0x0000 reaches.
    Bench b;
    b.st.location = 0xFFF0;
    EXPECT_EQ(b.run(encode_branch, "bhi", {N(0x0010)}), 0);
    EXPECT_EQ(hex(b.bytes()), "22 1E");
    Bench c;
    c.st.location = 0x0010;
    EXPECT_EQ(c.run(encode_branch, "bne", {N(0xFFF0)}), 0);
    EXPECT_EQ(hex(c.bytes()), "26 DE");
}

TEST(Encoders, BitSetAndClear) {
    // clang-format off
    check(encode_bit, {
        {"bset 3,$40", "bset", {N(3), N(0x40)}, 0, 0, 0, "16 40", 7},
        {"bclr 7,$FF", "bclr", {N(7), N(0xFF)}, 0, 0, 0, "1F FF", 7},
        {"bset 0,0", "bset", {N(0), N(0)}, 0, 0, 0, "10 00", 7},
        {"bset 8,$40", "bset", {N(8), N(0x40)}, 0, 0, ErrRange, "", 7},
        {"bset -1,$40", "bset", {N(-1), N(0x40)}, 0, 0, ErrRange, "", 7},
        {"bset 1,$100", "bset", {N(1), N(0x100)}, 0, 0, ErrRange, "", 7},
        {"bset fwd,$40", "bset", {U, N(0x40)}, 0, 0, 0, "10 40", 7},
        // While the address is unknown the bit number is not looked at.
        {"bset 9,fwd", "bset", {N(9), U}, 0, 0, 0, "10 00", 7},
        {"bclr 5,fwd", "bclr", {N(5), U}, 0, 0, 0, "11 00", 7},
    });
    // clang-format on
}

TEST(Encoders, BitBranches) {
    // clang-format off
    check(encode_bit_branch, {
        {"brset 0,$10,*", "brset", {N(0), N(0x10), N(0x100)}, 0, 0, 0, "00 10 FD", 10},
        {"brclr 2,$10,*+3+127", "brclr", {N(2), N(0x10), N(0x182)}, 0, 0, 0, "05 10 7F", 10},
        {"brset 7,$FF,*+3-128", "brset", {N(7), N(0xFF), N(0x83)}, 0, 0, 0, "0E FF 80", 10},
        {"brset 0,$10,*+3+128", "brset", {N(0), N(0x10), N(0x183)}, 0, 0, ErrBranchReach, "00 10 FD", 10},
        {"brset 0,$10,fwd", "brset", {N(0), N(0x10), U}, 0, 0, 0, "00 10 FD", 10},
        {"brset 9,fwd,*", "brset", {N(9), U, N(0x100)}, 0, 0, 0, "00 00 FD", 10},
        {"brset 8,$10,*", "brset", {N(8), N(0x10), N(0x100)}, 0, 0, ErrRange, "", 10},
        {"brclr 0,$100,*", "brclr", {N(0), N(0x100), N(0x100)}, 0, 0, ErrRange, "", 10},
        {"brclr 0,$10,65536", "brclr", {N(0), N(0x10), N(65536)}, 0, 0, ErrRange, "", 10},
    });
    // clang-format on
}

// jsr/bsr and jmp/bra with optimisation, pass 1, at 0x0100: reachable
// targets lie from 0x0082 to 0x0181.
TEST(Encoders, CallsAndJumpsPassOne) {
    // clang-format off
    check(encode_call, {
        {"jsr $80", "jsr", {N(0x80)}, kPlain, 0, 0, "BD 80", 7},
        {"jsr $150", "jsr", {N(0x150)}, kPlain, 0, 0, "AD 4E", 8},
        {"jsr $1234", "jsr", {N(0x1234)}, kPlain, 0, 0, "CD 12 34", 8},
        // ">" and ">>" keep the long form, in reach, in page zero or not yet known.
        {"jsr >$80", "jsr", {N(0x80)}, kPlain, kGt, 0, "CD 00 80", 8},
        {"jsr >>$80", "jsr", {N(0x80)}, kPlain, kGtGt, 0, "CD 00 80", 8},
        {"jsr >$150 (in reach)", "jsr", {N(0x150)}, kPlain, kGt, 0, "CD 01 50", 8},
        {"jsr >fwd", "jsr", {U}, kPlain, kGt, 0, "CD 01 00", 8},
        {"jsr <$1234", "jsr", {N(0x1234)}, kPlain, kLt, 0, "BD 34", 7},
        {"jsr fwd", "jsr", {U}, kPlain, 0, 0, "CD 01 00", 8},
        {"jsr <fwd", "jsr", {U}, kPlain, kLt, 0, "BD 00", 7},
        {"jsr <<fwd", "jsr", {U}, kPlain, kLtLt, 0, "BD 00", 7},
        {"bsr $80", "bsr", {N(0x80)}, kPlain, 0, 0, "BD 80", 7},
        {"bsr $150", "bsr", {N(0x150)}, kPlain, 0, 0, "AD 4E", 8},
        {"bsr $1234", "bsr", {N(0x1234)}, kPlain, 0, 0, "CD 12 34", 8},
        {"bsr fwd", "bsr", {U}, kPlain, 0, 0, "AD FE", 8},
        // bsr has no size prefix: one left over from an earlier statement
        // must not turn it into a direct call.
        {"bsr $1234 after lda <x", "bsr", {N(0x1234)}, kPlain, kLt, 0, "CD 12 34", 8},
        {"bsr fwd after lda <x", "bsr", {U}, kPlain, kLt, 0, "AD FE", 8},
        {"jsr ,x", "jsr", {}, kIx, 0, 0, "FD", 7},
        {"jsr 0,x", "jsr", {N(0)}, kIxOff, 0, 0, "FD", 7},
        {"jsr 5,x", "jsr", {N(5)}, kIxOff, 0, 0, "ED 05", 8},
        {"jsr $1234,x", "jsr", {N(0x1234)}, kIxOff, 0, 0, "DD 12 34", 9},
        {"jsr fwd,x", "jsr", {U}, kIxOff, 0, 0, "DD 00 00", 9},
        {"jsr -32768", "jsr", {N(-32768)}, kPlain, 0, ErrRange, "", 255},
    });
    // clang-format on
    // clang-format off
    check(encode_jump, {
        {"jmp $80", "jmp", {N(0x80)}, kPlain, 0, 0, "BC 80", 3},
        {"jmp $181", "jmp", {N(0x181)}, kPlain, 0, 0, "20 7F", 4},
        {"jmp $182", "jmp", {N(0x182)}, kPlain, 0, 0, "CC 01 82", 4},
        {"jmp -1", "jmp", {N(-1)}, kPlain, 0, 0, "CC FF FF", 4},
        {"jmp -32768", "jmp", {N(-32768)}, kPlain, 0, ErrRange, "", 255},
        {"jmp fwd", "jmp", {U}, kPlain, 0, 0, "CC 01 00", 4},
        {"jmp >$103 (in reach)", "jmp", {N(0x103)}, kPlain, kGt, 0, "CC 01 03", 4},
        {"jmp >>$40", "jmp", {N(0x40)}, kPlain, kGtGt, 0, "CC 00 40", 4},
        {"jmp >>fwd", "jmp", {U}, kPlain, kGtGt, 0, "CC 01 00", 4},
        // bra has no size prefix: one left over from an earlier statement
        // must not make it long.
        {"bra $103 after lda >x", "bra", {N(0x103)}, kPlain, kGt, 0, "20 01", 4},
        {"bra $40 after lda >>x", "bra", {N(0x40)}, kPlain, kGtGt, 0, "BC 40", 3},
        {"bra $82 (zero page)", "bra", {N(0x82)}, kPlain, 0, 0, "BC 82", 3},
        {"bra $40", "bra", {N(0x40)}, kPlain, 0, 0, "BC 40", 3},
        {"bra $1234", "bra", {N(0x1234)}, kPlain, 0, 0, "CC 12 34", 4},
        {"bra fwd", "bra", {U}, kPlain, 0, 0, "20 FE", 4},
        {"jmp ,x", "jmp", {}, kIx, 0, 0, "FC", 3},
        {"jmp 5,x", "jmp", {N(5)}, kIxOff, 0, 0, "EC 05", 4},
        {"jmp $1234,x", "jmp", {N(0x1234)}, kIxOff, 0, 0, "DC 12 34", 5},
    });
    // clang-format on
}

TEST(Encoders, CallsAndJumpsWithoutOptimisation) {
    for (Optimization off : {OptimizeOffByDirective, OptimizeOffByOption}) {
        for (int16_t pass : {int16_t(0), int16_t(1)}) {
            // clang-format off
            check(encode_call, {
                {"jsr $80", "jsr", {N(0x80)}, kPlain, 0, 0, "BD 80", 7},
                {"jsr $150", "jsr", {N(0x150)}, kPlain, 0, 0, "CD 01 50", 8},
                {"jsr >$80", "jsr", {N(0x80)}, kPlain, kGt, 0, "CD 00 80", 8},
                {"jsr fwd", "jsr", {U}, kPlain, 0, 0, "CD 00 00", 8},
                {"jsr 0,x", "jsr", {N(0)}, kIxOff, 0, 0, "ED 00", 8},
                {"bsr $150", "bsr", {N(0x150)}, kPlain, 0, 0, "AD 4E", 8},
                {"bsr $80", "bsr", {N(0x80)}, kPlain, 0, ErrBranchReach, "AD FE", 8},
                {"bsr fwd", "bsr", {U}, kPlain, 0, 0, "AD FE", 8},
            }, off, pass);
            // clang-format on
            // clang-format off
            check(encode_jump, {
                {"jmp $150", "jmp", {N(0x150)}, kPlain, 0, 0, "CC 01 50", 4},
                {"jmp $40", "jmp", {N(0x40)}, kPlain, 0, 0, "BC 40", 3},
                {"bra $F0", "bra", {N(0xF0)}, kPlain, 0, 0, "20 EE", 4},
                {"bra $1234", "bra", {N(0x1234)}, kPlain, 0, ErrBranchReach, "20 FE", 4},
            }, off, pass);
            // clang-format on
        }
    }
}

// Pass 2 keeps the length of pass 1: the opcode pass 1 stored decides.
TEST(Encoders, CallsAndJumpsPassTwo) {
    struct P2 {
        const char* source;
        const Encoder& encoder;
        const char* mnemonic;
        uint8_t stored;
        int32_t target;
        int size;
        int result;
        const char* bytes;
        int cycles;
    };
    const P2 cases[] = {
        {"jsr $40 was BSR", encode_call, "jsr", 0xAD, 0x40, 0, 0, "BD 40", 7},
        {"jsr $150 was BSR", encode_call, "jsr", 0xAD, 0x150, 0, 0, "AD 4E", 8},
        {"bsr $1234 was BSR", encode_call, "bsr", 0xAD, 0x1234, 0, ErrBranchReach, "AD FE", 8},
        {"jsr $40 was direct", encode_call, "jsr", 0xBD, 0x40, 0, 0, "BD 40", 7},
        {"jsr <$150 was direct", encode_call, "jsr", 0xBD, 0x150, kLt, 0, "AD 4E", 8},
        {"jsr <$1234 was direct", encode_call, "jsr", 0xBD, 0x1234, kLt, ErrZeroPage, "AD FE", 8},
        // A forward jsr stays extended even when the target is zero page.
        {"jsr $40 was extended", encode_call, "jsr", 0xCD, 0x40, 0, 0, "CD 00 40", 8},
        {"jsr $150 was extended", encode_call, "jsr", 0xCD, 0x150, 0, 0, "CD 01 50", 8},
        {"bra $40 was BRA", encode_jump, "bra", 0x20, 0x40, 0, 0, "BC 40", 3},
        {"bra $1234 was BRA", encode_jump, "bra", 0x20, 0x1234, 0, ErrBranchReach, "20 FE", 4},
        {"jmp <$1234 was direct", encode_jump, "jmp", 0xBC, 0x1234, kLt, ErrZeroPage, "20 FE", 4},
        {"jmp $150 was extended", encode_jump, "jmp", 0xCC, 0x150, 0, 0, "CC 01 50", 4},
        {"jmp $160 was BRA", encode_jump, "jmp", 0x20, 0x160, 0, 0, "20 5E", 4},
        // A ">" made pass 1 extended; pass 2 keeps it so.
        {"jmp >$103 was extended", encode_jump, "jmp", 0xCC, 0x103, kGt, 0, "CC 01 03", 4},
        {"jsr >>$40 was extended", encode_call, "jsr", 0xCD, 0x40, kGtGt, 0, "CD 00 40", 8},
    };
    for (const P2& c : cases) {
        Bench b;
        b.image.store(0x0100, c.stored);
        b.st.pass = 1;
        b.image.begin_pass2();
        int r = b.run(c.encoder, c.mnemonic, {N(c.target)}, kPlain, c.size);
        EXPECT_EQ(r, c.result) << c.source;
        EXPECT_EQ(hex(b.bytes()), c.bytes) << c.source;
        EXPECT_EQ(b.stmt.cycles, c.cycles) << c.source;
    }
    // Indexed forms do not look back.
    Bench b;
    b.image.store(0x0100, 0x00);
    b.st.pass = 1;
    b.image.begin_pass2();
    EXPECT_EQ(b.run(encode_call, "jsr", {N(5)}, kIxOff), 0);
    EXPECT_EQ(hex(b.bytes()), "ED 05");
}

// Where pass 1 stored no call or jump (the passes placed code apart), the
// statement is a phase error, encoded as pass 1 encodes its operand.
TEST(Encoders, PassTwoFindsNoCallWhereItShouldBe) {
    struct Phase {
        const Encoder& encoder;
        const char* mnemonic;
        int32_t target;
        const char* bytes;
        int cycles;
    };
    // clang-format off
    const Phase cases[] = {
        {encode_call, "jsr", 0x40, "BD 40", 7},
        {encode_call, "jsr", 0x150, "AD 4E", 8},
        {encode_call, "jsr", 0x1234, "CD 12 34", 8},
        {encode_jump, "bra", 0x40, "BC 40", 3},
        {encode_jump, "bra", 0x1234, "CC 12 34", 4},
    };
    // clang-format on
    for (const Phase& c : cases) {
        Bench b;
        b.image.store(0x0100, 0x9D);
        b.image.store(0x0101, 0x4C);
        b.st.pass = 1;
        b.image.begin_pass2();
        EXPECT_EQ(b.run(c.encoder, c.mnemonic, {N(c.target)}), ErrPhase) << c.mnemonic << " " << c.target;
        EXPECT_EQ(hex(b.bytes()), c.bytes) << c.mnemonic << " " << c.target;
        EXPECT_EQ(b.stmt.cycles, c.cycles);
        // The encoder only returns the error; nothing is reported yet.
        EXPECT_TRUE(b.reporter.codes.empty());
    }
}

// ------------------------------------------------------------ opcode facts

TEST(OpcodeFacts, FormAndHc05CyclesOfEachRow) {
    // One opcode of each row of the map (and bsr, the relative one among
    // the immediates), with its form and its M68HC05 count.
    struct OpcodeCase {
        uint8_t opcode;
        AddressingForm form;
        int hc05;
        const char* name;
    };
    using F = AddressingForm;
    const OpcodeCase cases[] = {
        {0x00, F::BitBranch, 5, "bit test, direct, and relative branch"},  // brset0
        {0x11, F::BitSet, 5, "bit, direct"},                               // bclr0
        {0x20, F::Relative, 3, "relative"},                                // bra
        {0x3C, F::Direct, 5, "direct"},                                    // inc direct
        {0x42, F::Inherent, 11, "inherent"},                               // mul
        {0x5F, F::Inherent, 3, "inherent"},                                // clrx
        {0x6C, F::Indexed8, 6, "indexed, 8-bit offset"},                   // inc n,x
        {0x7D, F::Indexed, 4, "indexed, no offset"},                       // tst ,x
        {0x81, F::Inherent, 6, "inherent"},                                // rts
        {0x9D, F::Inherent, 2, "inherent"},                                // nop
        {0xA6, F::Immediate, 2, "immediate"},                              // lda #
        {0xAD, F::Relative, 6, "relative"},                                // bsr
        {0xB7, F::Direct, 4, "direct"},                                    // sta direct
        {0xCD, F::Extended, 6, "extended"},                                // jsr extended
        {0xD6, F::Indexed16, 5, "indexed, 16-bit offset"},                 // lda nn,x
        {0xEB, F::Indexed8, 4, "indexed, 8-bit offset"},                   // add n,x
        {0xFC, F::Indexed, 2, "indexed, no offset"},                       // jmp ,x
        {0x31, F::Direct, 0, "direct"},                                    // no such opcode
    };
    for (const OpcodeCase& c : cases) {
        EXPECT_EQ(Cpu6805::addressing_form(c.opcode), c.form) << int(c.opcode);
        EXPECT_EQ(Cpu6805::hc05_cycles(c.opcode), c.hc05) << int(c.opcode);
        EXPECT_STREQ(Cpu6805::form_name(Cpu6805::addressing_form(c.opcode)), c.name) << int(c.opcode);
    }
    EXPECT_TRUE(is_encoder(Handler::EncodeJump));
    EXPECT_FALSE(is_encoder(Handler::DataNop));
}

// ------------------------------------------------------------ cycle timings

// The cycles of every opcode, by high nibble (row) and low nibble: the
// original HMOS parts (what the encoders count) and the M68HC05/705 parts
// (--cycles=hc05); 0 where the opcode does not exist.
// clang-format off
constexpr uint8_t kHmosTiming[256] = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
   10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,
    7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,
    4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,
    6,  0,  0,  6,  6,  0,  6,  6,  6,  6,  6,  0,  6,  6,  0,  6,
    4,  0, 11,  4,  4,  0,  4,  4,  4,  4,  4,  0,  4,  4,  0,  4,
    4,  0,  0,  4,  4,  0,  4,  4,  4,  4,  4,  0,  4,  4,  0,  4,
    7,  0,  0,  7,  7,  0,  7,  7,  7,  7,  7,  0,  7,  7,  0,  7,
    6,  0,  0,  6,  6,  0,  6,  6,  6,  6,  6,  0,  6,  6,  0,  6,
    9,  6,  0, 11,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
    0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  2,  2,  2,  2,  0,  2,
    2,  2,  2,  2,  2,  2,  2,  0,  2,  2,  2,  2,  0,  8,  2,  0,
    4,  4,  4,  4,  4,  4,  4,  5,  4,  4,  4,  4,  3,  7,  4,  5,
    5,  5,  5,  5,  5,  5,  5,  6,  5,  5,  5,  5,  4,  8,  5,  6,
    6,  6,  6,  6,  6,  6,  6,  7,  6,  6,  6,  6,  5,  9,  6,  7,
    5,  5,  5,  5,  5,  5,  5,  6,  5,  5,  5,  5,  4,  8,  5,  6,
    4,  4,  4,  4,  4,  4,  4,  5,  4,  4,  4,  4,  3,  7,  4,  5,
};
constexpr uint8_t kHc05Timing[256] = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,
    3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
    5,  0,  0,  5,  5,  0,  5,  5,  5,  5,  5,  0,  5,  4,  0,  5,
    3,  0, 11,  3,  3,  0,  3,  3,  3,  3,  3,  0,  3,  3,  0,  3,
    3,  0,  0,  3,  3,  0,  3,  3,  3,  3,  3,  0,  3,  3,  0,  3,
    6,  0,  0,  6,  6,  0,  6,  6,  6,  6,  6,  0,  6,  5,  0,  6,
    5,  0,  0,  5,  5,  0,  5,  5,  5,  5,  5,  0,  5,  4,  0,  5,
    9,  6,  0, 10,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  2,
    0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  2,  2,  2,  2,  0,  2,
    2,  2,  2,  2,  2,  2,  2,  0,  2,  2,  2,  2,  0,  6,  2,  0,
    3,  3,  3,  3,  3,  3,  3,  4,  3,  3,  3,  3,  2,  5,  3,  4,
    4,  4,  4,  4,  4,  4,  4,  5,  4,  4,  4,  4,  3,  6,  4,  5,
    5,  5,  5,  5,  5,  5,  5,  6,  5,  5,  5,  5,  4,  7,  5,  6,
    4,  4,  4,  4,  4,  4,  4,  5,  4,  4,  4,  4,  3,  6,  4,  5,
    3,  3,  3,  3,  3,  3,  3,  4,  3,  3,  3,  3,  2,  5,  3,  4,
};
// clang-format on

// One way to write an operand of a machine instruction: the operands the
// parser leaves and addr_form.
struct OperandForm {
    std::vector<Operand> ops;
    int form;
};

// Every form of an instruction table entry that gives an opcode of its
// own: each addressing mode, each bit number, the relative forms.
std::vector<OperandForm> forms_of(const OpcodeEntry& e) {
    std::vector<OperandForm> forms;
    const bool short_form = e.argument == 1;  // bsr, bra
    switch (e.handler) {
    case Handler::EncodeInherent: forms.push_back({{}, kPlain}); break;
    case Handler::EncodeRmw: forms = {{{N(0x40)}, kPlain}, {{}, kIx}, {{N(5)}, kIxOff}}; break;
    case Handler::EncodeBranch: forms.push_back({{N(0x110)}, kPlain}); break;
    case Handler::EncodeBit:
        for (int n = 0; n < 8; ++n) forms.push_back({{N(n), N(0x40)}, kPlain});
        break;
    case Handler::EncodeBitBranch:
        for (int n = 0; n < 8; ++n) forms.push_back({{N(n), N(0x40), N(0x110)}, kPlain});
        break;
    case Handler::EncodeCall:
    case Handler::EncodeJump:
        if (short_form) {
            forms.push_back({{N(0x110)}, kPlain});
            break;
        }
        [[fallthrough]];
    case Handler::EncodeGeneral:
        if (e.syntax_class == TokImmOrAddr) forms.push_back({{N(1)}, kImm});
        forms.push_back({{N(0x40)}, kPlain});
        forms.push_back({{N(0x1234)}, kPlain});
        forms.push_back({{N(0x1234)}, kIxOff});
        forms.push_back({{N(5)}, kIxOff});
        forms.push_back({{}, kIx});
        break;
    default: break;
    }
    return forms;
}

const Encoder& encoder_of(Handler h) {
    static const Encoder* const encoders[] = {&encode_inherent, &encode_rmw,        &encode_general, &encode_branch,
                                              &encode_bit,      &encode_bit_branch, &encode_call,    &encode_jump};
    return *encoders[int(h)];
}

// Every form of every machine instruction of the table, assembled with
// each timing: the opcode it gives shows the cycles of that opcode in the
// timing's table, and together they give every opcode of both tables and
// no other.
TEST(CycleTimings, EveryOpcodeOfBothTables) {
    int shown[2][256] = {};
    const OpcodeEntry* t = InstructionTable::entries();
    for (int i = 0; i < InstructionTable::count(); ++i) {
        const OpcodeEntry& e = t[i];
        if (!is_encoder(e.handler)) continue;
        for (const OperandForm& f : forms_of(e)) {
            for (CycleTiming timing : {CycleTiming::Hmos, CycleTiming::Hc05}) {
                Bench b;
                b.opt.cycle_timing = timing;
                ASSERT_EQ(b.run(encoder_of(e.handler), e.name, f.ops, f.form), 0) << e.name;
                b.cpu.apply_cycle_timing(e.handler);
                const uint8_t opcode = b.image.byte(0x0100);
                const int cycles = timing == CycleTiming::Hmos ? kHmosTiming[opcode] : kHc05Timing[opcode];
                EXPECT_EQ(b.stmt.cycles, cycles) << e.name << " form " << f.form << ", opcode " << int(opcode)
                                                 << (timing == CycleTiming::Hc05 ? ", HC05" : ", HMOS");
                shown[int(timing)][opcode] = b.stmt.cycles;
            }
        }
    }
    // nop is a directive (nop n repeats it); its count is the same on both.
    for (CycleTiming timing : {CycleTiming::Hmos, CycleTiming::Hc05}) {
        Bench b;
        b.opt.cycle_timing = timing;
        const OpcodeEntry* nop = InstructionTable::find("nop", false);
        ASSERT_NE(nop, nullptr);
        b.push(std::vector<Operand>{N(3)});
        b.st.addr_form = FormOneOperand;
        b.stmt.cycles = nop->base_cycles;
        ASSERT_EQ(b.cpu.dir_nop(nop->argument), 0);
        b.cpu.apply_cycle_timing(nop->handler);
        EXPECT_EQ(hex(b.bytes()), "9D 9D 9D");
        EXPECT_EQ(b.stmt.cycles, 3 * kHmosTiming[0x9D]);
        EXPECT_EQ(b.stmt.cycles, 3 * kHc05Timing[0x9D]);
        shown[int(timing)][0x9D] = b.stmt.cycles / 3;
    }
    for (int op = 0; op < 256; ++op) {
        EXPECT_EQ(shown[0][op], kHmosTiming[op]) << "HMOS, opcode " << op;
        EXPECT_EQ(shown[1][op], kHc05Timing[op]) << "HC05, opcode " << op;
        EXPECT_EQ(Cpu6805::hc05_cycles(uint8_t(op)), kHc05Timing[op]) << "opcode " << op;
    }
}

// A statement that emitted nothing (an error) keeps its count; the
// statement loop shows none for it.
TEST(CycleTimings, NothingEmittedNothingRetimed) {
    Bench b;
    b.opt.cycle_timing = CycleTiming::Hc05;
    EXPECT_EQ(b.run(encode_general, "lda", {N(0x10000)}, kPlain), ErrRange);
    b.cpu.apply_cycle_timing(Handler::EncodeGeneral);
    EXPECT_EQ(b.stmt.byte_count, 0);
    EXPECT_EQ(b.stmt.cycles, 2);
    // An immediate out of range has emitted its opcode: HC05 count of A6.
    EXPECT_EQ(b.run(encode_general, "lda", {N(300)}, kImm), ErrRange);
    b.cpu.apply_cycle_timing(Handler::EncodeGeneral);
    EXPECT_EQ(hex(b.bytes()), "A6");
    EXPECT_EQ(b.stmt.cycles, 2);
    // An unreachable branch keeps its 2 bytes: the HC05 count of 26.
    EXPECT_EQ(b.run(encode_branch, "bne", {N(0x1234)}, kPlain), ErrBranchReach);
    b.cpu.apply_cycle_timing(Handler::EncodeBranch);
    EXPECT_EQ(b.stmt.cycles, 3);
}

}  // namespace
}  // namespace qz05
