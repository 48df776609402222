// Where the parts of a statement stand in its line, as the lexer reads them:
// the label in the first column, the mnemonic, directive or macro name
// after it, the operand field and its items (separated by commas outside
// quotes and parentheses), up to a comment. The diagnostics use it to turn
// what a module said of an error (the mnemonic, operand 2) into columns, and
// to find the names an operand uses. It reads the text only, so it is
// cheap enough for the error paths and needs no state.
#pragma once

#include <string>
#include <vector>

namespace qz05 {

// A range of a line: byte offsets from 0, the end one past the last byte.
struct TextRange {
    int begin = 0;
    int end = 0;
    bool empty() const { return end <= begin; }
};

struct StatementParts {
    TextRange label;     // empty when the line has none
    TextRange mnemonic;  // the word after the label ("=" of label = E)
    TextRange field;     // the operand field, without the blanks after it
    std::vector<TextRange> items;
};

// The parts of `line` (its line end, if any, ends it).
StatementParts split_statement(const std::string& line);

// The names an operand text uses, in their order, with their ranges
// (offsets in the line): words that start with a letter, '_', '.' or '?',
// outside strings, and not the keywords x, hi and lo.
std::vector<TextRange> names_in(const std::string& line, TextRange within);

}  // namespace qz05
