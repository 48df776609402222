// The text of the --depfile rule, in the form GNU make reads back: each
// name written so that make takes it for exactly that file, or refused
// where make has no way to write it.
#pragma once

#include <string>
#include <vector>

namespace qz05 {

// The rule `target: sources...`, then an empty rule `name:` for each
// source but the first (the main source), so that make does not stop when
// an include is deleted. True with the rule in `text`; false for a name
// that make cannot read back, with `text` empty and `refusal` the console
// line that names the file and the character (without a line end).
bool depfile_text(const std::string& target, const std::vector<std::string>& sources, std::string& text,
                  std::string& refusal);

}  // namespace qz05
