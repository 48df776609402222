// The language server's messages, documents and programs (see server.h).
#include "lsp/server.h"

#include <cstdio>
#include <set>

namespace qz05::lsp {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700, kInvalidRequest = -32600, kMethodNotFound = -32601, kInvalidParams = -32602,
              kInternalError = -32603, kServerNotInitialized = -32002, kRequestCancelled = -32800;
// client_answer() knows the answers to the server's own request by this prefix.
// Server::initialized() spells the same prefix out when it builds the id, so the two must stay
// equal.
const char kConfigurationRequest[] = "qz05-configuration-";

// The replace handler puts U+FFFD where a string holds invalid UTF-8. With the default handler,
// dump() would throw on such bytes, which assembler source may well contain.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// A member of an object, or null (a missing or mistyped member is no error
// where the protocol makes it optional).
const json& member(const json& object, const char* name) {
    // The null is static because the function returns a reference, which must stay valid after the
    // call.
    static const json kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

// The requests answered from a program's facts, which wait until every
// message that waits has been read.
bool answered_from_facts(const std::string& method) {
    static const std::set<std::string> kAnswered = {
        "textDocument/hover",      "textDocument/definition", "textDocument/references",
        "textDocument/completion", "textDocument/inlayHint",  "textDocument/documentSymbol",
    };
    return kAnswered.count(method) != 0;
}

}  // namespace

Server::Server(int in, int out, FILE* log) : transport_(in, out), log_(log) {}

int Server::run() {
    std::string body;
    // `body` has two uses: the message itself after Message, and the text put into the error reply
    // after Malformed.
    auto take = [&](Transport::Read r) {
        if (r == Transport::Read::Message) handle(body);
        else if (r == Transport::Read::Malformed) reply_error(nullptr, kParseError, "Parse error: " + body);
    };
    while (!exit_) {
        const Transport::Read r = transport_.next(body, true);
        if (r == Transport::Read::End) break;
        take(r);
        // Everything that waits is read before anything is assembled, and
        // the requests among it are answered after it, from one assembly
        // of the latest text.
        while (!exit_) {
            // An End met here leaves only the inner loop, so the requests already read are still
            // answered before the outer loop asks the transport again.
            const Transport::Read more = transport_.next(body, false);
            if (more == Transport::Read::Nothing || more == Transport::Read::End) break;
            take(more);
        }
        // Answers come before the general assembly. A request assembles the changed program it
        // needs through program_for(), which clears its dirty flag, so assemble_changed() does not
        // assemble that program a second time.
        answer_waiting();
        if (!exit_ && initialized_ && !shutdown_) assemble_changed();
    }
    // The exit code is 0 only when a shutdown request came before "exit". An "exit" alone, or the
    // end of the input, gives 1.
    return shutdown_ && exit_ ? 0 : 1;
}

void Server::handle(const std::string& body) {
    json message;
    try {
        message = json::parse(body);
    } catch (const json::exception& e) {
        reply_error(nullptr, kParseError, std::string("Parse error: ") + e.what());
        return;
    }
    dispatch(message);
}

void Server::dispatch(const json& message) {
    if (!message.is_object()) {
        reply_error(nullptr, kInvalidRequest, "Invalid Request: a message is an object");
        return;
    }
    const auto id = message.find("id");
    const bool has_id = id != message.end();
    // A null or fractional id is refused as well, and since such an id cannot be used in the
    // reply, the error carries a null id.
    if (has_id && !id->is_number_integer() && !id->is_string()) {
        reply_error(nullptr, kInvalidRequest, "Invalid Request: an id is a number or a string");
        return;
    }
    const json id_value = has_id ? *id : json();
    const auto method = message.find("method");
    // A message with an id and a result or error but no method is the client's answer to a request
    // of the server, not a request to be served.
    if (method == message.end()) {
        if (has_id && (message.contains("result") || message.contains("error"))) client_answer(message);
        else reply_error(id_value, kInvalidRequest, "Invalid Request: no method");
        return;
    }
    if (!method->is_string()) {
        reply_error(id_value, kInvalidRequest, "Invalid Request: the method is a string");
        return;
    }
    const json& params = member(message, "params");
    if (!params.is_null() && !params.is_object() && !params.is_array()) {
        if (has_id) reply_error(id_value, kInvalidParams, "Invalid params: params are an object or an array");
        return;
    }
    const std::string& name = method->get_ref<const std::string&>();
    // Before initialize and after shutdown these requests are not queued. They go on to request(),
    // which refuses them at once with the error for that state.
    if (has_id && initialized_ && !shutdown_ && answered_from_facts(name)) {
        waiting_.push_back(message);
        return;
    }
    // The requests that wait are answered before the lifecycle moves on;
    // changes and other requests may overtake them.
    if (name == "shutdown" || name == "initialize" || name == "exit") answer_waiting();
    perform(has_id, id_value, name, params);
}

// The json exceptions thrown by at() and get() on missing or mistyped members are turned into
// "Invalid params" here, so the handlers need no checks of their own. That catch must stay first,
// since json::exception derives from std::exception.
void Server::perform(bool has_id, const json& id_value, const std::string& method, const json& params) {
    try {
        if (has_id) request(id_value, method, params);
        else notification(method, params);
    } catch (const json::exception& e) {
        if (has_id) reply_error(id_value, kInvalidParams, std::string("Invalid params: ") + e.what());
        else log_message(std::string("a notification with invalid params: ") + e.what());
    } catch (const std::exception& e) {
        if (has_id) reply_error(id_value, kInternalError, std::string("Internal error: ") + e.what());
    }
}

void Server::request(const json& id, const std::string& method, const json& params) {
    // This is tested before the state checks because it is the one request allowed while
    // initialized_ is false. A second initialize is refused, after shutdown too, as initialized_
    // is never reset.
    if (method == "initialize") {
        if (initialized_) reply_error(id, kInvalidRequest, "initialize was sent before");
        else reply(id, initialize(params));
        return;
    }
    if (!initialized_) {
        reply_error(id, kServerNotInitialized, "the server is not initialized");
        return;
    }
    if (shutdown_) {
        reply_error(id, kInvalidRequest, "the server is shut down");
        return;
    }
    if (method == "shutdown") {
        shutdown_ = true;
        reply(id, nullptr);
        return;
    }
    if (answered_from_facts(method)) {
        reply(id, answer(method, params));
        return;
    }
    reply_error(id, kMethodNotFound, "Method not found: " + method);
}

void Server::notification(const std::string& method, const json& params) {
    // "exit" is obeyed in every state, even before initialize. It only sets the flag, which the
    // loops of run() test after each message.
    if (method == "exit") {
        exit_ = true;
        return;
    }
    // A notification has no reply, so one that comes in the wrong state is dropped without an
    // error.
    if (!initialized_ || shutdown_) return;
    if (method == "$/cancelRequest") cancel(member(params, "id"));
    else if (method == "initialized") initialized();
    else if (method == "textDocument/didOpen") did_open(params);
    else if (method == "textDocument/didChange") did_change(params);
    else if (method == "textDocument/didClose") did_close(params);
    else if (method == "textDocument/didSave") did_save(params);
    else if (method == "workspace/didChangeConfiguration") apply_settings(member(params, "settings"));
}

void Server::answer_waiting() {
    std::vector<json> waiting;
    // The swap empties waiting_ before the first answer, so the list being walked is a local one.
    // The const lookups of "id" and "method" need both keys to exist, which dispatch() has checked
    // before queueing a message.
    waiting.swap(waiting_);
    for (const json& m : waiting) perform(true, m["id"], m["method"].get<std::string>(), member(m, "params"));
}

void Server::cancel(const json& id) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        // Ids are compared as JSON values, so the number 1 does not cancel the request "1". An id
        // that is not waiting, perhaps answered already, has no effect.
        if ((*it)["id"] != id) continue;
        reply_error(id, kRequestCancelled, "Request cancelled");
        waiting_.erase(it);
        return;
    }
}

void Server::client_answer(const json& message) {
    const json& id = message["id"];
    if (!id.is_string() || id.get<std::string>().rfind(kConfigurationRequest, 0) != 0) return;
    const json& result = member(message, "result");
    // initialized() asks for a single item, so the first element holds the settings. An error
    // answer has no result, which member() turns into null, and the configuration stays as it was.
    if (result.is_array() && !result.empty()) apply_settings(result[0]);
}

void Server::send(const json& message) { transport_.send(dump(message)); }

void Server::reply(const json& id, const json& result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

void Server::reply_error(const json& id, int code, const std::string& message) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

void Server::log_message(const std::string& text) {
    if (log_) std::fprintf(log_, "qz05 --lsp: %s\n", text.c_str());
    notify("window/logMessage", {{"type", 3}, {"message", text}});
}

}  // namespace qz05::lsp
