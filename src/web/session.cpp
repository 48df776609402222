// One assembly in memory and its results as JSON (see session.h).
#include "web/session.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/diagnostic.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "driver/assembler.h"
#include "driver/assembly_observer.h"
#include "driver/renderers.h"
#include "symbols/symbol_table.h"

namespace qz05::web {

namespace {

// The address space the memory picture covers.
constexpr uint32_t kAddressSpace = 0x10000;

// What a byte of memory holds, in the picture.
enum class Held : uint8_t { Unused = 0, Data = 1, Code = 2 };

// A JSON string of raw bytes: each byte is one character (U+0000..U+00FF),
// so text in any encoding and binary objects come through unchanged.
void append_string(std::string& out, const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    out += '"';
}

void append_number(std::string& out, long long value) { out += std::to_string(value); }

// The text a stream in memory gathered.
class Capture {
public:
    Capture() : stream_(open_memstream(&data_, &size_)) {}
    ~Capture() {
        if (stream_) std::fclose(stream_);
        std::free(data_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    FILE* stream() const { return stream_; }
    // Closes the stream and returns what was written to it.
    std::string take() {
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
        return data_ ? std::string(data_, size_) : std::string();
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    FILE* stream_;
};

const char* kind_of(const Symbol& s) {
    if (s.type == SymMacro) return "macro";
    if (s.type == SymUnresolved) return "undefined";
    if (s.flags == kClassStructure) return "structure";
    if ((s.flags & 0xF0) == kClassStructure) return "member";
    if ((s.flags & 0xF0) == kClassConstant) return s.type == SymVariable ? "variable" : "constant";
    return "label";
}

void append_place(std::string& out, const SourceLocation& l) {
    out += "\"file\":";
    append_string(out, l.file);
    out += ",\"line\":";
    append_number(out, l.line);
    out += ",\"column\":";
    append_number(out, l.column);
    out += ",\"end\":";
    append_number(out, l.end_column);
}

// Gathers the records, the names and the code of the run.
class Collector final : public AssemblyObserver, public DiagnosticSink {
public:
    void pass_started(int16_t pass) override {
        pass_ = pass;
        code_.assign(kAddressSpace, false);
    }
    void file_read(const std::string&) override {}
    // The memory picture needs each statement's address and bytes only.
    bool wants_places() const override { return false; }
    void statement_assembled(const ObservedStatement& f) override {
        // Bytes an instruction emitted are code; the rest of what memory
        // holds is data.
        if (pass_ != 1 || !f.entry || f.entry->base_cycles == 0) return;
        for (int32_t i = 0; i < f.byte_count; ++i) code_[(f.address + uint32_t(i)) % kAddressSpace] = true;
    }
    void name_defined(const Symbol& symbol, const SourceLocation&, bool) override { note_name(symbol); }
    void macro_defined(const Symbol& macro, const std::vector<std::string>&) override { note_name(macro); }
    void diagnose(const Diagnostic& d) override;

    void append_diagnostics(std::string& out) const { out += diagnostics_; }
    void append_symbols(std::string& out) const;
    void append_memory(std::string& out, const MemoryImage& image) const;

private:
    void note_name(const Symbol& symbol) {
        if (seen_.insert(&symbol).second) names_.push_back(&symbol);
    }

    int16_t pass_ = 0;
    std::vector<bool> code_ = std::vector<bool>(kAddressSpace, false);
    std::vector<const Symbol*> names_;  // in the order first defined
    std::unordered_set<const Symbol*> seen_;
    std::string diagnostics_;
};

void Collector::diagnose(const Diagnostic& d) {
    if (d.folded || d.message.empty()) return;
    Capture text;
    if (!text.stream()) return;
    {
        FILE* stream = text.stream();
        GnuRenderer gnu(stream);
        gnu.diagnose(d);
    }
    if (!diagnostics_.empty()) diagnostics_ += ',';
    diagnostics_ += '{';
    append_place(diagnostics_, d.location);
    diagnostics_ += ",\"code\":";
    append_number(diagnostics_, d.code);
    diagnostics_ += ",\"fatal\":";
    diagnostics_ += d.fatal ? "true" : "false";
    diagnostics_ += ",\"message\":";
    append_string(diagnostics_, d.message);
    diagnostics_ += ",\"gnu\":";
    append_string(diagnostics_, text.take());
    diagnostics_ += ",\"notes\":[";
    for (size_t i = 0; i < d.notes.size(); ++i) {
        if (i) diagnostics_ += ',';
        diagnostics_ += '{';
        append_place(diagnostics_, d.notes[i].location);
        diagnostics_ += ",\"message\":";
        append_string(diagnostics_, d.notes[i].message);
        diagnostics_ += '}';
    }
    diagnostics_ += "]}";
}

void Collector::append_symbols(std::string& out) const {
    for (size_t i = 0; i < names_.size(); ++i) {
        const Symbol& s = *names_[i];
        if (i) out += ',';
        out += "{\"name\":";
        append_string(out, s.name);
        out += ",\"value\":";
        append_number(out, s.value);
        out += ",\"kind\":\"";
        out += kind_of(s);
        out += "\"}";
    }
}

// The memory picture as runs of one kind: [start, length, kind], kind 1
// for data and 2 for code; what no run covers is unused.
void Collector::append_memory(std::string& out, const MemoryImage& image) const {
    bool first = true;
    uint32_t start = 0;
    Held run = Held::Unused;
    for (uint32_t a = 0; a <= kAddressSpace; ++a) {
        Held held = Held::Unused;
        if (a < kAddressSpace && image.used(uint16_t(a))) held = code_[a] ? Held::Code : Held::Data;
        if (held == run && a < kAddressSpace) continue;
        if (run != Held::Unused) {
            if (!first) out += ',';
            first = false;
            out += '[';
            append_number(out, start);
            out += ',';
            append_number(out, a - start);
            out += ',';
            append_number(out, int(run));
            out += ']';
        }
        start = a;
        run = held;
    }
}

// Whether a file of the run is a pending output that was never put in
// place.
bool is_pending(const std::string& name) {
    const std::string suffix = MemoryFiles::kPendingSuffix;
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const std::string& Session::run() {
    MemoryFiles files;
    files.files = inputs_;
    std::vector<const char*> argv = {"qz05"};
    for (const std::string& a : arguments_) argv.push_back(a.c_str());
    Collector collector;
    Capture out;
    Capture err;
    int exit_code = 127;
    std::string results;
    if (out.stream() && err.stream()) {
        try {
            const auto assembler = std::make_unique<Assembler>(out.stream(), err.stream(), files);
            assembler->install_sink(collector);
            assembler->install_observer(collector);
            exit_code = assembler->run(int(argv.size()), argv.data());
            results += ",\"symbols\":[";
            collector.append_symbols(results);
            results += "],\"memory\":[";
            collector.append_memory(results, assembler->image());
            results += ']';
        } catch (const std::exception&) {
            exit_code = 127;
            results.clear();
        }
    }
    result_ = "{\"exit\":";
    append_number(result_, exit_code);
    result_ += ",\"stdout\":";
    append_string(result_, out.take());
    result_ += ",\"stderr\":";
    append_string(result_, err.take());
    result_ += ",\"files\":{";
    bool first = true;
    for (const auto& [name, data] : files.files) {
        if (is_pending(name)) continue;
        const auto input = inputs_.find(name);
        if (input != inputs_.end() && input->second == data) continue;
        if (!first) result_ += ',';
        first = false;
        append_string(result_, name);
        result_ += ':';
        append_string(result_, data);
    }
    result_ += "},\"diagnostics\":[";
    collector.append_diagnostics(result_);
    result_ += ']';
    result_ += results;
    result_ += '}';
    return result_;
}

}  // namespace qz05::web
