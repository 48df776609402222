// The token codes of the lexer, which are also the terminal numbers of the
// operand grammar (src/operand/operand_grammar.y). gen_tables.py reads this
// enum and checks the grammar's token numbers against it.
#pragma once

namespace qz05 {

enum Token : int {
    TokError = 0,
    TokNumber = 1,
    TokString = 2,
    TokNewline = 3,
    TokNewline2 = 4,
    TokIdentifier = 5,
    // Start tokens (syntax classes).
    TokStruct = 6,
    TokCmap = 7,
    TokExpression = 8,
    TokBytelist = 9,
    TokAddress = 10,
    TokWordlist = 11,
    TokImmOrAddr = 12,
    TokOptExpr = 13,
    TokText = 14,
    TokBlank = 15,
    TokBitset = 16,
    TokBittest = 17,
    // Operators.
    TokNot = 18,
    TokNotEqual = 19,
    TokHash = 20,
    TokDollar = 21,
    TokPercent = 22,
    TokAmp = 23,
    TokAndAnd = 24,
    TokLParen = 25,
    TokRParen = 26,
    TokStar = 27,
    TokPlus = 28,
    TokComma = 29,
    TokMinus = 30,
    TokSlash = 31,
    TokColon = 32,
    TokSemicolon = 33,
    TokLess = 34,
    TokShiftLeft = 35,
    TokLessEqual = 36,
    TokEqual = 37,
    TokGreater = 38,
    TokGreaterEqual = 39,
    TokShiftRight = 40,
    TokCaret = 41,
    // Keywords.
    TokAlign = 42,
    TokDb = 43,
    TokDd = 44,
    TokDs = 45,
    TokDw = 46,
    TokEnd = 47,
    TokHi = 48,
    TokLabel = 49,
    TokLo = 50,
    TokStructKw = 51,
    TokX = 52,
    TokBar = 53,
    TokOrOr = 54,
    TokTilde = 55,
    TokEof = 1000,
    TokIllegal = -1,
    TokBadString = -2,
};

}  // namespace qz05
