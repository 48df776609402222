// Host file access: the only place that knows about the operating system's
// files. The assembler opens, reads, repositions and creates files only
// through a HostFiles object, so a test or a fuzzer can run whole assemblies
// from memory. Names are passed as the user wrote them; on this POSIX host a
// backslash in a name is taken as a directory separator when the file is
// opened or created, while messages keep the name as written.
//
// Three promises rest on this layer:
// - A file that cannot be read twice (a pipe, a terminal, a device) is read
//   once, whole, at its first open, and every later open of the same name
//   reads that copy, so both passes see the same text.
// - The object and the debug file are pending outputs: written to a
//   temporary file beside their target and put in place only by
//   commit_pending, at the end of a run that succeeds. Any other end, a
//   fatal signal included, leaves the previous results untouched.
// - A file marked with protect() (the run's outputs) never opens for
//   reading, so no output is ever read back as an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz05 {

// The longest name the host takes; a longer one does not open.
constexpr size_t kMaxPathLength = 4095;

// What the host knows of a name: whether it exists and is a regular file,
// its identity, size and modification time, and the name with its folder
// resolved (so that two spellings of a file that does not exist yet still
// compare equal).
struct FileKey {
    bool exists = false;
    bool regular = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    std::string canonical;

    // The same file: the same identity when both exist, else the same name.
    bool same_file(const FileKey& other) const;
    // The same identity, size and modification time.
    bool same_stamp(const FileKey& other) const;
};

class HostFiles {
public:
    virtual ~HostFiles() = default;

    // Raw reading, used for source files. Returns a handle >= 0, or -1 when
    // the file does not open (a directory or a protected output never
    // opens).
    virtual int open_raw(const char* name) = 0;
    // Reads up to n bytes; returns the count read (0 at the end or on error).
    virtual size_t read_raw(int handle, char* buffer, size_t n) = 0;
    // Repositions to an absolute offset; false on failure.
    virtual bool seek_raw(int handle, long offset) = 0;
    virtual void close_raw(int handle) = 0;
    // The key of an open raw handle.
    virtual FileKey key_of(int handle) = 0;
    // The key of a name, whether or not it exists.
    virtual FileKey key(const char* name) = 0;

    // Buffered streams: reading data files ("r", "rb"; a protected output
    // never opens) and writing the listing ("w"), which is written in place
    // as the run goes: over the old contents of the file, which is cut at
    // the length written when the stream closes (or a fatal signal comes).
    virtual FILE* open_stream(const char* name, const char* mode) = 0;

    // Opens a pending output for writing ("w" or "wb"); null on failure. A
    // regular target (or one that does not exist yet) is written to a
    // temporary file in its folder (beside the file a symbolic link points
    // to, so the link stays a link); a device is written directly.
    virtual FILE* open_pending(const char* name, const char* mode) = 0;
    // Puts a pending output in place once its stream is closed; false when
    // that fails (the temporary file is then gone).
    virtual bool commit_pending(const char* name) = 0;
    // Removes the temporary file of one pending output, or of all of them
    // when name is null.
    virtual void discard_pending(const char* name) = 0;
    // Puts every pending output in place, in the order they were opened;
    // at the first that fails, drops the rest and returns its name. Empty
    // when all are in place.
    std::string commit_all_pending();

    // Marks a file as one of the run's outputs: it never opens for reading.
    void protect(const FileKey& output) { protected_.push_back(output); }

protected:
    bool is_protected(const FileKey& file) const;
    // The names of the pending outputs, in the order they were opened.
    std::vector<std::string> pending_names_;

private:
    std::vector<FileKey> protected_;
};

// The real file system.
class DiskFiles : public HostFiles {
public:
    DiskFiles() = default;
    ~DiskFiles() override;
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;

    int open_raw(const char* name) override;
    size_t read_raw(int handle, char* buffer, size_t n) override;
    bool seek_raw(int handle, long offset) override;
    void close_raw(int handle) override;
    FileKey key_of(int handle) override;
    FileKey key(const char* name) override;
    FILE* open_stream(const char* name, const char* mode) override;
    FILE* open_pending(const char* name, const char* mode) override;
    bool commit_pending(const char* name) override;
    void discard_pending(const char* name) override;

private:
    // A file that cannot be read twice, as read at its first open.
    struct Copy {
        std::string data;
        FileKey key;
    };
    struct CopyReader {
        const Copy* copy = nullptr;
        size_t pos = 0;
    };
    // A regular file opened by open_raw: what it was when opened, and
    // where the next read starts. A read that reaches that size stops
    // there instead of asking once more for the end.
    struct OpenFile {
        FileKey key;
        int64_t pos = 0;
        bool open = false;
    };
    // The entry of descriptor `fd`, or null when open_raw did not open it
    // as a regular file.
    OpenFile* open_file(int fd) {
        return fd >= 0 && size_t(fd) < open_files_.size() && open_files_[size_t(fd)].open ? &open_files_[size_t(fd)]
                                                                                             : nullptr;
    }
    struct Pending {
        std::string name;    // as the caller gave it
        std::string target;  // the file it replaces ("" when written directly)
        std::string temp;
        int slot = -1;       // its entry in the list a fatal signal cleans up
    };
    // The copy of a name that is no regular file, made at its first open;
    // null for a regular file or one that does not open.
    const Copy* copy_of(const std::string& path, int fd);
    Pending* find_pending(const char* name);
    void drop_pending(Pending& p);

    std::map<std::string, std::unique_ptr<Copy>> copies_;
    std::map<int, CopyReader> copy_readers_;
    std::vector<OpenFile> open_files_;  // by descriptor
    int next_copy_handle_ = 1 << 30;  // above every descriptor the system gives
    std::vector<Pending> pending_;
};

// Files held in memory, for tests and the fuzzer. Files that are read come
// from `files`; a stream opened for writing puts what was written back into
// `files` when it is closed. A pending output is written under its name
// followed by kPendingSuffix until it is committed. Streams must not
// outlive their MemoryFiles.
class MemoryFiles : public HostFiles {
public:
    static constexpr const char* kPendingSuffix = "~pending";
    std::map<std::string, std::string> files;

    int open_raw(const char* name) override;
    size_t read_raw(int handle, char* buffer, size_t n) override;
    bool seek_raw(int handle, long offset) override;
    void close_raw(int handle) override;
    FileKey key_of(int handle) override;
    FileKey key(const char* name) override;
    FILE* open_stream(const char* name, const char* mode) override;
    FILE* open_pending(const char* name, const char* mode) override;
    bool commit_pending(const char* name) override;
    void discard_pending(const char* name) override;
    // Removes a file, as deleting it on disk would: an open handle reads on
    // as at its end.
    void remove(const char* name);

private:
    struct Open {
        const std::string* data = nullptr;
        std::string name;
        size_t pos = 0;
    };
    std::map<int, Open> open_;
    int next_handle_ = 3;
};

// The name with every backslash turned into a slash.
std::string host_path(const char* name);

// Once at program start: descriptors 0, 1 and 2 that are closed are opened
// on /dev/null (so that no file the run opens takes their place), a write
// past the file size limit fails like a full disk instead of ending the
// process, and blocks of memory up to 32 MB that the run frees stay with
// it for reuse.
void prepare_process();

}  // namespace qz05
