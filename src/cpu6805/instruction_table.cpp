// The M6805 instruction table: one record per mnemonic and directive, sorted
// by name in byte order so that the statement loop can find a mnemonic by
// binary search, followed by one nameless record for the form label = E.
// The opcodes live only in the `argument` fields; the encoders and
// directives that the records name turn them into code. Also the CPU
// module's start-up, called once before pass 1.
#include "driver/assembler.h"

namespace qz05 {

namespace {

using A = Assembler;

// Fields: name, syntax class (the parser's start token), label rule
// (0 refused, 1 optional, 2 required), conditional control, base cycles
// (0 for directives), handler, argument.
constexpr OpcodeEntry kOpcodeTable[] = {
    {"adc",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A9},
    {"add",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00AB},
    {"align",   TokOptExpr,    0, 0, 0,   &A::dir_ds,              0x0001},
    {"and",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A4},
    {"asl",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0038},
    {"asla",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0048},
    {"aslx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0058},
    {"asr",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0037},
    {"asra",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0047},
    {"asrx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0057},
    {"bcc",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0024},
    {"bclr",    TokBitset,     1, 0, 7,   &A::encode_bit,          0x0011},
    {"bcs",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0025},
    {"beq",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0027},
    {"bhcc",    TokExpression, 1, 0, 4,   &A::encode_branch,       0x0028},
    {"bhcs",    TokExpression, 1, 0, 4,   &A::encode_branch,       0x0029},
    {"bhi",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0022},
    {"bhs",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0024},
    {"bih",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x002F},
    {"bil",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x002E},
    {"bit",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A5},
    {"blo",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0025},
    {"bls",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0023},
    {"bmc",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x002C},
    {"bmi",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x002B},
    {"bms",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x002D},
    {"bne",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0026},
    {"bpl",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x002A},
    {"bra",     TokExpression, 1, 0, 255, &A::encode_jump,         0x0001},
    {"brclr",   TokBittest,    1, 0, 10,  &A::encode_bit_branch,   0x0001},
    {"brn",     TokExpression, 1, 0, 4,   &A::encode_branch,       0x0021},
    {"brset",   TokBittest,    1, 0, 10,  &A::encode_bit_branch,   0x0000},
    {"bset",    TokBitset,     1, 0, 7,   &A::encode_bit,          0x0010},
    {"bsr",     TokExpression, 1, 0, 255, &A::encode_call,         0x0001},
    {"bss",     TokBlank,      0, 0, 0,   &A::dir_segment,         0x0002},
    {"clc",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x0098},
    {"cli",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009A},
    {"clr",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x003F},
    {"clra",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x004F},
    {"clrx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x005F},
    {"cmap",    TokCmap,       0, 0, 0,   &A::dir_cmap,            0x0000},
    {"cmp",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A1},
    {"cmpx",    TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A3},
    {"code",    TokBlank,      0, 0, 0,   &A::dir_segment,         0x0000},
    {"com",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0033},
    {"coma",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0043},
    {"comx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0053},
    {"cpx",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A3},
    {"data",    TokBlank,      0, 0, 0,   &A::dir_segment,         0x0001},
    {"db",      TokBytelist,   1, 0, 0,   &A::dir_db,              0x0000},
    {"dd",      TokWordlist,   1, 0, 0,   &A::dir_dw,              0x0001},
    {"dec",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x003A},
    {"deca",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x004A},
    {"decx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x005A},
    {"disable", TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009B},
    {"ds",      TokExpression, 1, 0, 0,   &A::dir_ds,              0x0000},
    {"dw",      TokWordlist,   1, 0, 0,   &A::dir_dw,              0x0000},
    {"else",    TokBlank,      0, 1, 0,   &A::else_directive,      0x0000},
    {"enable",  TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009A},
    {"end",     TokOptExpr,    0, 0, 0,   &A::dir_end,             0x0000},
    {"endif",   TokBlank,      0, 1, 0,   &A::endif_directive,     0x0000},
    {"endm",    TokBlank,      0, 0, 0,   &A::reject_statement,    0x001B},
    {"eor",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A8},
    {"equ",     TokExpression, 2, 0, 0,   &A::dir_equ,             0x0000},
    {"exitm",   TokBlank,      0, 0, 0,   &A::exitm_directive,     0x0000},
    {"fcb",     TokWordlist,   1, 0, 0,   &A::dir_db,              0x0000},
    {"fcc",     TokText,       1, 0, 0,   &A::dir_db,              0x0000},
    {"fcw",     TokWordlist,   1, 0, 0,   &A::dir_dw,              0x0000},
    {"fdb",     TokWordlist,   1, 0, 0,   &A::dir_dw,              0x0000},
    {"if",      TokExpression, 0, 1, 0,   &A::if_directive,        0x0000},
    {"inc",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x003C},
    {"inca",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x004C},
    {"include", TokText,       0, 0, 0,   &A::include_directive,   0x0000},
    {"incx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x005C},
    {"jmp",     TokAddress,    1, 0, 255, &A::encode_jump,         0x0000},
    {"jsr",     TokAddress,    1, 0, 255, &A::encode_call,         0x0000},
    {"lda",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A6},
    {"ldx",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00AE},
    {"list",    TokBlank,      0, 0, 0,   &A::listing_directive,   0x0001},
    {"local",   TokBlank,      0, 0, 0,   &A::reject_statement,    0x001B},
    {"lsl",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0038},
    {"lsla",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0048},
    {"lslx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0058},
    {"lsr",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0034},
    {"lsra",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0044},
    {"lsrx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0054},
    {"macro",   0,             2, 0, 0,   &A::define_macro,        0x0000},
    {"memsize", TokExpression, 0, 0, 0,   &A::dir_memsize,         0x0000},
    {"mul",     TokBlank,      1, 0, 11,  &A::encode_inherent,     0x0042},
    {"neg",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0030},
    {"nega",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0040},
    {"negx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0050},
    {"nolist",  TokBlank,      0, 0, 0,   &A::listing_directive,   0x0000},
    {"noopt",   TokBlank,      0, 0, 0,   &A::dir_opt,             0xFFFF},
    {"nop",     TokOptExpr,    1, 0, 2,   &A::dir_nop,             0x009D},
    {"opt",     TokBlank,      0, 0, 0,   &A::dir_opt,             0x0000},
    {"or",      TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00AA},
    {"ora",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00AA},
    {"org",     TokExpression, 1, 0, 0,   &A::dir_org,             0x0000},
    {"page",    TokOptExpr,    0, 0, 0,   &A::listing_directive,   0x0002},
    {"rmb",     TokExpression, 1, 0, 0,   &A::dir_ds,              0x0000},
    {"rol",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0039},
    {"rola",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0049},
    {"rolx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0059},
    {"ror",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x0036},
    {"rora",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0046},
    {"rorx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x0056},
    {"rsp",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009C},
    {"rti",     TokBlank,      1, 0, 9,   &A::encode_inherent,     0x0080},
    {"rts",     TokBlank,      1, 0, 6,   &A::encode_inherent,     0x0081},
    {"sbc",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A2},
    {"sec",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x0099},
    {"sei",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009B},
    {"set",     TokExpression, 2, 0, 0,   &A::dir_equ,             0x0001},
    {"sta",     TokAddress,    1, 0, 3,   &A::encode_general,      0x00A7},
    {"stc",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x0099},
    {"sti",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009B},
    {"stop",    TokBlank,      1, 0, 2,   &A::encode_inherent,     0x008E},
    {"struct",  TokStruct,     0, 0, 0,   &A::struct_directive,    0x0000},
    {"stx",     TokAddress,    1, 0, 3,   &A::encode_general,      0x00AF},
    {"sub",     TokImmOrAddr,  1, 0, 2,   &A::encode_general,      0x00A0},
    {"swi",     TokBlank,      1, 0, 11,  &A::encode_inherent,     0x0083},
    {"tax",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x0097},
    {"title",   TokText,       0, 0, 0,   &A::listing_directive,   0x0003},
    {"tst",     TokAddress,    1, 0, 4,   &A::encode_rmw,          0x003D},
    {"tsta",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x004D},
    {"tstx",    TokBlank,      1, 0, 4,   &A::encode_inherent,     0x005D},
    {"txa",     TokBlank,      1, 0, 2,   &A::encode_inherent,     0x009F},
    {"wait",    TokBlank,      1, 0, 2,   &A::encode_inherent,     0x008F},
    // label = E: like `set`.
    {nullptr,   TokExpression, 2, 0, 0,   &A::dir_equ,             0x0001},
};

constexpr int kNamedEntries = int(sizeof kOpcodeTable / sizeof kOpcodeTable[0]) - 1;
static_assert(kNamedEntries == 129, "the M6805 table has 129 named records");

// The names packed into 8 bytes (the longest has 7 letters) index a small
// open-addressing table built at compile time.
constexpr int kLongestName = 7;
constexpr unsigned kIndexSlots = 512;

constexpr uint64_t pack_name(const char* s) {
    uint64_t key = 0;
    for (int i = 0; s[i]; ++i) key |= uint64_t(uint8_t(s[i])) << (8 * i);
    return key;
}

constexpr unsigned name_hash(uint64_t key) { return unsigned((key * 0x9E3779B97F4A7C15ull) >> 55); }

struct OpcodeIndex {
    int16_t slot[kIndexSlots];
    uint64_t key[kIndexSlots];
    constexpr OpcodeIndex() : slot{}, key{} {
        for (unsigned h = 0; h < kIndexSlots; ++h) slot[h] = -1;
        for (int i = 0; i < kNamedEntries; ++i) {
            uint64_t k = pack_name(kOpcodeTable[i].name);
            unsigned h = name_hash(k);
            while (slot[h] >= 0) h = (h + 1) & (kIndexSlots - 1);
            slot[h] = int16_t(i);
            key[h] = k;
        }
    }
};
constexpr OpcodeIndex kIndex;

constexpr int32_t kPredefinedValue = 1;
constexpr uint8_t kPredefinedFlags = 0x50;
constexpr uint32_t kCpuId = 0x4D01A950;

}  // namespace

const OpcodeEntry* Assembler::opcode_table() { return kOpcodeTable; }

int Assembler::opcode_count() { return kNamedEntries; }

const OpcodeEntry& Assembler::assignment_entry() { return kOpcodeTable[kNamedEntries]; }

const OpcodeEntry* Assembler::find_opcode(const char* name) const {
    // The statement loop looks up every opcode word, so the lookup is a hash
    // of the packed name; it finds exactly what a binary search with
    // name_compare would (every table name is lower-case letters, so
    // folding the word under -i is the case-insensitive comparison).
    uint64_t key = 0;
    for (int i = 0; name[i]; ++i) {
        if (i == kLongestName) return nullptr;
        unsigned char c = uint8_t(name[i]);
        if (opt.ignore_case && c >= 'A' && c <= 'Z') c = uint8_t(c - 'A' + 'a');
        key |= uint64_t(c) << (8 * i);
    }
    for (unsigned h = name_hash(key);; h = (h + 1) & (kIndexSlots - 1)) {
        int16_t slot = kIndex.slot[h];
        if (slot < 0) return nullptr;
        if (kIndex.key[h] == key) return &kOpcodeTable[slot];
    }
}

void Assembler::cpu_startup() {
    symbols_.define("__6805__", kPredefinedValue, SymFixed, kPredefinedFlags);
    opt.cpu_id = kCpuId;
}

}  // namespace qz05
