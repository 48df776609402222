// Host file access: the real file system (DiskFiles) and an in-memory one
// (MemoryFiles) for tests and the fuzzer. This is the only file that talks
// to the operating system about files; the source reader, the listing, the
// object and debug writers and the data file readers all come through here.
#include "core/host_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qz05 {

std::string host_path(const char* name) {
    std::string path = name ? name : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool FileKey::same_file(const FileKey& other) const {
    if (exists && other.exists && (device | inode) != 0) return device == other.device && inode == other.inode;
    if (exists != other.exists) return false;
    return canonical == other.canonical;
}

bool FileKey::same_stamp(const FileKey& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && mtime_ns == other.mtime_ns;
}

std::string HostFiles::commit_all_pending() {
    const std::vector<std::string> names = pending_names_;
    for (const std::string& name : names) {
        if (!commit_pending(name.c_str())) {
            discard_pending(nullptr);
            return name;
        }
    }
    return std::string();
}

bool HostFiles::is_protected(const FileKey& file) const {
    for (const FileKey& output : protected_)
        if (output.same_file(file)) return true;
    return false;
}

namespace {

// A mode reads when it starts with 'r' or carries '+'.
bool mode_reads(const char* mode) {
    return mode[0] == 'r' || std::strchr(mode, '+') != nullptr;
}

FileKey key_from_stat(const struct stat& info) {
    FileKey k;
    k.exists = true;
    k.regular = S_ISREG(info.st_mode);
    k.device = uint64_t(info.st_dev);
    k.inode = uint64_t(info.st_ino);
    k.size = int64_t(info.st_size);
    k.mtime_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return k;
}

// The folder part of a path ("." when it has none) and its last part.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string last_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its folder resolved, whether or not the file exists.
std::string canonical_path(const std::string& path) {
    if (char* full = ::realpath(path.c_str(), nullptr)) {
        std::string s = full;
        std::free(full);
        return s;
    }
    if (char* folder = ::realpath(folder_of(path).c_str(), nullptr)) {
        std::string s = folder;
        std::free(folder);
        return s + (s == "/" ? "" : "/") + last_part(path);
    }
    return path;
}

// The file a chain of symbolic links ends at; the path itself when it is
// no link (or the chain cannot be followed).
std::string follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string to(size_t(info.st_size > 0 ? info.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0) return path;
        to.resize(size_t(n));
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    return path;
}

// Names under these folders are devices and other files that are written
// in place, never through a temporary file.
bool is_device_name(const std::string& path) {
    return path.compare(0, 5, "/dev/") == 0 || path.compare(0, 6, "/proc/") == 0;
}

// ---------------------------------------------------------------- signals

// The temporary files a fatal signal must remove. A signal handler can
// reach nothing but static storage, so this one list is shared by the
// process: slots are claimed with the signals blocked and read by the
// handler with async-signal-safe calls only.
constexpr int kTempSlots = 8;
struct TempSlot {
    volatile sig_atomic_t used;
    char path[PATH_MAX];
};
TempSlot g_temp_slots[kTempSlots];
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The files written in place (see open_rewritten), each as its descriptor
// plus one (0: a free slot). A fatal signal cuts each at the length written
// so far, as its stream's close would have.
volatile sig_atomic_t g_rewritten_slots[kTempSlots];

void cut_at_written_length(int fd) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= 0) (void)::ftruncate(fd, end);
}

void remove_temps_and_end(int sig) {
    for (const volatile sig_atomic_t& slot : g_rewritten_slots)
        if (slot > 0) cut_at_written_length(int(slot) - 1);
    for (TempSlot& slot : g_temp_slots)
        if (slot.used) ::unlink(slot.path);
    // Ends the way the signal would have ended the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Installs the cleanup for each signal that is not ignored (a run started
// with a signal ignored keeps it ignored).
void install_cleanup() {
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN ||
            old.sa_handler == remove_temps_and_end)
            continue;
        struct sigaction act {};
        act.sa_handler = remove_temps_and_end;
        sigemptyset(&act.sa_mask);
        ::sigaction(sig, &act, nullptr);
    }
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigemptyset(&all);
        for (int sig : kCleanupSignals) sigaddset(&all, sig);
        ::sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t old_;
};

