// The direct reader: most operand fields read straight from the line's
// text, for the operand parser, which leaves the rest to its tables. A
// field is read whole first, without any effect; only when it is one the
// reader takes are its values pushed, its forms set and the line ended, all
// as the field's tokens and the tables' reductions would have left them
// (the line end and its repeat taken, the last name and the last name or
// String as the scan leaves them, the names it used first entered). It owns
// the names the field being read uses first. The parser calls it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/records.h"
#include "core/token.h"
#include "operand/expr_stack.h"
#include "operand/lexer.h"
#include "operand/operators.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"

namespace qz05 {

class DirectReader {
public:
    DirectReader(const AsmOptions& options, AsmState& state, const Statement& statement, const SourceReader& reader,
                 ExprStack& stack, SymbolTable& symbols, Lexer& lexer)
        : opt_(options), st_(state), stmt_(statement), reader_(reader), stack_(stack), symbols_(symbols),
          lexer_(lexer) {}

    // The operand field after start token `start`, which the lexer has
    // delivered: true when it was taken, its values pushed and addr_form
    // and operand_size set as its rules would have set them. The fields
    // taken: no operand, "#" and an expression, an expression with an
    // optional size prefix, ",x", such an expression and ",x", the two or
    // three expressions of a bit operation, a text, and lists of as many
    // items as the stack holds, where an expression is numbers (decimal,
    // "$", "%" and "@"), names, Strings that stand for numbers and the
    // location ("*" and "$") under every operator and in parentheses, the
    // whole optionally under hi or lo, and a byte-list item may be a whole
    // String. False, with nothing changed, for any other field (one with
    // an error among them), when the stack is not empty, and when the scan
    // is not in the middle of a line (struct mode, a start token still to
    // come).
    bool read_field(int start) {
        if (!lexer_.inside_line() || stack_.top() != -1) return false;
        if (start == TokBlank || start == TokOptExpr) {
            // No operand (an inherent instruction, say): the field ends
            // after its blanks.
            const char* p = lexer_.rest_of_line();
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == '\n' || *p == ';') {
                lexer_.end_line_read({});
                if (start == TokOptExpr) st_.addr_form = FormNoOperand;
                return true;
            }
        }
        if (start == TokBitset || start == TokBittest || start == TokBytelist || start == TokWordlist)
            return read_list<false>(start);
        return read_term(start) || read_operands<false>(start);
    }

    // A name a field uses first, entered once the field was read.
    struct FirstUse {
        const char* name;
        int length;
    };
    static constexpr int kMaxFirstUses = 8;

private:
    // The forms a field sets, once it is taken: lists, bit operands and
    // text fields set neither, and an address without an expression keeps
    // the size.
    struct Forms {
        std::optional<AddrForm> form;
        std::optional<SizePrefix> size;
    };
    void set_forms(const Forms& f) {
        if (f.size) st_.operand_size = *f.size;
        if (f.form) st_.addr_form = *f.form;
    }

    // read_field for a field with operands: lists and bit operands in
    // read_list, the others in read_operands. Each reads without Strings
    // that stand for numbers (and text fields) first, and again with them
    // when it met one.
    template <bool WithStrings>
    bool read_operands(int start);
    // The commonest fields, read apart from read_operands, whose whole is
    // too large to keep its state in registers: one term without a sign
    // or a size prefix, "#" and one, ",x", and one and ",x". False, with
    // nothing changed, for any other field.
    bool read_term(int start);
    template <bool WithStrings>
    bool read_list(int start);

    const AsmOptions& opt_;
    AsmState& st_;
    const Statement& stmt_;
    const SourceReader& reader_;
    ExprStack& stack_;
    SymbolTable& symbols_;
    Lexer& lexer_;
    FirstUse first_uses_[kMaxFirstUses];
};

}  // namespace qz05
