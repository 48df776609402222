// The open documents over the disk, read only (see overlay_files.h).
#include "lsp/overlay_files.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace qz05::lsp {

namespace {

// Reports the full size as written, so the stream above it never sees a short write or an error.
ssize_t drop_write(void*, const char*, size_t size) { return ssize_t(size); }
// The slots are read, write, seek and close. With no read function a read meets end of file, with
// no seek function seeking fails, and closing needs no work.
const cookie_io_functions_t kDropCalls = {nullptr, drop_write, nullptr, nullptr};

// Reads a regular file whole; false (with the reason) for anything else.
bool read_regular_file(const std::string& path, std::string& out, FileKey& key, int& error) {
    // Not even opened unless it is a regular file: a FIFO would block.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return error = errno, false;
    if (!S_ISREG(st.st_mode)) return error = S_ISDIR(st.st_mode) ? EISDIR : EPERM, false;
    // An early exit on the reported size, before anything is opened. The loop below checks again,
    // as the file can grow in between.
    if (size_t(st.st_size) > kCopyLimit) return error = EFBIG, false;
    // The path may have become a FIFO since the stat; O_NONBLOCK keeps the open from waiting for a
    // writer, and the fstat below then turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = errno, false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return error = EPERM, false;
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal arrived before any byte was read, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, size_t(n));
        if (out.size() > kCopyLimit) {
            ::close(fd);
            return error = EFBIG, false;
        }
    }
    ::close(fd);
    key.exists = key.regular = true;
    key.device = uint64_t(st.st_dev);
    key.inode = uint64_t(st.st_ino);
    // The bytes really read, not st_size, so that the key agrees with the copy kept in memory.
    key.size = int64_t(out.size());
    key.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

// Works on the text alone and follows no symbolic link. With folder "/src/app", "../inc/./a.inc"
// becomes "/src/app/../inc/./a.inc", whose parts end as src, inc, a.inc: "/src/inc/a.inc".
std::string absolute_path(const std::string& folder, const std::string& name) {
    std::string path = host_path(name.c_str());
    if (path.empty() || path[0] != '/') path = folder + "/" + path;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            // A ".." at the root has nothing to take away and is dropped, so "/../a" is "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// "/src/a.asm" gives "/src"; "/a.asm", or a name without a slash, gives "/".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

OverlayFiles::OverlayFiles(std::string folder, const std::map<std::string, SharedText>& documents)
    : folder_(std::move(folder)), documents_(documents) {}

std::string OverlayFiles::resolve(const std::string& name) const { return absolute_path(folder_, name); }

// Copies the run has read come first, so that places are worked out in the text it saw.
SharedText OverlayFiles::text_of(const std::string& path) const {
    if (const auto e = entries_.find(path); e != entries_.end()) return e->second.text;
    if (const auto d = documents_.find(path); d != documents_.end()) return d->second;
    return nullptr;
}

// The pointer stays good as long as this object: a std::map doesn't move its nodes and no entry is
// erased. Failures are not kept, so a later call tries the disk again.
const OverlayFiles::Entry* OverlayFiles::find(const std::string& path, int& error) {
    if (const auto e = entries_.find(path); e != entries_.end()) return &e->second;
    Entry entry;
    if (const auto d = documents_.find(path); d != documents_.end() && d->second) {
        // A document has no identity on the disk: a key of its own.
        entry.text = d->second;
        entry.key.exists = entry.key.regular = true;
        // Derived from the path, so the same document has the same key however often it is opened.
        entry.key.inode = std::hash<std::string>()(path);
        entry.key.size = int64_t(entry.text->size());
    } else {
        auto text = std::make_shared<std::string>();
        // A path that is too long leaves `error` as the caller set it, which is ENOENT from
        // open_raw.
        if (path.size() > kMaxPathLength || !read_regular_file(path, *text, entry.key, error)) return nullptr;
        entry.text = std::move(text);
    }
    entry.key.canonical = path;
    return &entries_.emplace(path, std::move(entry)).first->second;
}

int OverlayFiles::open_raw(const char* name) {
    const std::string path = resolve(name);
    int error = ENOENT;
    const Entry* entry = find(path, error);
    if (!entry) return open_failed(error);
    if (refuse(entry->key)) return open_failed(kRefusedOutput);
    const int handle = next_handle_++;
    open_[handle] = {entry, 0};
    return handle;
}

// Returns 0 at the end of the text. With 10 bytes, pos 8 and n 4, it copies 2 bytes, and the next
// call copies none.
long OverlayFiles::read_raw(int handle, char* buffer, size_t n) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return -EBADF;
    Open& o = it->second;
    const std::string& text = *o.entry->text;
    const size_t count = o.pos >= text.size() ? 0 : std::min(n, text.size() - o.pos);
    std::memcpy(buffer, text.data() + o.pos, count);
    o.pos += count;
    return long(count);
}

// Only the handle goes; the entry keeps its text for the next pass.
void OverlayFiles::close_raw(int handle) { open_.erase(handle); }

FileKey OverlayFiles::key_of(int handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? FileKey{} : it->second.entry->key;
}

// Asking for a key reads the file into entries_, so a later open uses that same copy. A name with
// nothing behind it gets a key with just its canonical path set.
FileKey OverlayFiles::key(const char* name) {
    const std::string path = resolve(name);
    int error = 0;
    if (const Entry* entry = find(path, error)) return entry->key;
    FileKey k;
    k.canonical = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // There, but no file the run may read (a folder, a device).
        k.exists = true;
        k.device = uint64_t(st.st_dev);
        k.inode = uint64_t(st.st_ino);
    }
    return k;
}

FILE* OverlayFiles::open_pending(const char*, const char* mode) { return fopencookie(nullptr, mode, kDropCalls); }

}  // namespace qz05::lsp
