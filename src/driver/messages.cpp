// The messages of the ErrorCodes, fixed and with their specifics (see
// messages.h).
#include "driver/messages.h"

#include <cstdio>

#include "core/error_code.h"

namespace qz05 {

namespace {

// Builds the text of a one-line error message from an error code, the detail its module gave and
// what the statement's line says. compose_message first rejects codes that have no text, then lets
// the detail's shape (a range or a branch's reach) decide, and otherwise switches on the code. The
// helpers start mostly from the fixed text below and append the specifics, leaving out those the
// detail lacks. That text is found by using the code as an index, so the order of the entries must
// match the numbering of the ErrorCodes.
const char* const kMessages[] = {
    "",
    "Syntax error",
    "Invalid format",
    "Expecting label or opcode",
    "Illegal character",
    "Stack overflow",
    "No label allowed",
    "Invalid mnemonic",
    "Label must be present",
    "Include file nesting limit reached",
    "No memory",
    "File not found",
    "Division by zero",
    "Operator not allowed",
    "Value not within allowed range",
    "Undefined label",
    "Label unreachable by short branch",
    "Redefinition of label",
    "Phase error between passes",
    "Invalid origin statement",
    "Else or endif without if",
    "Opcode may not be used as label",
    "Only data statements can be used in the bss segment",
    "If without endif",
    "Overwriting previously used memory location",
    "Location counter outside memory space",
    "Error in macro definition",
    "Endm, exitm or local used outside macro",
    "Invalid line in S-records or intel-hex include file",
    "Label must be reachable via zero page",
};

// The empty entry 0 is not counted: 30 entries give 29, the highest valid code and also its index.
constexpr int kErrorCount = int(sizeof kMessages / sizeof kMessages[0]) - 1;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string decimal(int64_t v) { return std::to_string(v); }

// An address as "$hhhh" (more digits past 16 bits).
std::string address(int64_t v) {
    // Room for "$", the 16 hex digits a 64-bit value can need and the terminator, 18 in all.
    char buf[24];
    std::snprintf(buf, sizeof buf, "$%04llX", static_cast<unsigned long long>(v));
    return buf;
}

// `text` with each '@' made the quoted mnemonic.
std::string with_mnemonic(const char* text, const std::string& mnemonic) {
    std::string s;
    for (const char* p = text; *p; ++p) {
        if (*p == '@') s += quoted(mnemonic);
        else s += *p;
    }
    return s;
}

std::string range_message(const ErrorDetail& d, const MessageContext& c) {
    std::string s = "Value " + decimal(d.value) + " not within allowed range (" + with_mnemonic(d.what, c.mnemonic);
    // Equal limits mean that one value alone is accepted, so no range is printed.
    if (d.low == d.high) s += " must be " + decimal(d.low);
    else s += " takes " + decimal(d.low) + " to " + decimal(d.high);
    // In a range detail the name field holds a further clause, not a symbol, and it may contain
    // '@' too.
    if (!d.name.empty()) s += "; " + with_mnemonic(d.name.c_str(), c.mnemonic);
    return s + ")";
}

// The target of a branch and how far it is: "'loop' is 218 bytes back".
std::string distance(const ErrorDetail& d, const MessageContext& c) {
    // The sign gives the direction only: -1 becomes "1 byte back", 0 becomes "0 bytes ahead".
    const int64_t n = d.value < 0 ? -d.value : d.value;
    return quoted(c.subject) + " is " + decimal(n) + (n == 1 ? " byte " : " bytes ") + (d.value < 0 ? "back" : "ahead");
}

std::string reach_message(int code, const ErrorDetail& d, const MessageContext& c) {
    if (code == ErrZeroPage) {
        // The call after the direct form of pass 1: two bytes on.
        const int64_t target = (int64_t(c.location) + 2 + d.value) & 0xFFFF;
        // The sum was made in 64 bits and then masked, so a target past the top wraps: location
        // $FFF0 with a value of 32 gives $10012, shown as $0012.
        return std::string(kMessages[code]) + " (" + quoted(c.subject) + " is at " + address(target) +
               "; pass 1 gave this call the direct form)";
    }
    return std::string(kMessages[code]) + " (" + distance(d, c) + "; a branch reaches -128 to +127)";
}

// The reason a module gave, in parentheses after the message.
std::string why(const ErrorDetail& d) {
    // Any other shape yields an empty string, so callers can append the result without testing.
    // With the Reason shape, the text pointer must not be null.
    return d.shape == Shape::Reason && *d.what ? std::string(" (") + d.what + ")" : std::string();
}

// A phase error: a name's value (or address) in both passes, a file that
// changed between them, or the reason.
std::string phase_message(const ErrorDetail& d, const MessageContext& c, const std::string& name) {
    const std::string base = kMessages[ErrPhase];
    if (!d.has_value)
        return d.shape == Shape::Name ? base + ": " + quoted(name) + " changed after pass 1" : base + why(d);
    // Without the value of pass 1 there is nothing to compare, so the name stands alone.
    if (!c.has_old_value) return base + ": " + quoted(name);
    // Here the text selects the format and is not printed; making it a string compares the
    // characters, not the pointers.
    const bool is_address = std::string(d.what) == "address";
    const std::string now = is_address ? "at " + address(d.value & 0xFFFF) : decimal(d.value);
    const std::string was = is_address ? "at " + address(c.old_value & 0xFFFF) : decimal(c.old_value);
    return base + ": " + quoted(name) + " is " + now + " in pass 2 but was " + was + " in pass 1";
}

// The messages that name the token or word at the error.
std::string token_message(int code, const std::string& name) {
    const std::string base = kMessages[code];
    switch (code) {
    case ErrSyntax: return name.empty() ? base + " at the end of the operand" : base + " at " + quoted(name);
    case ErrInvalidFormat:
        // The token still carries its opening quote, so it is printed without a second pair around
        // it.
        if (!name.empty() && (name[0] == '"' || name[0] == '\''))
            return base + " (the string " + name + " has no closing quote)";
        return base + " (" + quoted(name) + " is no token)";
    case ErrExpectingLabel: return base + ", found " + quoted(name);
    case ErrOpcodeAsLabel: return "Opcode " + quoted(name) + " may not be used as label";
    case ErrLabelRequired: return base + " for " + quoted(name);
    case ErrBssStatement: return base + " (" + quoted(name) + " is an instruction)";
    default: return base;
    }
}

// The messages about a place in memory.
std::string memory_message(int code, const ErrorDetail& d) {
    const std::string base = kMessages[code];
    if (!d.has_value) return base + why(d);
    switch (code) {
    case ErrOrigin: return base + " (" + address(d.value) + ": " + d.what + ")";
    case ErrOverwrite: return base + " " + address(d.value);
    default:
        // 65536 is reported as $10000, past $FFFF; a lower address is measured against the memory
        // size, which the detail carries as its upper limit.
        if (d.value > 0xFFFF) return base + " (" + address(d.value) + " is past $FFFF)";
        return base + " (" + address(d.value) + " is at or past the memsize of " + decimal(d.high) + " bytes)";
    }
}

}  // namespace

const char* error_text(int code) {
    // Code 0 is refused although the table has an entry for it, since that entry is empty.
    if (code < 1 || code > kErrorCount) return "Internal error";
    return kMessages[code];
}

std::string compose_message(int code, const ErrorDetail& d, const MessageContext& c) {
    if (code < 1 || code > kErrorCount) return error_text(code);
    if (d.shape == Shape::Range) return range_message(d, c);
    if (d.shape == Shape::Reach) return reach_message(code, d, c);
    const std::string base = kMessages[code];
    // The name the module gave takes precedence; the text at the error is the fallback.
    const std::string name = d.name.empty() ? c.subject : d.name;
    switch (code) {
    case ErrInvalidMnemonic:
    case ErrRedefinition: return base + (name.empty() ? "" : " " + quoted(name)) + why(d);
    // No fallback here: the text at the error may be a whole operand, which would be wrongly
    // quoted as the label.
    case ErrUndefinedLabel: return base + (d.name.empty() ? "" : " " + quoted(d.name)) + why(d);
    case ErrFileNotFound:
        // A file that is there but did not open: the system's reason.
        // ("'out.lst' is an output of this run", "Permission denied: 'x'")
        if (d.shape == Shape::Reason) {
            const std::string why = d.what;
            // Searching backwards from position 0 can match only at the start. A reason beginning
            // with "is " reads on from the file name; any other goes before it.
            return why.rfind("is ", 0) == 0 ? quoted(name) + " " + why : why + ": " + quoted(name);
        }
        return base + ": " + quoted(name);
    case ErrNoLabelAllowed: return base + " on " + quoted(c.mnemonic);
    case ErrPhase: return phase_message(d, c, name);
    case ErrRange:
        // A value that came without limits: the reason, if there is one, takes the place of the
        // range.
        if (d.has_value) return "Value " + decimal(d.value) + " not within allowed range" + why(d);
        return base + why(d);
    case ErrOrigin:
    case ErrOverwrite:
    case ErrOutsideMemory: return memory_message(code, d);
    case ErrHexLine: return base + " (line " + decimal(d.value) + " of " + quoted(d.name) + ")";
    case ErrSyntax:
    case ErrInvalidFormat:
    case ErrExpectingLabel:
    case ErrOpcodeAsLabel:
    case ErrLabelRequired:
    case ErrBssStatement: return token_message(code, name);
    default: return base + why(d);
    }
}

}  // namespace qz05
