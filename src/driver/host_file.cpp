// Host file access: the real file system (DiskFiles) and an in-memory one
// (MemoryFiles) for tests and the fuzzer. This is the only file that talks
// to the operating system about files; the source reader, the listing, the
// object and debug writers and the data file readers all come through here.
#include "driver/host_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <new>

#include <fcntl.h>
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

namespace {

// A mode reads when it starts with 'r' or carries '+'.
bool mode_reads(const char* mode) {
    return mode[0] == 'r' || std::strchr(mode, '+') != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- disk

int DiskFiles::open_raw(const char* name) {
    const std::string path = host_path(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

size_t DiskFiles::read_raw(int handle, char* buffer, size_t n) {
    // A pipe or terminal may deliver less than asked; the reader takes a
    // short count as the end of the file, so keep reading until it is.
    size_t total = 0;
    while (total < n) {
        const ssize_t got = ::read(handle, buffer + total, n - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (got == 0) break;
        total += size_t(got);
    }
    return total;
}

bool DiskFiles::seek_raw(int handle, long offset) {
    if (offset < 0) return false;
    return ::lseek(handle, off_t(offset), SEEK_SET) != off_t(-1);
}

void DiskFiles::close_raw(int handle) {
    if (handle >= 0) ::close(handle);
}

FILE* DiskFiles::open_stream(const char* name, const char* mode) {
    if (!mode) return nullptr;
    const std::string path = host_path(name);
    FILE* stream = std::fopen(path.c_str(), mode);
    if (!stream) return nullptr;
    if (mode_reads(mode)) {
        // fopen opens a directory for reading; every read then fails.
        struct stat info;
        if (::fstat(::fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
            std::fclose(stream);
            errno = EISDIR;
            return nullptr;
        }
    }
    return stream;
}

void DiskFiles::remove_output(const char* name) {
    // Never a device, a link or a directory: an output named /dev/stdout or
    // /dev/full must survive a failed write.
    const std::string path = host_path(name);
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::unlink(path.c_str());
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

// The exact name first, then the name with backslashes as slashes.
std::map<std::string, std::string>::iterator
find_file(std::map<std::string, std::string>& files, const char* name) {
    if (!name) return files.end();
    auto it = files.find(name);
    if (it == files.end()) it = files.find(host_path(name));
    return it;
}

}  // namespace

int MemoryFiles::open_raw(const char* name) {
    auto it = find_file(files, name);
    if (it == files.end() || next_handle_ == INT_MAX) return -1;
    const int handle = next_handle_++;
    open_[handle] = Open{&it->second, 0};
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

FILE* MemoryFiles::open_stream(const char* name, const char* mode) {
    if (!name || !mode || !std::strchr("rwa", mode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    auto it = find_file(files, name);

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

void MemoryFiles::remove_output(const char* name) {
    auto it = find_file(files, name);
    if (it == files.end()) return;
    // A source still open on the removed file reads on as at its end.
    static const std::string kGone;
    for (auto& [handle, file] : open_)
        if (file.data == &it->second) file.data = &kGone;
    files.erase(it);
}

}  // namespace qz05
