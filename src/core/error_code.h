// The numbered errors a source can contain, and the one exception type
// that ends a run early. Errors in the source are reported where they are
// found (core/reporter.h), never thrown; AsmExit carries the exit code of
// every early end (help, command-line errors, files that do not open, "No
// memory", an error that ends the run), caught once by the run.
#pragma once

namespace qz05 {

enum ErrorCode : int {
    ErrSyntax = 1,
    ErrInvalidFormat = 2,
    ErrExpectingLabel = 3,
    ErrIllegalCharacter = 4,
    ErrStackOverflow = 5,
    ErrNoLabelAllowed = 6,
    ErrInvalidMnemonic = 7,
    ErrLabelRequired = 8,
    ErrNestingLimit = 9,
    ErrNoMemory = 10,
    ErrFileNotFound = 11,
    ErrDivisionByZero = 12,
    ErrOperatorNotAllowed = 13,
    ErrRange = 14,
    ErrUndefinedLabel = 15,
    ErrBranchReach = 16,
    ErrRedefinition = 17,
    ErrPhase = 18,
    ErrOrigin = 19,
    ErrElseWithoutIf = 20,
    ErrOpcodeAsLabel = 21,
    ErrBssStatement = 22,
    ErrIfWithoutEndif = 23,
    ErrOverwrite = 24,
    ErrOutsideMemory = 25,
    ErrMacroDefinition = 26,
    ErrOutsideMacro = 27,
    ErrHexLine = 28,
    ErrZeroPage = 29,
};

// Thrown for every early end of the run; carries the exit code.
struct AsmExit {
    int code;
};

}  // namespace qz05