// A slot for the temporary file, or -1 when none is free (the file is then
// still removed on every ordinary end of the run).
int claim_temp_slot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    SignalsBlocked blocked;
    for (int i = 0; i < kTempSlots; ++i) {
        if (g_temp_slots[i].used) continue;
        std::memcpy(g_temp_slots[i].path, path.c_str(), path.size() + 1);
        g_temp_slots[i].used = 1;
        install_cleanup();
        return i;
    }
    return -1;
}

void release_temp_slot(int slot) {
    if (slot < 0) return;
    SignalsBlocked blocked;
    g_temp_slots[slot].used = 0;
}

// A slot for a file written in place, or -1 when none is free (a fatal
// signal then leaves its old tail after what was written).
int claim_rewritten_slot(int fd) {
    SignalsBlocked blocked;
    for (int i = 0; i < kTempSlots; ++i) {
        if (g_rewritten_slots[i] != 0) continue;
        g_rewritten_slots[i] = fd + 1;
        install_cleanup();
        return i;
    }
    return -1;
}

void release_rewritten_slot(int slot) {
    if (slot < 0) return;
    SignalsBlocked blocked;
    g_rewritten_slots[slot] = 0;
}

// Puts `temp` in the place of `target`. Renaming over an existing file
// makes some file systems (ext4) write the new file's data out at once, as
// a guard for programs that replace files without syncing; that costs a
// run milliseconds per output. Exchanging the two names and then removing
// the old file keeps the replacement atomic (the name always holds a whole
// file, the old one or the new) and leaves the writing to the system's
// usual write-back. Where the exchange is not available, a rename does it.
bool replace_file(const std::string& temp, const std::string& target) {
#if defined(RENAME_EXCHANGE)
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The temporary name holds the old file now.
        if (::unlink(temp.c_str()) == 0) return true;
        // Something other than a file took the target's place meanwhile
        // (a directory does not unlink): it goes back where it was.
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
        return false;
    }
#endif
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void prepare_process() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    ::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
    constexpr int kHeapBlockLimit = 32 << 20;
    // Tables that grow (the symbol index doubles) free their old arrays:
    // kept in the heap, the memory serves the next ones, where returned to
    // the system it would be faulted in afresh, page by page.
    ::mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    ::mallopt(M_TRIM_THRESHOLD, kHeapBlockLimit);
#endif
}

// ---------------------------------------------------------------- disk

namespace {

// A regular file written from its start through a stream: the stream
// writes over the old contents and, when it closes, cuts the file at the
// length written.
struct RewrittenFile {
    int fd = -1;
    int slot = -1;
};

ssize_t rewritten_write(void* cookie, const char* buffer, size_t size) {
    const int fd = static_cast<RewrittenFile*>(cookie)->fd;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += size_t(n);
    }
    return ssize_t(size);
}

int rewritten_seek(void* cookie, off64_t* offset, int whence) {
    const off_t at = ::lseek(static_cast<RewrittenFile*>(cookie)->fd, off_t(*offset), whence);
    if (at < 0) return -1;
    *offset = off64_t(at);
    return 0;
}

int rewritten_close(void* cookie) {
    auto* f = static_cast<RewrittenFile*>(cookie);
    int result = 0;
    // A file that cannot be cut still passes when nothing is left to cut.
    const off_t end = ::lseek(f->fd, 0, SEEK_CUR);
    struct stat info;
    if (end < 0 || (::ftruncate(f->fd, end) != 0 && (::fstat(f->fd, &info) != 0 || info.st_size != end)))
        result = -1;
    release_rewritten_slot(f->slot);
    if (::close(f->fd) != 0) result = -1;
    delete f;
    return result;
}

const cookie_io_functions_t kRewrittenCalls = {nullptr, rewritten_write, rewritten_seek, rewritten_close};

