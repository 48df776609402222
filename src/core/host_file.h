// Host file access: the only place that knows about the operating system's
// files. The assembler opens, reads and creates files only through a
// HostFiles object, so a test or a fuzzer can run whole assemblies from
// memory. Names are passed as the user wrote them; on this POSIX host a
// backslash in a name is taken as a directory separator when the file is
// opened or created, while messages keep the name as written.
//
// Four promises rest on this layer:
// - A file that cannot be read twice (a pipe, a terminal, a device) is read
//   once, as far as the run asks, into a copy of at most kCopyLimit bytes,
//   and every later open of the same name reads that copy, so both passes
//   see the same text.
// - A read that fails is reported as a failure, never as the end of the
//   file.
// - Every output is pending: a regular file (wherever it lives) is written
//   to a temporary file beside its target and put in place only by
//   commit_pending; any other end, a fatal signal included, leaves the
//   previous file whole. Only what is no regular file (a device, a pipe)
//   is written directly.
// - A file marked with protect() (the run's outputs) never opens for
//   reading, so no output is ever read back as an input; the layer
//   remembers that the run asked for it.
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
// open_error() of a file refused because it is an output of the run.
constexpr int kRefusedOutput = -1;
// The most that is read of a file that is no regular file (no source of a
// 64 KB target comes near it); a read past it fails with EFBIG.
constexpr size_t kCopyLimit = size_t(64) << 20;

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

    // Raw reading, used for source and data files. Returns a handle >= 0,
    // or -1 when the file does not open (a directory or a protected output
    // never opens); open_error() then says why.
    virtual int open_raw(const char* name) = 0;
    // Why the last open_raw that failed did: the system's error number, or
    // kRefusedOutput for an output of the run.
    int open_error() const { return open_error_; }
    // Reads up to n bytes: the count read (fewer than n only at the end of
    // the file), or minus the system's error number when the read fails.
    virtual long read_raw(int handle, char* buffer, size_t n) = 0;
    virtual void close_raw(int handle) = 0;
    // The key of an open raw handle.
    virtual FileKey key_of(int handle) = 0;
    // The key of a name, whether or not it exists.
    virtual FileKey key(const char* name) = 0;
    // Whether the name is the file that standard output writes to (a
    // character device, such as a terminal or /dev/null, never counts).
    virtual bool is_standard_output(const char* name) = 0;

    // Opens a pending output for writing ("w" or "wb"); null on failure. A
    // regular target (or one that does not exist yet) is written to a
    // temporary file in its folder (beside the file a symbolic link points
    // to, so the link stays a link); standard output is written through a
    // descriptor of its own, and any other file that is no regular file
    // (a device, a pipe) directly.
    virtual FILE* open_pending(const char* name, const char* mode) = 0;
    // A pending removal: commit_pending removes a regular file of this name
    // (a run that wrote nothing leaves no file of an earlier run).
    virtual void remove_pending(const char* name) = 0;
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
    void protect(const FileKey& output) { protected_.push_back({output, false}); }
    // Whether the run asked to read a protected output (and was refused).
    bool asked_for(const FileKey& output) const;

protected:
    // Whether a file is a protected output; notes that it was asked for.
    bool refuse(const FileKey& file);
    // Fails an open_raw for the reason `error` (as open_error() gives it).
    int open_failed(int error) {
        open_error_ = error;
        return -1;
    }
    // The names of the pending outputs, in the order they were opened.
    std::vector<std::string> pending_names_;

private:
    struct Protected {
        FileKey key;
        bool asked = false;
    };
    std::vector<Protected> protected_;
    int open_error_ = 0;
};

// The real file system.
class DiskFiles : public HostFiles {
public:
    DiskFiles() = default;
    ~DiskFiles() override;
    DiskFiles(const DiskFiles&) = delete;
    DiskFiles& operator=(const DiskFiles&) = delete;

    int open_raw(const char* name) override;
    long read_raw(int handle, char* buffer, size_t n) override;
    void close_raw(int handle) override;
    FileKey key_of(int handle) override;
    FileKey key(const char* name) override;
    bool is_standard_output(const char* name) override;
    FILE* open_pending(const char* name, const char* mode) override;
    void remove_pending(const char* name) override;
    bool commit_pending(const char* name) override;
    void discard_pending(const char* name) override;

private:
    // A file that cannot be read twice, as far as it has been read: more
    // is read from `fd` when a reader asks past the end of `data`, until
    // the file ends, a read fails or kCopyLimit is passed.
    struct Copy {
        std::string data;
        FileKey key;
        int fd = -1;    // open while more may come
        int error = 0;  // the error that ended the reading, or 0
    };
    struct CopyReader {
        Copy* copy = nullptr;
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
        std::string name;     // as the caller gave it
        std::string target;   // the file it replaces ("" when written directly)
        std::string temp;     // "" when written directly or only removed
        bool remove = false;  // commit removes the target
        int slot = -1;        // its entry in the list a fatal signal cleans up
    };
    // Reads more of a copy, at least `n` bytes unless it ends first.
    static void read_more(Copy& copy, size_t n);
    Pending* find_pending(const char* name);
    void drop_pending(Pending& p);

    std::map<std::string, std::unique_ptr<Copy>> copies_;
    std::map<int, CopyReader> copy_readers_;
    std::vector<OpenFile> open_files_;  // by descriptor
    int next_copy_handle_ = 1 << 30;    // above every descriptor the system gives
    std::vector<Pending> pending_;
};

// Files held in memory, for tests and the fuzzer. Files that are read come
// from `files`; a pending output is written under its name followed by
// kPendingSuffix until it is committed, when it takes the name's place.
// Streams must not outlive their MemoryFiles.
class MemoryFiles : public HostFiles {
public:
    static constexpr const char* kPendingSuffix = "~pending";
    std::map<std::string, std::string> files;
    // The name that stands for standard output ("" for none).
    std::string standard_output;
    // The read_raw call (counted from 1) that fails with EIO, and every
    // one after it; 0: none fails.
    uint64_t failing_read = 0;
    // Whether a read has failed so far.
    bool read_failed() const { return failing_read != 0 && reads_ >= failing_read; }

    int open_raw(const char* name) override;
    long read_raw(int handle, char* buffer, size_t n) override;
    void close_raw(int handle) override;
    FileKey key_of(int handle) override;
    FileKey key(const char* name) override;
    bool is_standard_output(const char* name) override;
    FILE* open_pending(const char* name, const char* mode) override;
    void remove_pending(const char* name) override;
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
    std::vector<std::string> removals_;  // pending removals
    int next_handle_ = 3;
    uint64_t reads_ = 0;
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
