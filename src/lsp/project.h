// Which files are main programs, and with which options: the settings of
// the client (initializationOptions, or the "qz05" section that
// workspace/configuration answers with) or, without them, the project
// file qz05.json at the workspace root. Both have one form:
//
//   {
//     "programs": [
//       {"main": "src/keypad.a05", "options": ["-D", "-Iinc"]},
//       {"main": "tools/selftest.a05", "options": ["-DSELFTEST=2", "-n"]}
//     ],
//     "options": ["-Icommon", "--cycles=hc05"]
//   }
//
// "main" is taken in the workspace root (or is absolute), and a program
// is assembled as `qz05 OPTIONS MAIN` run there would assemble it. The
// top "options" come first for every program, the programs named and the
// files that none of them includes alike. Only options that change what
// is assembled or shown are taken: -D, -I, -n, -i and --cycles=hmos or
// hc05 (the last one says which count of cycles a hover names first);
// others are refused with a message, as the server writes no file.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/program.h"

namespace qz05::lsp {

struct ProjectConfig {
    bool present = false;  // some configuration was given
    std::vector<ProgramOptions> programs;
    std::vector<std::string> options;   // for every program
    std::vector<std::string> problems;  // what was refused, in words
};

// The name of the project file, at the workspace root.
constexpr const char* kProjectFile = "qz05.json";

// The configuration in `j` (either form: with "programs", "options" or
// neither); `root` is the absolute workspace root.
ProjectConfig parse_config(const nlohmann::json& j, const std::string& root);
// The options of a program that is not named: the common ones.
ProgramOptions default_program(const ProjectConfig& config, const std::string& main);

}  // namespace qz05::lsp