// Opens a file for writing from its start ("w" or "wb"). A regular file is
// not emptied when it opens but written over, and cut to the length written
// when its stream closes: emptying a file makes some file systems (ext4)
// write out what replaces it as soon as it is closed, which costs a run
// milliseconds for a large listing. The end is the same file with the same
// contents. A device opens as it always did.
FILE* open_rewritten(const std::string& path, const char* mode) {
    if (is_device_name(path)) return std::fopen(path.c_str(), mode);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        // A pipe or a device under a name of its own: nothing to cut.
        FILE* stream = ::fdopen(fd, mode);
        if (!stream) ::close(fd);
        return stream;
    }
    auto* f = new (std::nothrow) RewrittenFile;
    FILE* stream = f ? ::fopencookie(f, "w", kRewrittenCalls) : nullptr;
    if (!stream) {
        delete f;
        ::close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    f->fd = fd;
    f->slot = claim_rewritten_slot(fd);
    return stream;
}

}  // namespace

DiskFiles::~DiskFiles() { discard_pending(nullptr); }

const DiskFiles::Copy* DiskFiles::copy_of(const std::string& path, int fd) {
    auto it = copies_.find(path);
    if (it != copies_.end()) return it->second.get();
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    auto copy = std::make_unique<Copy>();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        copy->data.append(buffer, size_t(got));
    }
    copy->key = key_from_stat(info);
    copy->key.canonical = canonical_path(path);
    copy->key.size = int64_t(copy->data.size());
    copy->key.mtime_ns = 0;  // the copy never changes
    return copies_.emplace(path, std::move(copy)).first->second.get();
}

int DiskFiles::open_raw(const char* name) {
    const std::string path = host_path(name);
    if (path.size() > kMaxPathLength) return -1;
    // A name read once already is read from its copy, even if it no longer
    // opens (a pipe whose writer is gone).
    auto known = copies_.find(path);
    const Copy* copy = known != copies_.end() ? known->second.get() : nullptr;
    if (!copy) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return -1;
        struct stat info;
        if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || is_protected(key_from_stat(info))) {
            ::close(fd);
            return -1;
        }
        if (S_ISREG(info.st_mode)) {
            if (size_t(fd) >= open_files_.size()) open_files_.resize(size_t(fd) + 1);
            open_files_[size_t(fd)] = OpenFile{key_from_stat(info), 0, true};
            return fd;
        }
        copy = copy_of(path, fd);
        ::close(fd);
        if (!copy) return -1;
    }
    const int handle = next_copy_handle_++;
    copy_readers_[handle] = CopyReader{copy, 0};
    return handle;
}

size_t DiskFiles::read_raw(int handle, char* buffer, size_t n) {
    if (auto it = copy_readers_.find(handle); it != copy_readers_.end()) {
        CopyReader& r = it->second;
        const size_t left = r.copy->data.size() - std::min(r.pos, r.copy->data.size());
        const size_t count = std::min(n, left);
        std::memcpy(buffer, r.copy->data.data() + r.pos, count);
        r.pos += count;
        return count;
    }
    // A short count is taken for the end of the file, so keep reading until
    // it is (a read may deliver less than asked); a regular file ends at
    // the size it had when opened.
    OpenFile* const open = open_file(handle);
    size_t total = 0;
    while (total < n) {
        const ssize_t got = ::read(handle, buffer + total, n - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (got == 0) break;
        total += size_t(got);
        if (open && open->pos + int64_t(total) >= open->key.size) break;
    }
    if (open) open->pos += int64_t(total);
    return total;
}

bool DiskFiles::seek_raw(int handle, long offset) {
    if (offset < 0) return false;
    if (auto it = copy_readers_.find(handle); it != copy_readers_.end()) {
        it->second.pos = size_t(offset);
        return true;
    }
    OpenFile* const open = open_file(handle);
    if (::lseek(handle, off_t(offset), SEEK_SET) == off_t(-1)) {
        // Where the file stands is not known now: reads go on to its end.
        if (open) open->pos = INT64_MIN;
        return false;
    }
    if (open) open->pos = int64_t(offset);
    return true;
}

void DiskFiles::close_raw(int handle) {
    if (copy_readers_.erase(handle) != 0) return;
    if (OpenFile* open = open_file(handle)) open->open = false;
    if (handle >= 0) ::close(handle);
}

FileKey DiskFiles::key_of(int handle) {
    if (auto it = copy_readers_.find(handle); it != copy_readers_.end()) return it->second.copy->key;
    // A file open_raw opened is described as it was then.
    if (const OpenFile* open = open_file(handle)) return open->key;
    struct stat info;
    if (::fstat(handle, &info) != 0) return FileKey{};
    return key_from_stat(info);
}

FileKey DiskFiles::key(const char* name) {
    const std::string path = host_path(name);
    FileKey k;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) k = key_from_stat(info);
    k.canonical = canonical_path(path);
    return k;
}

