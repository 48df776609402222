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
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           mtime_ns == other.mtime_ns;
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

bool HostFiles::asked_for(const FileKey& output) const {
    for (const Protected& p : protected_)
        if (p.asked && p.key.same_file(output)) return true;
    return false;
}

bool HostFiles::refuse(const FileKey& file) {
    bool refused = false;
    for (Protected& p : protected_) {
        if (p.key.same_file(file)) {
            p.asked = true;
            refused = true;
        }
    }
    return refused;
}

namespace {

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

// The signals whose default action ends the process and that can be
// caught. Those that come from outside are caught unless the run was
// started with them ignored; those that a fault raises are caught only
// where nothing else (a debugger's or a sanitizer's handler) has taken
// them.
const int kOutsideSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};
const int kFaultSignals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

void remove_temps_and_end(int sig) {
    for (TempSlot& slot : g_temp_slots)
        if (slot.used) ::unlink(slot.path);
    // Ends the way the signal would have ended the process.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install_cleanup_for(int sig, bool only_over_default) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == remove_temps_and_end) return;
    if (only_over_default ? old.sa_handler != SIG_DFL : old.sa_handler == SIG_IGN) return;
    struct sigaction act {};
    act.sa_handler = remove_temps_and_end;
    sigemptyset(&act.sa_mask);
    ::sigaction(sig, &act, nullptr);
}

void install_cleanup() {
    for (int sig : kOutsideSignals) install_cleanup_for(sig, false);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_cleanup_for(sig, false);
    for (int sig : kFaultSignals) install_cleanup_for(sig, true);
}

class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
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

// The temporary file's name beside `target`: hidden, and within the
// system's limit of 255 bytes for a name however long the target's is.
std::string temp_name_for(const std::string& target) {
    constexpr size_t kStem = 200;
    return folder_of(target) + "/." + last_part(target).substr(0, kStem) + ".XXXXXX";
}

// Standard output's identity, when it is no character device.
bool standard_output_stat(struct stat& out) { return ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISCHR(out.st_mode); }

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

DiskFiles::~DiskFiles() {
    discard_pending(nullptr);
    for (auto& [path, copy] : copies_)
        if (copy->fd >= 0) ::close(copy->fd);
}

void DiskFiles::read_more(Copy& copy, size_t n) {
    constexpr size_t kStep = 8192;
    const size_t wanted = copy.data.size() + n;
    while (copy.fd >= 0 && copy.data.size() < wanted) {
        // One byte past the limit tells that the file is longer.
        const size_t old = copy.data.size();
        if (old > kCopyLimit) {
            copy.error = EFBIG;
            copy.data.resize(kCopyLimit);
        } else {
            const size_t step = std::min(std::max(kStep, wanted - old), kCopyLimit + 1 - old);
            copy.data.resize(old + step);
            const ssize_t got = ::read(copy.fd, copy.data.data() + old, step);
            copy.data.resize(old + size_t(got > 0 ? got : 0));
            if (got > 0 || (got < 0 && errno == EINTR)) continue;
            copy.error = got < 0 ? errno : 0;
        }
        ::close(copy.fd);
        copy.fd = -1;
    }
}

int DiskFiles::open_raw(const char* name) {
    const std::string path = host_path(name);
    if (path.size() > kMaxPathLength) return open_failed(ENAMETOOLONG);
    // A name read once already is read from its copy, even if it no longer
    // opens (a pipe whose writer is gone).
    auto known = copies_.find(path);
    Copy* copy = known != copies_.end() ? known->second.get() : nullptr;
    if (!copy) {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return open_failed(errno);
        struct stat info;
        const int why = ::fstat(fd, &info) != 0       ? errno
                        : S_ISDIR(info.st_mode)       ? EISDIR
                        : refuse(key_from_stat(info)) ? kRefusedOutput
                                                      : 0;
        if (why != 0) {
            ::close(fd);
            return open_failed(why);
        }
        if (S_ISREG(info.st_mode)) {
            if (size_t(fd) >= open_files_.size()) open_files_.resize(size_t(fd) + 1);
            open_files_[size_t(fd)] = OpenFile{key_from_stat(info), 0, true};
            return fd;
        }
        auto made = std::make_unique<Copy>();
        made->fd = fd;
        made->key = key_from_stat(info);
        made->key.canonical = canonical_path(path);
        made->key.size = 0;      // the copy is the same file in both passes,
        made->key.mtime_ns = 0;  // however much of it has been read
        copy = copies_.emplace(path, std::move(made)).first->second.get();
    }
    const int handle = next_copy_handle_++;
    copy_readers_[handle] = CopyReader{copy, 0};
    return handle;
}

long DiskFiles::read_raw(int handle, char* buffer, size_t n) {
    if (auto it = copy_readers_.find(handle); it != copy_readers_.end()) {
        CopyReader& r = it->second;
        Copy& copy = *r.copy;
        if (r.pos + n > copy.data.size()) read_more(copy, r.pos + n - copy.data.size());
        const size_t left = copy.data.size() - std::min(r.pos, copy.data.size());
        const size_t count = std::min(n, left);
        if (count == 0 && copy.error != 0) return -long(copy.error);
        std::memcpy(buffer, copy.data.data() + r.pos, count);
        r.pos += count;
        return long(count);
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
            return -long(errno);
        }
        if (got == 0) break;
        total += size_t(got);
        if (open && open->pos + int64_t(total) >= open->key.size) break;
    }
    if (open) open->pos += int64_t(total);
    return long(total);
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

