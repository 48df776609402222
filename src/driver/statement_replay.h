// The statement replay: what pass 1 read of the plain statements of the
// source files (the lines each took, its label, its table entry and its
// operand field as the direct path read it: each item and the symbols of
// its names), kept so that pass 2 can take such a statement without
// reading its lines again. Pass 2 uses a record only where the reader
// stands just where pass 1 stood before that statement's lines, in the
// same file at the same count of lines read, and where nothing may read
// it differently (an active block, every name of the field defined, no
// macro of its name, no listing of its lines); anywhere else it reads the
// text as pass 1 did. The statement loop owns one; it records in pass 1
// and looks up in pass 2.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cpu6805/cpu6805.h"
#include "operand/lexer.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"

namespace qz05 {

struct ReplayStatement {
    LineSpan span;
    const OpcodeEntry* entry;  // null: never taken
    // The label's packed key, or, without a label, the name's (a name
    // that a macro may take is no recorded statement).
    uint64_t name_key;
    uint8_t label_length;  // 0: no label
    uint8_t name_length;   // without a label: the name's
    uint8_t item_count;
    uint8_t term_count;
    int16_t form;  // the direct path's DirectForm
    int16_t size;

    // The field's names and items, kept right after the record.
    const RecordedTerm* terms() const { return reinterpret_cast<const RecordedTerm*>(this + 1); }
    const RecordedItem* items() const { return reinterpret_cast<const RecordedItem*>(terms() + term_count); }
    // Whether every name of the field is defined now.
    bool names_defined() const {
        const RecordedTerm* t = terms();
        for (int i = 0; i < term_count; ++i) {
            const SymbolType type = t[i].symbol->type;
            if (type == SymUnresolved || type == SymMacro) return false;
        }
        return true;
    }
};
static_assert(sizeof(ReplayStatement) % alignof(RecordedTerm) == 0, "the terms follow a record aligned");
static_assert(alignof(RecordedTerm) % alignof(RecordedItem) == 0, "the items follow the terms aligned");

class StatementReplay {
public:
    // Without `enabled` nothing is recorded, and pass 2 reads every line.
    explicit StatementReplay(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }

    // Drops every record (the start of pass 1).
    void clear() {
        blocks_.clear();
        used_ = kBlockBytes;
        full_ = false;
        rewind();
    }
    // Pass 1: a statement's record, to be filled in (its span, entry,
    // label and name), then kept with its field by end_record, or left
    // for the next. Without memory for more records the statements that
    // follow are not kept (pass 2 reads them), and the run goes on.
    ReplayStatement& start_record() {
        if (kBlockBytes - used_ < kMaxRecordBytes && !new_block()) return *new (scratch_) ReplayStatement;
        return *new (blocks_.back().get() + used_) ReplayStatement;
    }
    __attribute__((always_inline)) void end_record(const Lexer::FieldRecord& field) {
        if (full_) return;
        ReplayStatement* const s = reinterpret_cast<ReplayStatement*>(blocks_.back().get() + used_);
        s->item_count = uint8_t(field.item_count);
        s->term_count = uint8_t(field.term_count);
        s->form = int16_t(field.form.form);
        s->size = int16_t(field.form.size);
        RecordedTerm* const terms = reinterpret_cast<RecordedTerm*>(s + 1);
        for (int i = 0; i < field.term_count; ++i) new (terms + i) RecordedTerm(field.terms[i]);
        RecordedItem* const items = reinterpret_cast<RecordedItem*>(terms + field.term_count);
        for (int i = 0; i < field.item_count; ++i) new (items + i) RecordedItem(field.items[i]);
        used_ += record_bytes(field.term_count, field.item_count);
    }
    // After pass 1: the last block's records end.
    void end_records() {
        if (!blocks_.empty()) end_block();
    }
    // After pass 1: the statements without a label whose name is a macro's
    // are never taken, since pass 2 may call the macro there.
    void drop_macro_names(SymbolTable& symbols);
    // Pass 2 starts at the first record.
    void rewind() {
        block_ = 0;
        at_ = blocks_.empty() ? nullptr : blocks_[0].get();
    }
    bool empty() const { return blocks_.empty(); }

    // Pass 2: the record of the statement whose lines start after
    // `lines_read` lines, if there is one that may be taken; earlier
    // records are passed.
    const ReplayStatement* at(uint32_t lines_read) {
        while (at_) {
            const ReplayStatement* s = reinterpret_cast<const ReplayStatement*>(at_);
            if (s->span.lines_read != kEndOfBlock && s->span.lines_read >= lines_read)
                return s->span.lines_read == lines_read && s->entry ? s : nullptr;
            next();
        }
        return nullptr;
    }

private:
    static constexpr size_t kBlockBytes = 65536;
    static constexpr size_t kAlign = alignof(ReplayStatement);
    // The largest record, and the end of the block after it.
    static constexpr size_t kMaxRecordBytes = sizeof(ReplayStatement) * 2 +
                                              sizeof(RecordedTerm) * Lexer::kMaxRecordedTerms +
                                              sizeof(RecordedItem) * Lexer::kMaxRecordedItems + kAlign;
    // A block ends at a record whose lines_read is all ones, with no field.
    static constexpr uint32_t kEndOfBlock = ~uint32_t(0);

    static size_t record_bytes(int term_count, int item_count) {
        const size_t bytes = sizeof(ReplayStatement) + sizeof(RecordedTerm) * size_t(term_count) +
                             sizeof(RecordedItem) * size_t(item_count);
        return (bytes + kAlign - 1) & ~(kAlign - 1);
    }
    // A new block for records; false when there is no memory for it.
    bool new_block() {
        if (full_) return false;
        if (!blocks_.empty()) end_block();
        std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlockBytes]);
        if (block) {
            try {
                blocks_.push_back(std::move(block));
                used_ = 0;
                return true;
            } catch (const std::bad_alloc&) {
            }
        }
        full_ = true;
        return false;
    }
    // Marks the end of the last block after its last record.
    void end_block() {
        ReplayStatement* end = new (blocks_.back().get() + used_) ReplayStatement{};
        end->span.lines_read = kEndOfBlock;
    }
    // Steps past the record at at_.
    void next() {
        const ReplayStatement* s = reinterpret_cast<const ReplayStatement*>(at_);
        if (s->span.lines_read == kEndOfBlock) {
            ++block_;
            at_ = block_ < blocks_.size() ? blocks_[block_].get() : nullptr;
            return;
        }
        at_ += record_bytes(s->term_count, s->item_count);
    }

    const bool enabled_;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    size_t used_ = kBlockBytes;  // bytes of the last block in use
    bool full_ = false;          // no memory for another block
    // Where a record that is not kept is filled in.
    alignas(ReplayStatement) unsigned char scratch_[kMaxRecordBytes];
    size_t block_ = 0;           // pass 2: the block and record at hand
    const unsigned char* at_ = nullptr;
};

}  // namespace qz05
