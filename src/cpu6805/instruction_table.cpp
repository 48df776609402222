// The M6805 instruction table: one record per mnemonic and directive, sorted
// by name in byte order, followed by one nameless record for the form
// label = E. The statement loop finds a mnemonic through a perfect hash of
// its packed name (kInstructionIndex, built from the table when compiling).
// The opcodes live only in the `argument` fields; the encoders and
// directives that the records name turn them into code. Also the CPU
// module's start-up, called once before pass 1.
#include "cpu6805/cpu6805.h"

#include "core/text.h"
#include "core/token.h"

namespace qz05 {

namespace {

using H = Handler;
constexpr LabelRule No = LabelRefused;
constexpr LabelRule Opt = LabelOptional;
constexpr LabelRule Req = LabelRequired;

// Fields: name, syntax class (the parser's start token), label rule,
// conditional control, base cycles (0 for directives), handler, argument.
// clang-format off
constexpr OpcodeEntry kOpcodeTable[] = {
    {"adc",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A9},
    {"add",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00AB},
    {"align",   TokOptExpr,    No, 0, 0,   H::DataSpace,              0x0001},
    {"and",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A4},
    {"asl",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0038},
    {"asla",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0048},
    {"aslx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0058},
    {"asr",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0037},
    {"asra",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0047},
    {"asrx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0057},
    {"bcc",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0024},
    {"bclr",    TokBitset,     Opt, 0, 7,   H::EncodeBit,          0x0011},
    {"bcs",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0025},
    {"beq",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0027},
    {"bhcc",    TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0028},
    {"bhcs",    TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0029},
    {"bhi",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0022},
    {"bhs",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0024},
    {"bih",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x002F},
    {"bil",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x002E},
    {"bit",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A5},
    {"blo",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0025},
    {"bls",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0023},
    {"bmc",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x002C},
    {"bmi",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x002B},
    {"bms",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x002D},
    {"bne",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0026},
    {"bpl",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x002A},
    {"bra",     TokExpression, Opt, 0, 255, H::EncodeJump,         0x0001},
    {"brclr",   TokBittest,    Opt, 0, 10,  H::EncodeBitBranch,   0x0001},
    {"brn",     TokExpression, Opt, 0, 4,   H::EncodeBranch,       0x0021},
    {"brset",   TokBittest,    Opt, 0, 10,  H::EncodeBitBranch,   0x0000},
    {"bset",    TokBitset,     Opt, 0, 7,   H::EncodeBit,          0x0010},
    {"bsr",     TokExpression, Opt, 0, 255, H::EncodeCall,         0x0001},
    {"bss",     TokBlank,      No, 0, 0,   H::Segment,         SegBss},
    {"clc",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x0098},
    {"cli",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009A},
    {"clr",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x003F},
    {"clra",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x004F},
    {"clrx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x005F},
    {"cmap",    TokCmap,       No, 0, 0,   H::CharMap,            0x0000},
    {"cmp",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A1},
    {"cmpx",    TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A3},
    {"code",    TokBlank,      No, 0, 0,   H::Segment,         SegCode},
    {"com",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0033},
    {"coma",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0043},
    {"comx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0053},
    {"cpx",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A3},
    {"data",    TokBlank,      No, 0, 0,   H::Segment,         SegData},
    {"db",      TokBytelist,   Opt, 0, 0,   H::DataBytes,              0x0000},
    {"dd",      TokWordlist,   Opt, 0, 0,   H::DataWords,              0x0001},
    {"dec",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x003A},
    {"deca",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x004A},
    {"decx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x005A},
    {"disable", TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009B},
    {"ds",      TokExpression, Opt, 0, 0,   H::DataSpace,              0x0000},
    {"dw",      TokWordlist,   Opt, 0, 0,   H::DataWords,              0x0000},
    {"else",    TokBlank,      No, 1, 0,   H::Else,      0x0000},
    {"enable",  TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009A},
    {"end",     TokOptExpr,    No, 0, 0,   H::End,             0x0000},
    {"endif",   TokBlank,      No, 1, 0,   H::Endif,     0x0000},
    {"endm",    TokBlank,      No, 0, 0,   H::Reject,    0x001B},
    {"eor",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A8},
    {"equ",     TokExpression, Req, 0, 0,   H::Equ,             0x0000},
    {"exitm",   TokBlank,      No, 0, 0,   H::Exitm,     0x0000},
    {"fcb",     TokWordlist,   Opt, 0, 0,   H::DataBytes,              0x0000},
    {"fcc",     TokText,       Opt, 0, 0,   H::DataBytes,              0x0000},
    {"fcw",     TokWordlist,   Opt, 0, 0,   H::DataWords,              0x0000},
    {"fdb",     TokWordlist,   Opt, 0, 0,   H::DataWords,              0x0000},
    {"if",      TokExpression, No, 1, 0,   H::If,        0x0000},
    {"inc",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x003C},
    {"inca",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x004C},
    {"include", TokText,       No, 0, 0,   H::Include,   0x0000},
    {"incx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x005C},
    {"jmp",     TokAddress,    Opt, 0, 255, H::EncodeJump,         0x0000},
    {"jsr",     TokAddress,    Opt, 0, 255, H::EncodeCall,         0x0000},
    {"lda",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A6},
    {"ldx",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00AE},
    {"list",    TokBlank,      No, 0, 0,   H::Listing,         ListList},
    {"local",   TokBlank,      No, 0, 0,   H::Reject,    0x001B},
    {"lsl",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0038},
    {"lsla",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0048},
    {"lslx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0058},
    {"lsr",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0034},
    {"lsra",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0044},
    {"lsrx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0054},
    {"macro",   0,             Req, 0, 0,   H::Macro,        0x0000},
    {"memsize", TokExpression, No, 0, 0,   H::Memsize,         0x0000},
    {"mul",     TokBlank,      Opt, 0, 11,  H::EncodeInherent,     0x0042},
    {"neg",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0030},
    {"nega",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0040},
    {"negx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0050},
    {"nolist",  TokBlank,      No, 0, 0,   H::Listing,         ListNolist},
    {"noopt",   TokBlank,      No, 0, 0,   H::Opt,             uint16_t(OptimizeOffByDirective)},
    {"nop",     TokOptExpr,    Opt, 0, 2,   H::DataNop,             0x009D},
    {"opt",     TokBlank,      No, 0, 0,   H::Opt,             uint16_t(OptimizeOn)},
    {"or",      TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00AA},
    {"ora",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00AA},
    {"org",     TokExpression, Opt, 0, 0,   H::Org,             0x0000},
    {"page",    TokOptExpr,    No, 0, 0,   H::Listing,         ListPage},
    {"rmb",     TokExpression, Opt, 0, 0,   H::DataSpace,              0x0000},
    {"rol",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0039},
    {"rola",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0049},
    {"rolx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0059},
    {"ror",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x0036},
    {"rora",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0046},
    {"rorx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x0056},
    {"rsp",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009C},
    {"rti",     TokBlank,      Opt, 0, 9,   H::EncodeInherent,     0x0080},
    {"rts",     TokBlank,      Opt, 0, 6,   H::EncodeInherent,     0x0081},
    {"sbc",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A2},
    {"sec",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x0099},
    {"sei",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009B},
    {"set",     TokExpression, Req, 0, 0,   H::Equ,             0x0001},
    {"sta",     TokAddress,    Opt, 0, 3,   H::EncodeGeneral,      0x00A7},
    {"stc",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x0099},
    {"sti",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009B},
    {"stop",    TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x008E},
    {"struct",  TokStruct,     No, 0, 0,   H::Struct,    0x0000},
    {"stx",     TokAddress,    Opt, 0, 3,   H::EncodeGeneral,      0x00AF},
    {"sub",     TokImmOrAddr,  Opt, 0, 2,   H::EncodeGeneral,      0x00A0},
    {"swi",     TokBlank,      Opt, 0, 11,  H::EncodeInherent,     0x0083},
    {"tax",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x0097},
    {"title",   TokText,       No, 0, 0,   H::Listing,         ListTitle},
    {"tst",     TokAddress,    Opt, 0, 4,   H::EncodeRmw,          0x003D},
    {"tsta",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x004D},
    {"tstx",    TokBlank,      Opt, 0, 4,   H::EncodeInherent,     0x005D},
    {"txa",     TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x009F},
    {"wait",    TokBlank,      Opt, 0, 2,   H::EncodeInherent,     0x008F},
    // label = E: like `set`.
    {nullptr,   TokExpression, Req, 0, 0,   H::Equ,             0x0001},
};
// clang-format on

constexpr int kNamedEntries = int(sizeof kOpcodeTable / sizeof kOpcodeTable[0]) - 1;
static_assert(kNamedEntries == 129, "the M6805 table has 129 named records");

// A name packs into 8 bytes with room for its end, which the index's single
// comparison relies on.
constexpr bool names_fit_the_key() {
    for (int i = 0; i < kNamedEntries; ++i) {
        int n = 0;
        while (kOpcodeTable[i].name[n]) ++n;
        if (n == 0 || n > 7) return false;
    }
    return true;
}
static_assert(names_fit_the_key(), "every table name has 1 to 7 letters");

constexpr int32_t kPredefinedValue = 1;
constexpr uint32_t kCpuId = 0x4D01A950;

}  // namespace

namespace {

constexpr unsigned index_slot(uint64_t key, uint64_t multiplier) {
    return unsigned((key * multiplier) >> (64 - InstructionIndex::kSlotBits));
}

constexpr InstructionIndex build_index() {
    InstructionIndex index{};
    for (uint64_t m = 0x9E3779B97F4A7C15ull;; m += 0x2545F4914F6CDD1Dull) {
        bool taken[1 << InstructionIndex::kSlotBits] = {};
        bool unique = true;
        for (int i = 0; i < kNamedEntries && unique; ++i) {
            const unsigned h = index_slot(pack_name(kOpcodeTable[i].name), m);
            unique = !taken[h];
            taken[h] = true;
        }
        if (!unique) continue;
        index.multiplier = m;
        for (int i = 0; i < kNamedEntries; ++i) {
            const unsigned h = index_slot(pack_name(kOpcodeTable[i].name), m);
            index.key[h] = pack_name(kOpcodeTable[i].name);
            index.entry[h] = &kOpcodeTable[i];
        }
        return index;
    }
}

}  // namespace

// No table name packs to 0 (an empty slot's key), as every one has a letter.
constexpr InstructionIndex kInstructionIndex = build_index();

const OpcodeEntry* InstructionTable::entries() { return kOpcodeTable; }

int InstructionTable::count() { return kNamedEntries; }

const OpcodeEntry& InstructionTable::assignment_entry() { return kOpcodeTable[kNamedEntries]; }

const OpcodeEntry* InstructionTable::find(const char* name, bool ignore_case) {
    // The lookup is a hash of the packed name; it finds exactly the entry
    // whose name equals the word under name_compare (every table name is
    // lower-case letters, so folding the word under -i is the
    // case-insensitive comparison).
    return find_packed(pack_name(name), ignore_case);
}


void Cpu6805::startup() {
    symbols_.define("__6805__", kPredefinedValue, SymFixed, kClassConstant);
    opt_.cpu_id = kCpuId;
}

}  // namespace qz05
