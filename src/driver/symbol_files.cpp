// The --symbols and --noice files: the symbols as pass 2 left them, sorted
// by value and then by name, each file a pending output that appears only
// after a run that succeeded (see listing/symbol_files.h for the texts).
#include "listing/symbol_files.h"

#include <strings.h>

#include "driver/assembler.h"

namespace qz05 {

void Assembler::write_text_output(const std::string& name, const std::string& text) {
    FILE* f = files->open_pending(name.c_str(), "w");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) {
        if (f) files->discard_pending(name.c_str());
        report_unwritable(name);
        throw AsmExit{2};
    }
}

void Assembler::write_symbol_files() {
    if (opt.symbols_name.empty() && opt.noice_name.empty()) return;
    std::vector<ListedSymbol> listed;
    for (const Symbol* symbol : symbols_.in_order()) {
        SymbolKind kind;
        if (listed_kind(*symbol, structures_.is_structure(symbol), kind)) listed.push_back({symbol, kind});
    }
    sort_by_value(listed);
    if (!opt.symbols_name.empty()) write_text_output(opt.symbols_name, symbols_file_text(listed));
    if (opt.noice_name.empty()) return;
    // The debugger loads S-records and Intel hex at their addresses; a
    // binary image carries none, and an object that is no file (a pipe,
    // standard output) cannot be loaded again.
    std::string load;
    if (opt.output_format != FormatBinary && strcasecmp(opt.output_name.c_str(), "nul") != 0) {
        const FileKey object = files->key(opt.output_name.c_str());
        if (!object.exists || object.regular) load = opt.output_name;
    }
    write_text_output(opt.noice_name, noice_file_text(listed, load));
}

}  // namespace qz05
