// The messages of the one-line form: the text of an ErrorCode without its
// full stop, followed by the specifics a module gave (the value and the
// range of what takes it, the branch target and its distance, the name, the
// reason), as in "Invalid mnemonic 'brcl'" or "Value 500 not within allowed
// range (an immediate byte takes -128 to 255)". The driver's diagnostics
// call it with what the line says at the error.
#pragma once

#include <cstdint>
#include <string>

#include "core/reporter.h"

namespace qz05 {

// What the statement's line says at the error.
struct MessageContext {
    std::string subject;         // the text at the error (the word, the token, the operand)
    std::string mnemonic;        // the statement's mnemonic or directive
    uint16_t location = 0;       // the location counter of the statement
    bool has_old_value = false;  // a phase error: the value of pass 1
    int64_t old_value = 0;
};

// The message of `code` with the specifics of `detail`.
std::string compose_message(int code, const ErrorDetail& detail, const MessageContext& context);

// The text of an ErrorCode, as the two-line form shows it (without its
// full stop); "Internal error" for a code that has none.
const char* error_text(int code);

}  // namespace qz05