FILE* DiskFiles::open_stream(const char* name, const char* mode) {
    if (!mode) return nullptr;
    const std::string path = host_path(name);
    if (path.size() > kMaxPathLength) return nullptr;
    if (mode_reads(mode)) {
        // A file that cannot be read twice is read from its copy.
        const int handle = open_raw(name);
        if (handle < 0) return nullptr;
        auto it = copy_readers_.find(handle);
        if (it == copy_readers_.end()) {
            // The stream owns the descriptor now.
            if (OpenFile* open = open_file(handle)) open->open = false;
            FILE* stream = ::fdopen(handle, mode);
            if (!stream) ::close(handle);
            return stream;
        }
        const std::string& data = it->second.copy->data;
        copy_readers_.erase(it);
        // fmemopen wants room for at least one byte.
        return data.empty() ? std::fopen("/dev/null", mode)
                            : ::fmemopen(const_cast<char*>(data.data()), data.size(), mode);
    }
    if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0) return open_rewritten(path, mode);
    return std::fopen(path.c_str(), mode);
}

FILE* DiskFiles::open_pending(const char* name, const char* mode) {
    const std::string path = host_path(name);
    if (path.size() > kMaxPathLength) return nullptr;
    Pending p;
    p.name = name;
    const std::string target = follow_links(path);
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (is_device_name(path) || (exists && !S_ISREG(info.st_mode))) {
        // A device, or standard output under a name of its own.
        if (exists && S_ISDIR(info.st_mode)) return nullptr;
        FILE* stream = std::fopen(path.c_str(), mode);
        if (stream) {
            pending_.push_back(p);
            pending_names_.push_back(name);
        }
        return stream;
    }
    std::string temp = folder_of(target) + "/." + last_part(target) + ".XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    temp = buffer.data();
    ::fchmod(fd, creation_mode());
    FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        ::close(fd);
        ::unlink(temp.c_str());
        return nullptr;
    }
    p.target = target;
    p.temp = temp;
    p.slot = claim_temp_slot(temp);
    struct stat temp_info;
    if (::fstat(fd, &temp_info) == 0) protect(key_from_stat(temp_info));
    pending_.push_back(p);
    pending_names_.push_back(name);
    return stream;
}

DiskFiles::Pending* DiskFiles::find_pending(const char* name) {
    for (Pending& p : pending_)
        if (p.name == name) return &p;
    return nullptr;
}

void DiskFiles::drop_pending(Pending& p) {
    if (!p.temp.empty()) ::unlink(p.temp.c_str());
    release_temp_slot(p.slot);
    for (auto it = pending_names_.begin(); it != pending_names_.end(); ++it) {
        if (*it == p.name) {
            pending_names_.erase(it);
            break;
        }
    }
    pending_.erase(pending_.begin() + (&p - pending_.data()));
}

bool DiskFiles::commit_pending(const char* name) {
    Pending* p = find_pending(name);
    if (!p) return false;
    bool ok = true;
    if (!p->temp.empty()) {
        ok = replace_file(p->temp, p->target);
        if (ok) p->temp.clear();
    }
    drop_pending(*p);
    return ok;
}

