// The files a language server's assembly reads: the open documents (their
// unsaved text) before the disk, and nothing ever written. Names are
// taken as the assembler's command line would take them in the program's
// folder: a relative name (an include, a -I folder) is resolved against
// that folder instead of the server's own working folder. A file on disk
// is read whole when it is first opened, and only when it is a regular
// file of at most kCopyLimit bytes (a pipe, a device or a folder never
// opens, so no include can block the server or read its input); both
// passes read that same copy. Every output the run asks for is a stream
// that drops what is written, and nothing is put in place or removed.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/host_file.h"

namespace qz05::lsp {

// A text shared between the server's documents and the assemblies that
// read them.
using SharedText = std::shared_ptr<const std::string>;

class OverlayFiles : public HostFiles {
public:
    // `folder`: where relative names are; `documents`: the open
    // documents by absolute path, which must outlive this object.
    OverlayFiles(std::string folder, const std::map<std::string, SharedText>& documents);
    ~OverlayFiles() override = default;
    OverlayFiles(const OverlayFiles&) = delete;
    OverlayFiles& operator=(const OverlayFiles&) = delete;

    // The absolute name of `name` as the run would open it (backslashes
    // as separators, "." and ".." taken out).
    std::string resolve(const std::string& name) const;
    // The text of a file the run read (or a document), by absolute name;
    // null when it is neither.
    SharedText text_of(const std::string& path) const;

    int open_raw(const char* name) override;
    long read_raw(int handle, char* buffer, size_t n) override;
    void close_raw(int handle) override;
    FileKey key_of(int handle) override;
    FileKey key(const char* name) override;
    bool is_standard_output(const char*) override { return false; }
    FILE* open_pending(const char* name, const char* mode) override;
    void remove_pending(const char*) override {}
    bool commit_pending(const char*) override { return true; }
    void discard_pending(const char*) override {}

private:
    struct Entry {
        SharedText text;
        FileKey key;
    };
    struct Open {
        const Entry* entry = nullptr;
        size_t pos = 0;
    };
    // The entry of an absolute name: a document, a copy read before, or
    // the file read from the disk now; null (with the reason in `error`)
    // when it does not open.
    const Entry* find(const std::string& path, int& error);

    std::string folder_;
    const std::map<std::string, SharedText>& documents_;
    std::map<std::string, Entry> entries_;
    std::map<int, Open> open_;
    int next_handle_ = 3;
};

// The absolute name of `name` taken in `folder` (which is absolute),
// with "." and ".." taken out as written.
std::string absolute_path(const std::string& folder, const std::string& name);
// The folder of an absolute name.
std::string folder_of(const std::string& path);

}  // namespace qz05::lsp
