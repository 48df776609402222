// The --depfile rule: the object (or the listing) depends on the main
// source and on every source and data include the run read, then an empty
// rule for each include.
#include <cstdio>
#include <string>
#include <strings.h>

#include "driver/assembler.h"

namespace qz05 {

namespace {

// A name as make reads it in a rule: "$" as "$$", "#" as "\#", a blank as
// "\ " with the backslashes before it doubled. False for a name that no
// rule can hold (a line end in it).
bool make_escape(const std::string& name, std::string& out) {
    size_t backslashes = 0;
    for (char c : name) {
        if (c == '\n' || c == '\r') return false;
        if (c == ' ' || c == '\t') {
            out.append(backslashes + 1, '\\');
        } else if (c == '$') {
            out += '$';
        } else if (c == '#') {
            out += '\\';
        }
        out += c;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return true;
}

}  // namespace

void Assembler::write_depfile() {
    if (opt.depfile_name.empty()) return;
    // The rule's target: the object, or the listing when there is none.
    std::string target = opt.output_name;
    if (strcasecmp(target.c_str(), "nul") == 0) {
        if (listing_.is_stdout()) return;  // nothing to name
        target = opt.listing_name;
    }
    std::string rule, phony;
    bool ok = make_escape(host_path(target.c_str()), rule);
    rule += ':';
    for (size_t i = 0; i < files_read_.size() && ok; ++i) {
        std::string name;
        ok = make_escape(files_read_[i], name);
        rule += ' ' + name;
        if (i > 0) phony += "\n" + name + ":\n";
    }
    rule += '\n' + phony;
    FILE* f = ok ? files->open_pending(opt.depfile_name.c_str(), "w") : nullptr;
    bool written = f && std::fwrite(rule.data(), 1, rule.size(), f) == rule.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
        if (f) files->discard_pending(opt.depfile_name.c_str());
        report_unwritable(opt.depfile_name);
        throw AsmExit{2};
    }
}

}  // namespace qz05

