// The language server: `qz05 --lsp` speaks the Language Server Protocol
// 3.17 over standard input and output. It keeps the open documents and the
// programs they belong to (project.h says which files are main programs),
// assembles each program with the real assembler over the documents
// (program.h) and answers from what that run found (answers.h).
//
// It is single-threaded: it reads every message that is waiting and
// applies each in order, except the requests answered from a program's
// facts, which wait until all is read (or until shutdown or exit comes);
// they are answered from the program as assembled with the latest text
// (a program that changed is assembled first, once). Then it
// assembles each program that still has changes, once, and publishes the
// diagnostics of all its files. A flood of changes and requests while an
// assembly runs waits in the pipe and costs one assembly after it,
// whatever its length. A malformed message gets a JSON-RPC error and
// the server goes on; the run ends at "exit" (or at the end of the
// input) with the exit code the protocol asks for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/answers.h"
#include "lsp/overlay_files.h"
#include "lsp/program.h"
#include "lsp/project.h"
#include "lsp/transport.h"

namespace qz05::lsp {

class Server {
public:
    // Speaks over `in` and `out` (descriptors); `log` (may be null) gets a
    // line for each assembly, with its time.
    Server(int in, int out, FILE* log);
    // Serves until "exit" or the end of the input; the process's exit code.
    int run();

private:
    struct Document {
        std::string uri;
        SharedText text;
        int64_t version = 0;
    };
    struct Program {
        ProgramOptions options;
        bool configured = false;
        bool dirty = true;
        std::shared_ptr<const ProgramFacts> facts;
    };

    // ---- messages
    void handle(const std::string& body);
    void dispatch(const json& message);
    // A request or notification, its errors answered as the protocol says.
    void perform(bool has_id, const json& id, const std::string& method, const json& params);
    // Answers the requests that wait, in the order they came.
    void answer_waiting();
    // $/cancelRequest: a request that still waits is answered with an error.
    void cancel(const json& id);
    void request(const json& id, const std::string& method, const json& params);
    void notification(const std::string& method, const json& params);
    // The answer to the server's own request (workspace/configuration).
    void client_answer(const json& message);
    void reply(const json& id, const json& result);
    void reply_error(const json& id, int code, const std::string& message);
    void notify(const std::string& method, const json& params);
    void send(const json& message);
    void log_message(const std::string& text);

    // ---- the lifecycle
    json initialize(const json& params);
    void initialized();
    void apply_settings(const json& settings);
    void read_project_file();

    // ---- documents
    void did_open(const json& params);
    void did_change(const json& params);
    void did_close(const json& params);
    void did_save(const json& params);
    // Marks every program that reads `path` (or has it as main) changed.
    void touch(const std::string& path);

    // ---- programs
    // The programs from the configuration and the open documents that no
    // other program includes; true when the set changed.
    bool update_programs();
    // Assembles every program that changed, then publishes.
    void assemble_changed();
    void assemble(Program& p);
    void publish();
    // The program that answers for a file (assembled if it changed), or
    // null; `file` is the file's index in its facts.
    const ProgramFacts* program_for(const std::string& path, int& file);
    // The facts, file and byte of a request's textDocument and position.
    bool locate(const json& params, const ProgramFacts*& facts, int& file, int32_t& line, int32_t& at);
    json answer(const std::string& method, const json& params);

    Transport transport_;
    FILE* log_;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exit_ = false;
    Style style_;
    std::string root_;  // the workspace root ("" when none)
    bool configuration_capable_ = false;
    int64_t next_request_ = 1;
    ProjectConfig client_config_;   // initializationOptions or workspace/configuration
    ProjectConfig project_config_;  // qz05.json
    ProjectConfig config_;          // the one in force

    std::map<std::string, Document> documents_;  // by absolute name
    std::map<std::string, SharedText> texts_;    // the same texts, for the overlay
    std::vector<Program> programs_;
    std::map<std::string, std::string> published_;  // URI -> diagnostics last sent
    std::vector<std::string> to_publish_;           // files of programs assembled since
    std::vector<json> waiting_;                     // requests read, to be answered
};

// `qz05 --lsp`: serves over standard input and output.
int run_language_server();

}  // namespace qz05::lsp
