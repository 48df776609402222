// The language server's lifecycle, documents and programs: which files
// are main programs, when each is assembled, what is published, and the
// requests answered from a program's facts (see server.h).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "lsp/server.h"
#include "qz05_version.h"

namespace qz05::lsp {

namespace {

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The endings are compared with case, so "a.bin" is no source but "a.BIN" is. update_programs()
// asks this so that an open file with one of these endings does not become a program.
bool is_source(const std::string& path) {
    for (const char* ext : {".bin", ".s19", ".hex"}) {
        const size_t n = std::char_traits<char>::length(ext);
        if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return false;
    }
    return true;
}

bool contains(const json& list, const char* value) {
    if (!list.is_array()) return false;
    for (const json& v : list)
        if (v.is_string() && v.get<std::string>() == value) return true;
    return false;
}

// The null given for a missing member can be passed in as `object` again, so nested calls reach
// deep settings without a check at each level.
const json& member(const json& object, const char* name) {
    static const json kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

// The byte offset in `text` of a protocol Position, clamped to the text.
size_t offset_of(const std::string& text, const json& position, Encoding encoding) {
    // The index is built anew on each call, because an earlier change of the same notification may
    // have moved the lines.
    const TextIndex index(text);
    const int64_t line = position.at("line").get<int64_t>();
    const int64_t character = position.at("character").get<int64_t>();
    if (line < 0) return 0;
    // A line past the last one means the end of the text, so a range that ends there reaches to
    // the end.
    if (line >= index.line_count()) return text.size();
    const auto n = int32_t(line);
    const std::string_view l = index.line(n);
    // The column is bounded before it is narrowed to 32 bits. For a line of 5 bytes the bound is
    // 12, above any real column, as no byte of UTF-8 stands for more than one UTF-16 unit.
    const auto units = int32_t(std::clamp<int64_t>(character, 0, int64_t(l.size()) * 2 + 2));
    return index.offset_of(n, bytes_of_units(l, units, encoding));
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

json Server::initialize(const json& params) {
    const json& capabilities = member(params, "capabilities");
    if (contains(member(member(capabilities, "general"), "positionEncodings"), "utf-8"))
        style_.encoding = Encoding::Utf8;
    const json& hover = member(member(capabilities, "textDocument"), "hover");
    style_.markdown = contains(member(hover, "contentFormat"), "markdown");
    // Comparing with true also covers a missing member: null == true is false, and nothing is
    // thrown.
    configuration_capable_ = member(member(capabilities, "workspace"), "configuration") == true;
    // The root: the first workspace folder, else rootUri, else rootPath.
    const json& folders = member(params, "workspaceFolders");
    if (folders.is_array() && !folders.empty() && member(folders[0], "uri").is_string())
        root_ = path_of(folders[0]["uri"].get<std::string>());
    else if (member(params, "rootUri").is_string()) root_ = path_of(params["rootUri"].get<std::string>());
    else if (member(params, "rootPath").is_string()) root_ = absolute_path("/", params["rootPath"].get<std::string>());
    if (!root_.empty()) root_ = absolute_path("/", root_);
    // From here on the requests answered from facts are queued by dispatch() instead of refused.
    // root_ must be final before the next lines, because parse_config() resolves each "main"
    // against it.
    initialized_ = true;
    apply_settings(member(params, "initializationOptions"));
    // This must follow apply_settings(), since the project file is passed over when the client's
    // own settings gave a configuration.
    read_project_file();
    // Change kind 2 announces incremental changes; did_change() takes both ranges and whole texts.
    const json sync = {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}};
    return {{"capabilities",
             {{"positionEncoding", style_.encoding == Encoding::Utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", sync},
              {"hoverProvider", true},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"documentSymbolProvider", true},
              {"completionProvider", {{"triggerCharacters", json::array()}}},
              {"inlayHintProvider", true}}},
            {"serverInfo", {{"name", "qz05"}, {"version", QZ05_VERSION}}}};
}

void Server::initialized() {
    if (!configuration_capable_) return;
    json items = json::array({{{"section", "qz05"}}});
    if (!root_.empty()) items[0]["scopeUri"] = uri_of(root_);
    // The counter keeps the ids distinct, but client_answer() looks at the prefix alone, so each
    // answer is applied in the order it arrives.
    send({{"jsonrpc", "2.0"},
          {"id", "qz05-configuration-" + std::to_string(next_request_++)},
          {"method", "workspace/configuration"},
          {"params", {{"items", items}}}});
}

void Server::apply_settings(const json& settings) {
    // didChangeConfiguration may hand every setting of the client.
    const json& own = member(settings, "qz05").is_object() ? member(settings, "qz05") : settings;
    ProjectConfig config = parse_config(own, root_.empty() ? std::string("/") : root_);
    for (const std::string& p : config.problems) log_message("settings: " + p);
    // Settings with neither "programs" nor "options" leave the configuration in force untouched,
    // instead of replacing it with an empty one.
    if (!config.present) return;
    client_config_ = std::move(config);
    config_ = client_config_;
    // Programs are marked before update_programs(), which copies the flag along with each program
    // it keeps. Even a program with unchanged options is therefore assembled again.
    for (Program& p : programs_) p.dirty = true;
    update_programs();
}

void Server::read_project_file() {
    // The client's settings take precedence: once they are present, the project file is not read
    // again, not even when it is opened or saved.
    if (root_.empty() || client_config_.present) return;
    const std::string path = root_ + "/" + kProjectFile;
    std::string text;
    // The text of an open project file is preferred to the one on the disk, as with sources.
    if (const auto d = documents_.find(path); d != documents_.end()) {
        text = *d->second.text;
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // With exceptions turned off, bad JSON gives a discarded value. The configuration in force
    // then stays, so a broken project file does not drop the programs.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        log_message(std::string(kProjectFile) + " is no JSON: its programs are not taken");
        return;
    }
    project_config_ = parse_config(j, root_);
    for (const std::string& p : project_config_.problems) log_message(std::string(kProjectFile) + ": " + p);
    config_ = project_config_;
    for (Program& p : programs_) p.dirty = true;
    update_programs();
}

// ---------------------------------------------------------------- documents

void Server::did_open(const json& params) {
    const json& doc = params.at("textDocument");
    const std::string uri = doc.at("uri").get<std::string>();
    const std::string path = path_of(uri);
    if (path.empty()) return;  // no file of this machine
    // The key is the normalized absolute name. did_change(), did_close() and locate() build it the
    // same way and would miss the document otherwise.
    Document& d = documents_[absolute_path("/", path)];
    d.uri = uri;
    d.text = std::make_shared<const std::string>(doc.at("text").get<std::string>());
    d.version = member(doc, "version").is_number_integer() ? doc["version"].get<int64_t>() : 0;
    // Both maps hold the same shared text. Whoever changes one must change the other, or the
    // assembly would read a different text than the one the client edits.
    texts_[absolute_path("/", path)] = d.text;
    touch(absolute_path("/", path));
    // The document is stored first, so that read_project_file() finds its open text.
    if (!root_.empty() && absolute_path("/", path) == root_ + "/" + kProjectFile) read_project_file();
    update_programs();
}

void Server::did_change(const json& params) {
    const json& doc = params.at("textDocument");
    const std::string path = absolute_path("/", path_of(doc.at("uri").get<std::string>()));
    const auto it = documents_.find(path);
    if (it == documents_.end()) return;
    // The edits are made on a copy, because the shared text is const and earlier facts may still
    // hold it. It is stored only after the last change, so a malformed change that throws halfway
    // leaves the document as it was.
    std::string text = *it->second.text;
    // The changes apply in order, each to the text the one before left. In "abc", replacing
    // characters 1 to 2 with "XY" gives "aXYc", and an insertion at character 3 in the next change
    // lands before "c".
    for (const json& change : params.at("contentChanges")) {
        const std::string& piece = change.at("text").get_ref<const std::string&>();
        if (!change.contains("range")) {
            text = piece;
            continue;
        }
        const json& range = change["range"];
        size_t begin = offset_of(text, range.at("start"), style_.encoding);
        size_t end = offset_of(text, range.at("end"), style_.encoding);
        // A reversed range is put in order, as end - begin is unsigned and would wrap to a huge
        // length.
        if (end < begin) std::swap(begin, end);
        text.replace(begin, end - begin, piece);
    }
    it->second.text = std::make_shared<const std::string>(std::move(text));
    if (member(doc, "version").is_number_integer()) it->second.version = doc["version"].get<int64_t>();
    texts_[path] = it->second.text;
    touch(path);
}

void Server::did_close(const json& params) {
    const std::string path = absolute_path("/", path_of(params.at("textDocument").at("uri").get<std::string>()));
    // erase() returns 0 for a document that was not open, and then nothing has changed.
    if (documents_.erase(path) == 0) return;
    texts_.erase(path);
    touch(path);  // the disk's text is read from now on
    // A closed document that was a program only because it was open is dropped here, while a
    // configured program stays.
    update_programs();
}

void Server::did_save(const json& params) {
    const std::string path = absolute_path("/", path_of(params.at("textDocument").at("uri").get<std::string>()));
    // A file that is not open may have changed on the disk too: every
    // program is assembled again.
    for (Program& p : programs_) p.dirty = true;
    if (!root_.empty() && path == root_ + "/" + kProjectFile) read_project_file();
}

void Server::touch(const std::string& path) {
    for (Program& p : programs_)
        if (p.options.main == path || (p.facts && p.facts->file_index(path) >= 0)) p.dirty = true;
}

// ---------------------------------------------------------------- programs

bool Server::update_programs() {
    std::vector<std::string> before;
    // The main names are copied first, because take_existing() clears them in programs_ to mark a
    // program as taken.
    for (const Program& p : programs_) before.push_back(p.options.main);
    std::vector<Program> next;
    // Reuses a program only when its options, folder and cycle order all match, and so keeps its
    // facts and dirty flag. Anything else starts without facts and dirty, to be assembled by the
    // next assemble_changed().
    auto take_existing = [&](const ProgramOptions& o, bool configured) {
        for (Program& p : programs_) {
            if (p.configured == configured && p.options.main == o.main && p.options.options == o.options &&
                p.options.folder == o.folder && p.options.hc05_first == o.hc05_first) {
                next.push_back(p);       // the facts are shared
                p.options.main.clear();  // taken
                return;
            }
        }
        next.push_back({o, configured, true, nullptr});
    };
    // The configured programs go first, so that the documents below can be checked against them.
    for (const ProgramOptions& o : config_.programs) take_existing(o, true);
    // Each open document that no program includes is a program of its own.
    for (const auto& [path, doc] : documents_) {
        if (!is_source(path)) continue;
        // A document is covered when it is a configured main or when the facts of another program
        // list it. The old programs are searched too, since facts are the only evidence of an
        // include. If a.a05 includes b.a05 and both are open, b is a program of its own until a
        // has been assembled, and is covered from then on.
        bool covered = false;
        for (const std::vector<Program>* list : {&next, &programs_})
            for (const Program& p : *list)
                covered = covered || (p.options.main == path && p.configured) ||
                          (p.options.main != path && p.facts && p.facts->file_index(path) >= 0);
        if (covered) continue;
        ProgramOptions o = default_program(config_, path);
        if (config_.present && !root_.empty()) o.folder = root_;
        take_existing(o, false);
    }
    // Only the number and order of the main names are compared. New options under the same name do
    // not count as a change; they show in the dirty flag instead.
    bool changed = next.size() != before.size();
    for (size_t i = 0; !changed && i < next.size(); ++i) changed = next[i].options.main != before[i];
    for (const Program& p : programs_)
        if (!p.options.main.empty() && p.facts)
            for (const std::string& f : p.facts->files) to_publish_.push_back(f);  // a program dropped
    programs_ = std::move(next);
    return changed;
}

void Server::assemble_changed() {
    // A program assembled may show that another file is an include: the
    // programs are chosen again, a few rounds at most.
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (Program& p : programs_) {
            // Only changed programs are assembled, so a later round costs no more than the
            // programs that update_programs() has just added.
            if (!p.dirty) continue;
            assemble(p);
            any = true;
        }
        // Without an assembly there are no new facts, so the choice of programs cannot have
        // changed and the rounds end.
        if (!any || !update_programs()) break;
    }
    publish();
}

void Server::assemble(Program& p) {
    const auto start = std::chrono::steady_clock::now();
    OverlayFiles files(p.options.folder, texts_);
    auto facts = std::make_shared<ProgramFacts>(analyze(p.options, files));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (log_)
        std::fprintf(log_, "qz05 --lsp: assembled %s in %.1f ms (exit code %d, %zu statements, %zu diagnostics)\n",
                     p.options.main.c_str(), ms, facts->exit_code, facts->statements.size(), facts->diagnostics.size());
    // The names stay queued until publish() runs. A program assembled early for a request
    // therefore still gets its diagnostics published, although assemble_changed() finds it up to
    // date.
    for (const std::string& f : facts->files) to_publish_.push_back(f);
    p.facts = std::move(facts);
    p.dirty = false;
}

void Server::publish() {
    std::map<std::string, json> now;
    for (const Program& p : programs_) {
        if (!p.facts) continue;
        const Answers answers(*p.facts, style_);
        for (size_t i = 0; i < p.facts->files.size(); ++i) {
            // A publication replaces all that the client shows for a URI, so the diagnostics of
            // every program that reads the file are joined in one list. The entry is made even
            // when there are none, which lets an empty list clear old ones.
            json& list = now.try_emplace(uri_of(p.facts->files[i]), json::array()).first->second;
            for (json& d : answers.diagnostics(int(i))) list.push_back(std::move(d));
        }
    }
    std::set<std::string> fresh;
    for (const std::string& f : to_publish_) fresh.insert(uri_of(f));
    to_publish_.clear();
    // A file that no program reads any longer gets an empty list once, to clear what the client
    // shows. If "[]" was the last thing sent, there is nothing to clear.
    for (const auto& [uri, known] : published_)
        if (!now.count(uri) && known != "[]") now[uri] = json::array();
    for (auto& [uri, list] : now) {
        // The text must be made before the list is moved into the parameters below. It is kept in
        // published_ to compare with the next publication.
        const std::string text = dump(list);
        const auto it = published_.find(uri);
        // Files of programs just assembled or dropped are sent even if nothing changed; others
        // only when their text differs from the last one sent.
        if (!fresh.count(uri) && it != published_.end() && it->second == text) continue;
        json params = {{"uri", uri}, {"diagnostics", std::move(list)}};
        const auto doc = documents_.find(path_of(uri));
        if (doc != documents_.end()) params["version"] = doc->second.version;
        notify("textDocument/publishDiagnostics", params);
        published_[uri] = text;
    }
}

const ProgramFacts* Server::program_for(const std::string& path, int& file) {
    Program* chosen = nullptr;
    // A program whose main is the file wins over one that merely includes it. Among the programs
    // that include it, the first one is taken.
    for (Program& p : programs_)
        if (p.options.main == path) chosen = &p;
    for (Program& p : programs_)
        if (!chosen && p.facts && p.facts->file_index(path) >= 0) chosen = &p;
    if (!chosen) return nullptr;
    // Assembling here makes the answer rest on the latest text even though assemble_changed() has
    // not run yet.
    if (chosen->dirty) assemble(*chosen);
    // The index is looked up after the assembly, because new facts number the files anew and may
    // no longer contain this one; the result is then null.
    file = chosen->facts->file_index(path);
    return file < 0 ? nullptr : chosen->facts.get();
}

bool Server::locate(const json& params, const ProgramFacts*& facts, int& file, int32_t& line, int32_t& at) {
    const std::string path = absolute_path("/", path_of(params.at("textDocument").at("uri").get<std::string>()));
    const json& position = params.at("position");
    // The position is read before program_for(), so a request without a valid one fails before it
    // can cost an assembly.
    const int64_t l = position.at("line").get<int64_t>();
    const int64_t character = position.at("character").get<int64_t>();
    facts = program_for(path, file);
    // This check also makes the narrowing of the line to 32 bits exact, as the line count bounds
    // it.
    if (!facts || l < 0 || l >= facts->lines[size_t(file)]->line_count()) return false;
    line = int32_t(l);
    at = Answers(*facts, style_).byte_at(file, line, character);
    return true;
}

json Server::answer(const std::string& method, const json& params) {
    if (method == "textDocument/documentSymbol" || method == "textDocument/inlayHint") {
        const std::string path = absolute_path("/", path_of(params.at("textDocument").at("uri").get<std::string>()));
        int file = -1;
        const ProgramFacts* facts = program_for(path, file);
        if (!facts) return json::array();
        const Answers answers(*facts, style_);
        if (method == "textDocument/documentSymbol") return answers.document_symbols(file);
        const json& range = params.at("range");
        const int64_t first = range.at("start").at("line").get<int64_t>();
        const int64_t last = range.at("end").at("line").get<int64_t>();
        // The lines are clamped as 64-bit values before they are narrowed: -5 becomes 0, and a
        // huge end line becomes INT32_MAX instead of wrapping.
        return answers.inlay_hints(file, int32_t(std::clamp<int64_t>(first, 0, INT32_MAX)),
                                   int32_t(std::clamp<int64_t>(last, 0, INT32_MAX)));
    }
    const ProgramFacts* facts = nullptr;
    int file = -1;
    int32_t line = 0, at = 0;
    const bool found = locate(params, facts, file, line, at);
    if (method == "textDocument/completion") {
        if (!found) return {{"isIncomplete", false}, {"items", json::array()}};
        return Answers(*facts, style_).completion(file, line, at);
    }
    // Having no result is not an error: hover answers null, definition and references an empty
    // list.
    if (!found) return method == "textDocument/hover" ? json() : json::array();
    const Answers answers(*facts, style_);
    if (method == "textDocument/hover") return answers.hover(file, line, at);
    if (method == "textDocument/definition") return answers.definition(file, line, at);
    // Definitions are listed among the references only when the client asks for it; a missing
    // context counts as no.
    const bool declarations = member(member(params, "context"), "includeDeclaration") == true;
    // Only references can get this far, because request() passes on just the methods that
    // answered_from_facts() names and the others have returned above.
    return answers.references(file, line, at, declarations);
}

int run_language_server() {
    // A client that goes away must not end the server by a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Descriptor 1 carries the protocol messages, so the log goes to stderr, where its lines
    // cannot mix with them.
    Server server(0, 1, stderr);
    return server.run();
}

}  // namespace qz05::lsp