void DiskFiles::discard_pending(const char* name) {
    if (name) {
        if (Pending* p = find_pending(name)) drop_pending(*p);
        return;
    }
    while (!pending_.empty()) drop_pending(pending_.back());
}

// ---------------------------------------------------------------- memory

namespace {

// One stream over a private copy of a file. A stream that may write puts
// its content back into the file table when it is closed, unless the file
// was removed meanwhile (as unlinking an open file on disk would). The
// MemoryFiles object must outlive its streams.
struct MemoryStream {
    std::map<std::string, std::string>* files = nullptr;
    std::string key;
    std::string data;
    size_t pos = 0;
    bool writable = false;
    bool append = false;
};

ssize_t memory_read(void* cookie, char* buffer, size_t size) {
    auto* s = static_cast<MemoryStream*>(cookie);
    if (s->pos >= s->data.size()) return 0;
    size_t n = s->data.size() - s->pos;
    if (n > size) n = size;
    std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return ssize_t(n);
}

ssize_t memory_write(void* cookie, const char* buffer, size_t size) {
    auto* s = static_cast<MemoryStream*>(cookie);
    if (!s->writable) return -1;
    try {
        if (s->append) s->pos = s->data.size();
        if (s->pos > s->data.size()) s->data.resize(s->pos, '\0');
        const size_t overlap = std::min(size, s->data.size() - s->pos);
        s->data.replace(s->pos, overlap, buffer, size);
    } catch (const std::exception&) {
        errno = ENOSPC;
        return -1;
    }
    s->pos += size;
    return ssize_t(size);
}

int memory_seek(void* cookie, off64_t* offset, int whence) {
    auto* s = static_cast<MemoryStream*>(cookie);
    long long base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = (long long)s->pos; break;
    case SEEK_END: base = (long long)s->data.size(); break;
    default: errno = EINVAL; return -1;
    }
    const long long target = base + (long long)*offset;
    if (target < 0 || (unsigned long long)target > SIZE_MAX / 2) {
        errno = EINVAL;
        return -1;
    }
    s->pos = size_t(target);
    *offset = off64_t(target);
    return 0;
}

int memory_close(void* cookie) {
    auto* s = static_cast<MemoryStream*>(cookie);
    if (s->writable) {
        auto it = s->files->find(s->key);
        if (it != s->files->end()) it->second = std::move(s->data);
    }
    delete s;
    return 0;
}

const cookie_io_functions_t kMemoryStreamCalls = {
    memory_read, memory_write, memory_seek, memory_close};

// The name with backslashes as slashes and without leading "./".
std::string memory_name(const char* name) {
    std::string path = host_path(name);
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    return path;
}

// The exact name first, then the name as the host reads it.
std::map<std::string, std::string>::iterator
find_file(std::map<std::string, std::string>& files, const char* name) {
    if (!name) return files.end();
    auto it = files.find(name);
    if (it == files.end()) it = files.find(memory_name(name));
    return it;
}

// A memory file's key: its name is its identity.
FileKey memory_key(const std::string& name, bool exists, size_t size) {
    FileKey k;
    k.exists = exists;
    k.regular = true;
    k.size = int64_t(size);
    k.canonical = memory_name(name.c_str());
    return k;
}

}  // namespace

int MemoryFiles::open_raw(const char* name) {
    auto it = find_file(files, name);
    if (it == files.end() || next_handle_ == INT_MAX || host_path(name).size() > kMaxPathLength)
        return -1;
    if (is_protected(memory_key(it->first, true, it->second.size()))) return -1;
    const int handle = next_handle_++;
    open_[handle] = Open{&it->second, it->first, 0};
    return handle;
}

size_t MemoryFiles::read_raw(int handle, char* buffer, size_t n) {
    auto it = open_.find(handle);
    if (it == open_.end()) return 0;
    Open& file = it->second;
    // The content may have been replaced by a write since the last read.
    const std::string& data = *file.data;
    if (file.pos >= data.size()) return 0;
    size_t count = data.size() - file.pos;
    if (count > n) count = n;
    std::memcpy(buffer, data.data() + file.pos, count);
    file.pos += count;
    return count;
}

