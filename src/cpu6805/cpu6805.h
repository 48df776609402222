// The M6805 module: the instruction table, the encoders of the machine
// instructions, the data directives with the character map, and the
// location and control directives. The operand parser has left the
// operands on the expression stack and the form in addr_form and
// operand_size; each handler takes them from there and emits through the
// memory image. An error goes to the Reporter where the handler finds it,
// with its specifics, and the handler returns kReported; otherwise it
// returns what the emits return (0, or the memory image's pending error,
// which the statement loop reports). It owns the character map. The driver owns it, looks up each
// mnemonic in its table and calls the handler the entry names.
#pragma once

#include <cstdint>

#include "core/memory_image.h"
#include "core/records.h"
#include "core/reporter.h"
#include "operand/expr_stack.h"
#include "symbols/symbol_table.h"

namespace qz05 {

// The handler of an instruction table entry; the driver dispatches on it.
enum class Handler : uint8_t {
    EncodeInherent,
    EncodeRmw,
    EncodeGeneral,
    EncodeBranch,
    EncodeBit,
    EncodeBitBranch,
    EncodeCall,
    EncodeJump,
    DataBytes,  // db, fcb, fcc
    DataWords,  // dw, fcw, fdb, dd
    DataSpace,  // ds, rmb, align
    DataNop,    // nop n
    CharMap,    // cmap
    Equ,        // equ, set, label = E
    Org,
    Segment,  // code, data, bss
    Memsize,
    End,
    Opt,  // opt, noopt
    // The directives of the driver.
    Include,
    Macro,
    Exitm,
    If,
    Else,
    Endif,
    Struct,
    Listing,  // nolist, list, page, title
    Reject,   // endm and local outside a definition
};

// Whether a handler is an encoder of machine instructions (nop n is a
// directive).
constexpr bool is_encoder(Handler h) { return h <= Handler::EncodeJump; }

// The addressing form of an opcode, as the M6805 opcode map gives it by
// the opcode's high nibble (and bsr, the one relative opcode among the
// immediate ones).
enum class AddressingForm : uint8_t {
    Inherent,
    Immediate,
    Direct,
    Extended,
    Indexed,    // ,x: no offset
    Indexed8,   // n,x: an 8-bit offset
    Indexed16,  // nn,x: a 16-bit offset
    Relative,
    BitSet,     // bset, bclr: a bit of a direct address
    BitBranch,  // brset, brclr: a bit of a direct address, then a branch
};

// Whether a statement may or must carry a label.
enum LabelRule : uint8_t { LabelRefused = 0, LabelOptional = 1, LabelRequired = 2 };

struct OpcodeEntry {
    const char* name;
    uint8_t syntax_class;  // the parser's start token (0: no operand parse)
    LabelRule label_rule;
    uint8_t cond_control;  // processed inside an inactive conditional block
    uint8_t base_cycles;   // 0 for directives
    Handler handler;
    uint16_t argument;
};

// The argument of the listing directives.
enum ListingControl : uint16_t { ListNolist = 0, ListList = 1, ListPage = 2, ListTitle = 3 };

// A perfect hash of the table's packed names (the statement loop looks up
// every opcode word): the multiplier is the first that gives every name a
// slot of its own.
struct InstructionIndex {
    static constexpr int kSlotBits = 10;
    uint64_t multiplier;
    uint64_t key[1 << kSlotBits];
    const OpcodeEntry* entry[1 << kSlotBits];
};
extern const InstructionIndex kInstructionIndex;

// The instruction table, sorted by name, and the nameless entry of the form
// label = E.
class InstructionTable {
public:
    // The entry of a mnemonic or directive (case-insensitive with -i), or null.
    static const OpcodeEntry* find(const char* name, bool ignore_case);
    // The same for a name whose first 8 characters are packed in `key` (as
    // pack_name packs them). A packed name holds its length: every table
    // name has at most 7 letters, and a longer name fills all 8 bytes, so
    // one comparison of keys decides.
    static const OpcodeEntry* find_packed(uint64_t key, bool ignore_case) {
        if (ignore_case) key = fold_packed_name(key);
        const InstructionIndex& index = kInstructionIndex;
        const unsigned h = unsigned((key * index.multiplier) >> (64 - InstructionIndex::kSlotBits));
        return index.key[h] == key ? index.entry[h] : nullptr;
    }
    static const OpcodeEntry& assignment_entry();
    // The named entries, in order.
    static const OpcodeEntry* entries();
    static int count();
};

struct FarFamily;

class Cpu6805 {
public:
    Cpu6805(AsmOptions& options, AsmState& state, Statement& statement, ExprStack& stack, MemoryImage& image,
            SymbolTable& symbols, Reporter& reporter)
        : opt_(options), st_(state), stmt_(statement), stack_(stack), image_(image), symbols_(symbols),
          report_(reporter) {
        reset_char_map();
    }

