// The configuration of the programs (see project.h).
#include "lsp/project.h"

#include "lsp/overlay_files.h"

namespace qz05::lsp {

namespace {

// Takes one option into `out`, or says why not.
void take_option(const nlohmann::json& o, std::vector<std::string>& out, ProjectConfig& config) {
    if (!o.is_string()) {
        config.problems.push_back("an option is not a string: " +
                                  o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    const std::string s = o.get<std::string>();
    // The rfind(..., 0) == 0 tests match a prefix at the start of the string, so "-DSELFTEST=2"
    // and a bare "-D" both pass. "-n" and "-i" must match whole, and "-nx" is refused.
    if (s == "--cycles=hc05" || s == "--cycles=hmos" || s.rfind("-D", 0) == 0 || s.rfind("-I", 0) == 0 || s == "-n" ||
        s == "-i") {
        out.push_back(s);
    } else {
        config.problems.push_back("option '" + s + "' is not taken (only -D, -I, -n, -i and --cycles= are)");
    }
}

void take_options(const nlohmann::json& list, std::vector<std::string>& out, ProjectConfig& config) {
    if (list.is_null()) return;
    if (!list.is_array()) {
        config.problems.push_back("\"options\" is not a list");
        return;
    }
    for (const nlohmann::json& o : list) take_option(o, out, config);
}

// Whether the last --cycles= of a program's options is hc05.
bool hc05_first(const std::vector<std::string>& options) {
    // Each --cycles= option overwrites the result of the one before it, so hc05 followed by hmos
    // gives false. With no such option the result is false.
    bool hc05 = false;
    for (const std::string& o : options)
        if (o.rfind("--cycles=", 0) == 0) hc05 = o == "--cycles=hc05";
    return hc05;
}

}  // namespace

ProjectConfig parse_config(const nlohmann::json& j, const std::string& root) {
    ProjectConfig config;
    if (!j.is_object()) return config;
    const auto programs = j.find("programs");
    const auto options = j.find("options");
    if (programs == j.end() && options == j.end()) return config;
    // Set before the values are checked: a configuration whose "options" is no list still counts
    // as present, with its problem recorded.
    config.present = true;
    // The common options must be complete before the loop below, which copies them into each
    // program.
    if (options != j.end()) take_options(*options, config.options, config);
    if (programs == j.end()) return config;
    if (!programs->is_array()) {
        config.problems.push_back("\"programs\" is not a list");
        return config;
    }
    for (const nlohmann::json& p : *programs) {
        // For an entry that is no object, end() only gives `main` a value; the test below checks
        // is_object() first and never dereferences it.
        const auto main = p.is_object() ? p.find("main") : p.end();
        if (!p.is_object() || main == p.end() || !main->is_string() || main->get<std::string>().empty()) {
            config.problems.push_back("a program without \"main\"");
            continue;
        }
        ProgramOptions program;
        program.main = absolute_path(root, main->get<std::string>());
        program.folder = root;
        // The program's own options are appended after the common ones, and hc05_first is worked
        // out from the joined list. A common --cycles=hc05 is thus overridden by the program's own
        // --cycles=hmos.
        program.options = config.options;
        if (const auto own = p.find("options"); own != p.end()) take_options(*own, program.options, config);
        program.hc05_first = hc05_first(program.options);
        config.programs.push_back(std::move(program));
    }
    return config;
}

ProgramOptions default_program(const ProjectConfig& config, const std::string& main) {
    ProgramOptions p;
    p.main = main;
    // Relative names are taken in the main source's own folder here; update_programs() puts the
    // workspace root in its place when a configuration is in force and a root is known.
    p.folder = folder_of(main);
    p.options = config.options;
    p.hc05_first = hc05_first(config.options);
    return p;
}

}  // namespace qz05::lsp
