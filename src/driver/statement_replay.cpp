// The statement replay's pass over its records after pass 1.
#include "driver/statement_replay.h"

#include <cstring>

namespace qz05 {

void StatementReplay::drop_macro_names(SymbolTable& symbols) {
    if (!symbols.has_macros()) return;
    for (rewind(); at_; next()) {
        ReplayStatement* s = reinterpret_cast<ReplayStatement*>(const_cast<unsigned char*>(at_));
        if (s->span.lines_read == kEndOfBlock || s->label_length != 0) continue;
        // A macro call is looked for by the name as the lexer copied it:
        // a short one is its packed key, padded for the lookup.
        bool macro = true;
        if (s->name_length < 8) {
            char name[16] = {};
            std::memcpy(name, &s->name_key, sizeof s->name_key);
            const Symbol* sym = symbols.find_short(name, s->name_length, s->name_key);
            macro = sym && sym->body;
        }
        // Such a record stays in its place but is never taken.
        if (macro) s->entry = nullptr;
    }
    rewind();
}

}  // namespace qz05