    // The start-up before pass 1: the symbol "__6805__" and the CPU
    // identifier.
    void startup();
    // The character map back to the identity (each pass starts so).
    void reset_char_map();

    // The encoders; `argument` is the entry's.
    int encode_inherent(uint16_t argument);
    int encode_rmw(uint16_t argument);
    int encode_general(uint16_t argument);
    int encode_branch(uint16_t argument);
    int encode_bit(uint16_t argument);
    int encode_bit_branch(uint16_t argument);
    int encode_call(uint16_t argument);
    int encode_jump(uint16_t argument);

    // The data directives.
    int dir_db(uint16_t argument);
    int dir_dw(uint16_t argument);
    int dir_ds(uint16_t argument);
    int dir_nop(uint16_t argument);
    int dir_cmap(uint16_t argument);

    // The location and control directives.
    int dir_equ(uint16_t argument);
    int dir_org(uint16_t argument);
    int dir_segment(uint16_t argument);
    int dir_memsize(uint16_t argument);
    int dir_end(uint16_t argument);
    int dir_opt(uint16_t argument);

    // With --cycles=hc05, after `handler` ran: an encoder's statement takes
    // the cycles that the M68HC05 parts need for the opcode it emitted (the
    // encoders count those of the HMOS parts, which hmos_cycles() keeps).
    void apply_cycle_timing(Handler handler) {
        if (retimes(handler)) {
            hmos_cycles_ = stmt_.cycles;
            stmt_.cycles = hc05_cycles(image_.byte(st_.location));
        }
    }
    // Whether apply_cycle_timing retimes the statement `handler` ran.
    bool retimes(Handler handler) const {
        return opt_.cycle_timing == CycleTiming::Hc05 && is_encoder(handler) && stmt_.byte_count > 0;
    }
    // The HMOS count of the statement last retimed, as its encoder set it.
    int hmos_cycles() const { return hmos_cycles_; }
    // The cycles an M68HC05 part takes for an opcode; 0 for one it lacks.
    static int hc05_cycles(uint8_t opcode);
    // The addressing form of an opcode, and its name in words ("direct",
    // "indexed, 8-bit offset").
    static AddressingForm addressing_form(uint8_t opcode);
    static const char* form_name(AddressingForm form);

    // The memory size as a count: memory_size, or 65536 for no limit.
    uint32_t memory_limit() const { return st_.memory_size ? st_.memory_size : 65536u; }
    // The character a string byte becomes in db and fcc.
    uint8_t mapped(uint8_t c) const { return char_map_[c]; }

private:
    // A target address: below the memory limit, and -32767 to 65535.
    bool target_in_range(int32_t v) const;
    bool top_bad_target();
    // Reports the top value, operand `item`, as an address out of range.
    [[gnu::cold, gnu::noinline]] int bad_target(int item);
    // Reports a branch target, operand `item`, `d` bytes away, out of
    // reach (ErrBranchReach), or out of page zero for a call pass 1 gave
    // the direct form (ErrZeroPage).
    [[gnu::cold, gnu::noinline]] int unreachable(int code, int item, int32_t d);
    int encode_far(const FarFamily& f, bool is_short);
    int encode_far_first_pass(const FarFamily& f, bool is_short);
    int emit_relative(const FarFamily& f, int16_t d);
    int emit_direct(const FarFamily& f, uint16_t t);
    int emit_extended(const FarFamily& f, uint16_t t);
    int emit_unreachable(const FarFamily& f, int code, int32_t d);
    int emit_zeros(int32_t count);
    // Reports a location counter at `address` outside the memory size.
    [[gnu::cold, gnu::noinline]] int outside_memory(uint32_t address, Where where);
    int16_t displacement(int32_t target, int length) const;

    AsmOptions& opt_;
    AsmState& st_;
    Statement& stmt_;
    ExprStack& stack_;
    MemoryImage& image_;
    SymbolTable& symbols_;
    Reporter& report_;
    uint8_t char_map_[256] = {};
    int hmos_cycles_ = 0;  // see hmos_cycles()
};

}  // namespace qz05
