// The include directive: the search along the include path, and the choice
// between a source include (a new frame of the reader) and a data include
// (the data readers). Also what the driver records when the reader opens a
// file: the debug file's file-name record and the make dependencies.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "driver/assembler.h"

namespace qz05 {

void Assembler::source_opened(const char* name, const char* opened_as) {
    if (st.pass == 0) debug_.add_file_name(name);
    note_file_read(opened_as);
}

int Assembler::include_not_found(const std::string& name, const std::string& refused, int refused_error) {
    // The folders searched, split again from the path (an include that is
    // found builds no list).
    std::vector<std::string> folders;
    const std::string& path = opt.include_path;
    for (size_t pos = 0; pos < path.size();) {
        size_t end = path.find(';', pos);
        if (end == std::string::npos) end = path.size();
        folders.emplace_back(path, pos, end - pos);
        pos = end < path.size() ? end + 1 : end;
    }
    ErrorDetail d = about(Where::Operand, name);
    if (!refused.empty()) {
        // A file that is there but does not open: why, instead.
        d = about(Where::Operand, refused);
        d.shape = Shape::Reason;
        d.what = refused_error == kRefusedOutput ? "is an output of this run" : std::strerror(refused_error);
    }
    std::string searched;
    for (size_t i = 0; i < folders.size(); ++i) {
        if (i > 0) searched += i + 1 == folders.size() ? " and " : ", ";
        searched += folders[i].empty() ? "the current folder" : "'" + folders[i] + "'";
    }
    // Placed where the error is.
    if (folders.size() <= 1) d.notes.push_back({{}, "searched " + searched + " only (-I and INCLUDE add folders)"});
    else d.notes.push_back({{}, "searched " + searched});
    return error(ErrFileNotFound, d);
}

int Assembler::include_directive(uint16_t) {
    ExprEntry operand = expr_.pop();
    const std::string& path = opt.include_path;
    size_t pos = 0;
    std::string candidate;
    int handle = -1;
    // A file found that did not open (for its reason), for the diagnostic.
    std::string refused;
    int refused_error = 0;
    while (pos < path.size()) {
        size_t end = path.find(';', pos);
        if (end == std::string::npos) end = path.size();
        candidate.assign(path, pos, end - pos);
        pos = end < path.size() ? end + 1 : end;
        if (!candidate.empty()) {
            char last = candidate.back();
            if (last != '\\' && last != ':' && last != '/') candidate += '/';
        }
        candidate += operand.text;
        handle = files->open_raw(candidate.c_str());
        if (handle >= 0) break;
        const int why = files->open_error();
        if (refused.empty() && why != ENOENT && why != ENOTDIR) refused = candidate, refused_error = why;
    }
    if (handle < 0) return include_not_found(operand.text, refused, refused_error);

    const size_t dot = candidate.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : candidate.substr(dot);
    if (extension == ".bin" || extension == ".s19" || extension == ".hex") {
        // A data file is read in both passes too: it must not change.
        const bool changed = !reader_.same_as_in_pass1(candidate.c_str(), handle);
        files->close_raw(handle);  // the data readers open it as a stream
        if (changed) fatal(ErrPhase, 3, about(Where::Operand, candidate));
        if (opt.verbose && !opt.quiet) std::fprintf(err, "\rReading from file \"%s\"\n", candidate.c_str());
        note_file_read(candidate.c_str());
        if (extension == ".bin") return data_.read_binary_file(candidate.c_str());
        return data_.read_hex_file(candidate.c_str());
    }
    // A source include reads through the handle the search opened; the
    // notes of its diagnostics point at the directive (only the forms that
    // show notes need its column).
    const int32_t column = notes_wanted() ? word_column(Where::Mnemonic) : 0;
    if (reader_.open_file(candidate.c_str(), nullptr, handle) == 0) entry_columns_[reader_.depth()] = column;
    return 0;
}

}  // namespace qz05