bool MemoryFiles::seek_raw(int handle, long offset) {
    auto it = open_.find(handle);
    if (it == open_.end() || offset < 0) return false;
    it->second.pos = size_t(offset);
    return true;
}

void MemoryFiles::close_raw(int handle) {
    open_.erase(handle);
}

FileKey MemoryFiles::key_of(int handle) {
    auto it = open_.find(handle);
    if (it == open_.end()) return FileKey{};
    return memory_key(it->second.name, true, it->second.data->size());
}

FileKey MemoryFiles::key(const char* name) {
    auto it = find_file(files, name);
    if (it == files.end()) return memory_key(name ? name : "", false, 0);
    return memory_key(it->first, true, it->second.size());
}

FILE* MemoryFiles::open_stream(const char* name, const char* mode) {
    if (!name || !mode || !std::strchr("rwa", mode[0]) || host_path(name).size() > kMaxPathLength) {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    auto it = find_file(files, name);
    if (it != files.end() && mode_reads(mode) && is_protected(memory_key(it->first, true, 0))) {
        errno = EACCES;
        return nullptr;
    }

    auto* s = new (std::nothrow) MemoryStream;
    if (!s) {
        errno = ENOMEM;
        return nullptr;
    }
    s->files = &files;
    try {
        switch (mode[0]) {
        case 'r':
            if (it == files.end()) {
                delete s;
                errno = ENOENT;
                return nullptr;
            }
            s->data = it->second;
            s->writable = plus;
            break;
        case 'w':
            if (std::strchr(mode, 'x') && it != files.end()) {
                delete s;
                errno = EEXIST;
                return nullptr;
            }
            if (it == files.end()) it = files.emplace(host_path(name), std::string()).first;
            it->second.clear();  // "w" truncates at once, as on disk
            s->writable = true;
            break;
        default:  // 'a'
            if (it == files.end()) it = files.emplace(host_path(name), std::string()).first;
            s->data = it->second;
            s->writable = true;
            s->append = true;
            break;
        }
        s->key = it->first;
    } catch (const std::exception&) {
        delete s;
        errno = ENOMEM;
        return nullptr;
    }
    char stdio_mode[4] = {mode[0], plus ? '+' : '\0', '\0', '\0'};
    FILE* stream = ::fopencookie(s, stdio_mode, kMemoryStreamCalls);
    if (!stream) delete s;
    return stream;
}

FILE* MemoryFiles::open_pending(const char* name, const char* mode) {
    const std::string temp = host_path(name) + kPendingSuffix;
    FILE* stream = open_stream(temp.c_str(), mode);
    if (!stream) return nullptr;
    protect(memory_key(temp, true, 0));
    pending_names_.push_back(name);
    return stream;
}

bool MemoryFiles::commit_pending(const char* name) {
    auto p = std::find(pending_names_.begin(), pending_names_.end(), name);
    if (p == pending_names_.end()) return false;
    pending_names_.erase(p);
    auto temp = files.find(host_path(name) + kPendingSuffix);
    if (temp == files.end()) return false;
    std::string data = std::move(temp->second);
    remove(temp->first.c_str());
    files[host_path(name)] = std::move(data);
    return true;
}

void MemoryFiles::discard_pending(const char* name) {
    for (auto p = pending_names_.begin(); p != pending_names_.end();) {
        if (name && *p != name) {
            ++p;
            continue;
        }
        remove((host_path(p->c_str()) + kPendingSuffix).c_str());
        p = pending_names_.erase(p);
    }
}

void MemoryFiles::remove(const char* name) {
    auto it = find_file(files, name);
    if (it == files.end()) return;
    // A source still open on the removed file reads on as at its end.
    static const std::string kGone;
    for (auto& [handle, file] : open_)
        if (file.data == &it->second) file.data = &kGone;
    files.erase(it);
}

}  // namespace qz05