bool DiskFiles::is_standard_output(const char* name) {
    struct stat out, info;
    const std::string path = host_path(name);
    return standard_output_stat(out) && ::stat(path.c_str(), &info) == 0 && info.st_dev == out.st_dev &&
           info.st_ino == out.st_ino;
}

FILE* DiskFiles::open_pending(const char* name, const char* mode) {
    const std::string path = host_path(name);
    if (path.size() > kMaxPathLength) return nullptr;
    Pending p;
    p.name = name;
    FILE* direct = nullptr;
    const std::string target = follow_links(path);
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (is_standard_output(name)) {
        // Written where standard output stands, through a descriptor of its
        // own: opened anew, a regular file would be emptied and written
        // from its start, over what the run printed.
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        direct = fd >= 0 ? ::fdopen(fd, mode) : nullptr;
        if (fd >= 0 && !direct) ::close(fd);
        if (!direct) return nullptr;
    } else if (exists && !S_ISREG(info.st_mode)) {
        // A device or a pipe: written directly. A directory is no output.
        if (S_ISDIR(info.st_mode)) return nullptr;
        direct = std::fopen(path.c_str(), mode);
        if (!direct) return nullptr;
    }
    if (direct) {
        pending_.push_back(p);
        pending_names_.push_back(name);
        return direct;
    }
    std::string temp = temp_name_for(target);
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

void DiskFiles::remove_pending(const char* name) {
    Pending p;
    p.name = name;
    p.target = host_path(name);
    p.remove = true;
    pending_.push_back(p);
    pending_names_.push_back(name);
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
    if (p->remove) {
        // Only a regular file goes; a device or a folder stays.
        struct stat info;
        if (::stat(p->target.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ok = ::unlink(p->target.c_str()) == 0 || errno == ENOENT;
    } else if (!p->temp.empty()) {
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

// A stream that writes into the file table: what was written replaces the
// file's content when it is closed, unless the file was removed meanwhile
// (as unlinking an open file on disk would). The MemoryFiles object must
// outlive its streams.
struct MemoryStream {
    std::map<std::string, std::string>* files = nullptr;
    std::string key;
    std::string data;
};

ssize_t memory_write(void* cookie, const char* buffer, size_t size) {
    auto* s = static_cast<MemoryStream*>(cookie);
    try {
        s->data.append(buffer, size);
    } catch (const std::exception&) {
        errno = ENOSPC;
        return -1;
    }
    return ssize_t(size);
}

int memory_close(void* cookie) {
    auto* s = static_cast<MemoryStream*>(cookie);
    auto it = s->files->find(s->key);
    if (it != s->files->end()) it->second = std::move(s->data);
    delete s;
    return 0;
}

const cookie_io_functions_t kMemoryStreamCalls = {nullptr, memory_write, nullptr, memory_close};

// The name with backslashes as slashes and without leading "./".
std::string memory_name(const char* name) {
    std::string path = host_path(name);
    while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
    return path;
}

// The exact name first, then the name as the host reads it.
std::map<std::string, std::string>::iterator find_file(std::map<std::string, std::string>& files, const char* name) {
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
    if (host_path(name).size() > kMaxPathLength) return open_failed(ENAMETOOLONG);
    if (it == files.end()) return open_failed(ENOENT);
    if (next_handle_ == INT_MAX) return open_failed(EMFILE);
    if (refuse(memory_key(it->first, true, it->second.size()))) return open_failed(kRefusedOutput);
    const int handle = next_handle_++;
    open_[handle] = Open{&it->second, it->first, 0};
    return handle;
}

long MemoryFiles::read_raw(int handle, char* buffer, size_t n) {
    auto it = open_.find(handle);
    if (it == open_.end()) return 0;
    if (failing_read != 0 && ++reads_ >= failing_read) return -long(EIO);
    Open& file = it->second;
    // The content may have been replaced by a write since the last read.
    const std::string& data = *file.data;
    if (file.pos >= data.size()) return 0;
    size_t count = data.size() - file.pos;
    if (count > n) count = n;
    std::memcpy(buffer, data.data() + file.pos, count);
    file.pos += count;
    return long(count);
}

void MemoryFiles::close_raw(int handle) { open_.erase(handle); }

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

bool MemoryFiles::is_standard_output(const char* name) {
    return !standard_output.empty() && name && memory_name(name) == memory_name(standard_output.c_str());
}

FILE* MemoryFiles::open_pending(const char* name, const char* mode) {
    if (!name || !mode || mode[0] != 'w' || host_path(name).size() > kMaxPathLength) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string temp = host_path(name) + kPendingSuffix;
    auto* s = new (std::nothrow) MemoryStream;
    if (!s) {
        errno = ENOMEM;
        return nullptr;
    }
    s->files = &files;
    s->key = temp;
    files[temp].clear();
    FILE* stream = ::fopencookie(s, "w", kMemoryStreamCalls);
    if (!stream) {
        delete s;
        files.erase(temp);
        return nullptr;
    }
    protect(memory_key(temp, true, 0));
    pending_names_.push_back(name);
    return stream;
}

void MemoryFiles::remove_pending(const char* name) {
    removals_.push_back(name);
    pending_names_.push_back(name);
}

bool MemoryFiles::commit_pending(const char* name) {
    auto p = std::find(pending_names_.begin(), pending_names_.end(), name);
    if (p == pending_names_.end()) return false;
    pending_names_.erase(p);
    if (auto r = std::find(removals_.begin(), removals_.end(), name); r != removals_.end()) {
        removals_.erase(r);
        remove(name);
        return true;
    }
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
        if (auto r = std::find(removals_.begin(), removals_.end(), *p); r != removals_.end()) removals_.erase(r);
        else remove((host_path(p->c_str()) + kPendingSuffix).c_str());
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
