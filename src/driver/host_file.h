// Host file access: the only place that knows about the operating system's
// files. The assembler opens, reads, repositions and creates files only
// through a HostFiles object, so a test or a fuzzer can run whole assemblies
// from memory. Names are passed as the user wrote them; on this POSIX host a
// backslash in a name is taken as a directory separator when the file is
// opened or created, while messages keep the name as written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

namespace qz05 {

class HostFiles {
public:
    virtual ~HostFiles() = default;

    // Raw reading, used for source files. Returns a handle >= 0, or -1 when
    // the file does not open (a directory never opens).
    virtual int open_raw(const char* name) = 0;
    // Reads up to n bytes; returns the count read (0 at the end or on error).
    virtual size_t read_raw(int handle, char* buffer, size_t n) = 0;
    // Repositions to an absolute offset; false on failure.
    virtual bool seek_raw(int handle, long offset) = 0;
    virtual void close_raw(int handle) = 0;

    // Buffered streams for the listing, object, debug and data files.
    // mode is a stdio mode ("r", "rb", "w", "wb"). Returns null on failure;
    // opening a directory for reading fails.
    virtual FILE* open_stream(const char* name, const char* mode) = 0;
    // Removes a partly written output; never removes anything but a regular
    // file.
    virtual void remove_output(const char* name) = 0;
};

// The real file system.
class DiskFiles : public HostFiles {
public:
    int open_raw(const char* name) override;
    size_t read_raw(int handle, char* buffer, size_t n) override;
    bool seek_raw(int handle, long offset) override;
    void close_raw(int handle) override;
    FILE* open_stream(const char* name, const char* mode) override;
    void remove_output(const char* name) override;
};

// Files held in memory, for tests and the fuzzer. Files that are read come
// from `files`; a stream opened for writing puts what was written back into
// `files` when it is closed. Streams must not outlive their MemoryFiles.
class MemoryFiles : public HostFiles {
public:
    std::map<std::string, std::string> files;

    int open_raw(const char* name) override;
    size_t read_raw(int handle, char* buffer, size_t n) override;
    bool seek_raw(int handle, long offset) override;
    void close_raw(int handle) override;
    FILE* open_stream(const char* name, const char* mode) override;
    void remove_output(const char* name) override;

private:
    struct Open {
        const std::string* data = nullptr;
        size_t pos = 0;
    };
    std::map<int, Open> open_;
    int next_handle_ = 3;
};

// The name with every backslash turned into a slash.
std::string host_path(const char* name);

}  // namespace qz05
