// JSON-RPC messages over a pair of descriptors with the protocol's framing:
// headers ("Content-Length: N", perhaps "Content-Type"), a blank line,
// then N bytes of JSON. The reader takes what is there without blocking
// when asked, so that the server can read every message that is waiting
// before it assembles; a header block it cannot read, or a body larger
// than kMaxMessage, is skipped and said to be malformed.
#pragma once

#include <cstddef>
#include <string>

namespace qz05::lsp {

// The largest body taken (a document of 64 MB is larger than any source
// the assembler reads).
constexpr size_t kMaxMessage = size_t(96) << 20;

class Transport {
public:
    Transport(int in, int out) : in_(in), out_(out) {}

    enum class Read { Message, Malformed, Nothing, End };
    // The next message's body into `body`: Message; Malformed (with the
    // reason in `body`) for framing that was skipped; Nothing when no
    // whole message is there and `wait` is false; End when the input has
    // ended.
    Read next(std::string& body, bool wait);
    // Writes one message with its header; false when the output is gone.
    bool send(const std::string& body);

private:
    // Reads what is there into the buffer (waiting for some when `wait`);
    // false when nothing came.
    bool fill(bool wait);
    // A whole message at the buffer's start, if there is one.
    Read take(std::string& body);

    int in_;
    int out_;
    std::string buffer_;
    size_t skip_ = 0;  // bytes of a refused body still to drop
    bool ended_ = false;
};

}  // namespace qz05::lsp
