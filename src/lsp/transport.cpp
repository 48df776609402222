// The framing of the protocol's messages (see transport.h).
#include "lsp/transport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace qz05::lsp {

namespace {

// The longest header block read before it is taken as garbage.
constexpr size_t kMaxHeader = 8192;

bool starts_with_ci(const std::string& s, size_t at, const char* prefix) {
    // Folds only A to Z, so the locale plays no part; the prefix's closing zero ends the loop.
    for (size_t i = 0; prefix[i]; ++i) {
        if (at + i >= s.size()) return false;
        char c = s[at + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        char p = prefix[i];
        if (p >= 'A' && p <= 'Z') p = char(p - 'A' + 'a');
        if (c != p) return false;
    }
    return true;
}

// The Content-Length of a header block, or -1 when it has none that reads.
long long content_length(const std::string& headers) {
    // Here -1 means no such header yet and -2 one that does not read; both leave as -1. With
    // several such headers the last one decides.
    long long length = -1;
    for (size_t at = 0; at < headers.size();) {
        size_t end = headers.find("\r\n", at);
        if (end == std::string::npos) end = headers.size();
        if (starts_with_ci(headers, at, "content-length:")) {
            const std::string value = headers.substr(at + 15, end - at - 15);
            char* stop = nullptr;
            const long long n = std::strtoll(value.c_str(), &stop, 10);
            while (stop && (*stop == ' ' || *stop == '\t')) ++stop;
            // " 12 " reads as 12 and "12x" is refused by what follows the digits. A blank value
            // would pass as 0, so a digit is asked for as well.
            length = (stop && *stop == 0 && n >= 0 && value.find_first_of("0123456789") != std::string::npos) ? n : -2;
        }
        at = end + 2;
    }
    return length == -2 ? -1 : length;
}

}  // namespace

bool Transport::fill(bool wait) {
    if (ended_) return false;
    if (!wait) {
        // A zero timeout only asks whether input is there. Finding none returns false with
        // `ended_` unset, which is how next() tells Nothing from End.
        pollfd p{in_, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, 0);
        while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
    }
    char chunk[65536];
    ssize_t n;
    do n = ::read(in_, chunk, sizeof chunk);
    while (n < 0 && errno == EINTR);
    // End of input and a read error are treated alike, and `ended_` is never reset, so later calls
    // do not read again.
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    size_t got = size_t(n);
    size_t from = 0;
    // The rest of a refused body is dropped before it reaches the buffer. Even if the whole chunk
    // goes this way the result is true, so next() keeps reading.
    if (skip_ > 0) {
        from = got < skip_ ? got : skip_;
        skip_ -= from;
    }
    buffer_.append(chunk + from, got - from);
    return true;
}

Transport::Read Transport::take(std::string& body) {
    const size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
        // The end may still be on its way, so up to kMaxHeader bytes are kept and searched again
        // after the next fill().
        if (buffer_.size() <= kMaxHeader) return Read::Nothing;
        buffer_.clear();
        body = "a header block without its end";
        return Read::Malformed;
    }
    const long long length = content_length(buffer_.substr(0, end));
    if (length < 0) {
        // Without a length nobody can tell where a body would end, so just the header block is
        // removed.
        buffer_.erase(0, end + 4);
        body = "a header block without a Content-Length";
        return Read::Malformed;
    }
    if (size_t(length) > kMaxMessage) {
        const size_t here = buffer_.size() - (end + 4);
        // `here` counts the body bytes already buffered; fill() drops the others. With 1000 of
        // 100000000 bytes here, `skip_` becomes 99999000 and the buffer is emptied. If the whole
        // body is here, what follows it stays.
        skip_ = size_t(length) > here ? size_t(length) - here : 0;
        buffer_.erase(0, size_t(length) > here ? buffer_.size() : end + 4 + size_t(length));
        body = "a message of " + std::to_string(length) + " bytes, more than the server takes";
        return Read::Malformed;
    }
    // The header stays in the buffer and is parsed again once more bytes have come.
    if (buffer_.size() - (end + 4) < size_t(length)) return Read::Nothing;
    body.assign(buffer_, end + 4, size_t(length));
    buffer_.erase(0, end + 4 + size_t(length));
    return Read::Message;
}

Transport::Read Transport::next(std::string& body, bool wait) {
    for (;;) {
        // The buffer is tried before the descriptor, so whole messages already read are still
        // handed out after the input has ended; an incomplete one then gives End.
        const Read r = take(body);
        if (r != Read::Nothing) return r;
        if (!fill(wait)) {
            if (ended_) return Read::End;
            return Read::Nothing;
        }
    }
}

bool Transport::send(const std::string& body) {
    const std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    size_t done = 0;
    while (done < message.size()) {
        // A write may take only part of the message, so `done` moves on by what was taken and the
        // loop sends the rest.
        const ssize_t n = ::write(out_, message.data() + done, message.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace qz05::lsp
