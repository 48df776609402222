// libFuzzer entry: one whole assembly per input, in process, through the
// same run object as the program, with every file held in memory.
//
// Input layout:
//   bytes 0-1  option mask (little end first), see kOptionBits
//   then       the main source "a.a05", up to the first 0xFE byte
//   then       "inc.a05" (also "sub/inc2.a05"), up to the next 0xFE byte;
//              the high bits of its first byte pick a few more options, and
//              its second byte places the 8192-byte chunk boundary when
//              both sources are padded to cross it, or, when the low two
//              bits of the first are set, picks the read that fails
//   then       "e.bin", "e.s19" and "e.hex": the same bytes as a data file
//              in each format, so malformed records and short files come
//              from the fuzzer
// "d.bin", "d.s19" and "d.hex" are small well-formed data files; any other
// name is a file that does not exist.
//
// The run must end with an exit code that the program can give for these
// options (never 127: no source may reach an internal error; 2, with its
// message, exactly when a read failed), a run that succeeds must have
// written into its object exactly the bytes that pass 2 assembled, the
// nesting limit is reported at most once (it ends the pass), no run
// writes more than kOutputLimit bytes, and a second run with every operand
// field read by the parser's tables alone (not first by the direct reader)
// gives the same exit code, console and files, and a run with
// --error-format=gnu the same exit code and files; anything else (or any
// sanitizer report) is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

#include "core/host_file.h"
#include "driver/assembler.h"

namespace {

constexpr uint8_t kSeparator = 0xFE;

// One option per bit of the mask.
// clang-format off
const char* const kOptionBits[16] = {
    "-l",    // pass 2 listing
    "-p",    // pass 1 listing
    "-c",    // cycles
    "-cc",   // cycles, wider code column
    "-t",    // symbol table
    "-u",    // memory map
    "-g",    // debug file
    "-m",    // macro expansions
    "-n",    // no optimisation
    "-i",    // names ignore case
    "-z",    // zero fill
    "-s1",   // S-records (with bit 12: Intel hex)
    "-s2",
    "-h20",  // short pages (with bit 14: no paging)
    "-w",    // 131 wide (with bit 13: 60 wide)
    "-q",
};
// clang-format on

// A few inputs do a great deal of work by design: a macro that calls itself
// twice expands 2^19 times before the 20-frame limit stops it. Past this
// many source lines (far more than an input of a few KB reads in two passes
// without such a loop) the run ends early; it would prove nothing more.
constexpr uint64_t kLineLimit = 10000;
// Within the line bound no run has a reason to write more than a few MB
// (every line listed and reported twice over); more is a flood.
constexpr size_t kOutputLimit = 64u << 20;

const char kDataS19[] = "S0030000FC\nS1060100A65A9F59\nS1050102CCDD4E\nS9030000FC\n";
const char kDataHex[] = ":0300100001020AE0\n:02001200AABB87\n:00000001FF\n";
const char kDataBin[] = "\x01\x02\x03\x04\xA6\x5A";

// The console: kept when the run is to be compared with a second one,
// dropped otherwise.
ssize_t console_write(void* cookie, const char* data, size_t size) {
    if (cookie) static_cast<std::string*>(cookie)->append(data, size);
    return ssize_t(size);
}

const cookie_io_functions_t kConsoleCalls = {nullptr, console_write, nullptr, nullptr};

// Blank lines that move the text after them to the last `tail` bytes of
// the reader's first 8192-byte chunk, so that it crosses into the next one.
std::string chunk_padding(unsigned tail) {
    constexpr size_t kChunk = 8192;
    constexpr size_t kLine = 128;
    size_t n = kChunk - tail;
    std::string pad;
    pad.reserve(n);
    for (; n >= kLine; n -= kLine) pad.append(kLine - 1, ' ').push_back('\n');
    if (n > 0) pad.append(n - 1, ' ').push_back('\n');
    return pad;
}

struct RunResult {
    int code = 0;
    std::string console;
    std::map<std::string, std::string> files;  // inputs and outputs after the run
    bool read_failed = false;                  // the failing read came
};

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

int hex_value(const std::string& s, size_t pos, size_t digits) {
    if (pos + digits > s.size()) finding("object record cut short");
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) finding("object record holds a character that is no hex digit");
        v = v * 16 + d;
    }
    return v;
}

// Every byte of a successful run's object was written in pass 2: it is
// marked used in the image pass 2 filled and holds the byte stored there;
// a binary image runs exactly from the lowest to the highest such address.
void check_object(const qz05::Assembler& a, const std::string& object, int format) {
    if (format == 0) {
        uint32_t low = 0x10000, high = 0;
        for (uint32_t address = 0; address < 0x10000; ++address) {
            if (!a.image().used(uint16_t(address))) continue;
            if (low == 0x10000) low = address;
            high = address;
        }
        if (low == 0x10000) {
            if (!object.empty()) finding("a binary object without code");
            return;
        }
        if (object.size() != high - low + 1) finding("binary object of the wrong size");
        for (uint32_t i = 0; i < object.size(); ++i)
            if (uint8_t(object[i]) != a.image().byte(uint16_t(low + i)))
                finding("binary object byte differs from pass 2's image");
        return;
    }
    size_t pos = 0;
    while (pos < object.size()) {
        size_t end = object.find('\n', pos);
        if (end == std::string::npos) finding("object record without a line end");
        const std::string line = object.substr(pos, end - pos);
        pos = end + 1;
        int count, address, data;
        if (format == 1) {
            if (line.compare(0, 2, "S1") != 0) continue;
            count = hex_value(line, 2, 2) - 3;
            address = hex_value(line, 4, 4);
            data = 8;
        } else {
            if (hex_value(line, 7, 2) != 0) continue;
            count = hex_value(line, 1, 2);
            address = hex_value(line, 3, 4);
            data = 9;
        }
        for (int i = 0; i < count; ++i) {
            const uint16_t at = uint16_t(address + i);
            if (!a.image().used(at)) finding("object byte that pass 2 did not write");
            if (hex_value(line, size_t(data + 2 * i), 2) != a.image().byte(at))
                finding("object byte differs from pass 2's image");
        }
    }
}

// The object file of a run that ends with exit code 0, or null.
const std::string* object_file(const std::map<std::string, std::string>& files, const std::vector<const char*>& argv,
                               int& format) {
    format = 0;
    for (const char* arg : argv) {
        const std::string a = arg;
        if (a == "-onul") return nullptr;
        if (a == "-s1") format = 1;
        if (a == "-s2") format = 2;
    }
    static const char* const kNames[] = {"a.bin", "a.s19", "a.hex"};
    auto it = files.find(kNames[format]);
    return it == files.end() ? nullptr : &it->second;
}

// One whole assembly from a fresh run object over a fresh copy of the files,
// its operand fields read by `reader`.
RunResult assemble_once(const std::map<std::string, std::string>& inputs, const std::vector<const char*>& argv,
                        uint64_t failing_read, qz05::FieldReader reader = qz05::FieldReader::DirectThenTables) {
    RunResult result;
    qz05::MemoryFiles files;
    files.files = inputs;
    files.failing_read = failing_read;
    FILE* sink = fopencookie(&result.console, "w", kConsoleCalls);
    if (!sink) std::abort();
    {
        qz05::Assembler assembler(sink, sink, files, kLineLimit, reader);
        result.code = assembler.run(int(argv.size()), argv.data());
        int format = 0;
        if (result.code == 0) {
            if (const std::string* object = object_file(files.files, argv, format))
                check_object(assembler, *object, format);
        }
    }
    std::fclose(sink);
    result.read_failed = files.read_failed();
    result.files = std::move(files.files);
    return result;
}

// The console lines that start with `head` and end with `tail` (a source
// line echoed in a diagnostic starts with its number, a listing line with
// blanks or an address, so neither is taken for a message). A progress
// message ends with a carriage return, which ends a line here too.
size_t lines_like(const std::string& text, const std::string& head, const std::string& tail) {
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - at;
        if (length >= head.size() + tail.size() && text.compare(at, head.size(), head) == 0 &&
            text.compare(end - tail.size(), tail.size(), tail) == 0)
            ++n;
        at = end + 1;
    }
    return n;
}

// What every run must keep to, whatever its exit code.
void check_run(const RunResult& r) {
    size_t written = r.console.size();
    for (const auto& [name, data] : r.files) written += data.size();
    if (written > kOutputLimit) finding("a run wrote more than the output bound");
    if (lines_like(r.console, "\"", " : Include file nesting limit reached.") > 1)
        finding("the nesting limit was reported more than once");
    if (r.read_failed != (lines_like(r.console, "Can't read file ", ": Input/output error.") == 1))
        finding("a failed read without its message, or the message without one");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The include path must not depend on the caller's environment.
    unsetenv("INCLUDE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const unsigned mask = unsigned(data[0]) | unsigned(data[1]) << 8;
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);

    // Split the rest at the first two separators.
    const size_t cut1 = rest.find(char(kSeparator));
    const std::string main_source = rest.substr(0, cut1);
    std::string include_source, data_file;
    if (cut1 != std::string::npos) {
        const size_t cut2 = rest.find(char(kSeparator), cut1 + 1);
        include_source = rest.substr(cut1 + 1, cut2 == std::string::npos ? std::string::npos : cut2 - cut1 - 1);
        if (cut2 != std::string::npos) data_file = rest.substr(cut2 + 1);
    }

    // Rarer settings, from the include part's first byte.
    const unsigned extra = include_source.empty() ? 0 : uint8_t(include_source[0]);

    std::map<std::string, std::string> inputs;
    if (extra & 0x04) {
        const std::string pad = chunk_padding(include_source.size() > 1 ? uint8_t(include_source[1]) : 0);
        inputs["a.a05"] = pad + main_source;
        inputs["inc.a05"] = pad + include_source;
    } else {
        inputs["a.a05"] = main_source;
        inputs["inc.a05"] = include_source;
    }
    inputs["sub/inc2.a05"] = inputs["inc.a05"];
    inputs["d.bin"] = std::string(kDataBin, sizeof kDataBin - 1);
    inputs["d.s19"] = kDataS19;
    inputs["d.hex"] = kDataHex;
    inputs["e.bin"] = data_file;
    inputs["e.s19"] = data_file;
    inputs["e.hex"] = data_file;

    std::vector<const char*> argv = {"qz05"};
    for (int bit = 0; bit < 16; ++bit) {
        if (!(mask & (1u << bit))) continue;
        const char* option = kOptionBits[bit];
        if (bit == 12 && (mask & (1u << 11))) continue;  // -s1 already chosen
        if (bit == 13 && (mask & (1u << 14))) option = "-h0";
        if (bit == 14 && (mask & (1u << 13))) option = "-w60";
        argv.push_back(option);
    }
    if ((mask & 3) == 3 && (extra & 0x80)) argv.push_back("-l-");  // listing on the console
    if ((extra & 0x60) == 0x60) argv.push_back("-onul");
    if ((extra & 0x60) == 0x40) argv.push_back("-Isub");
    if ((extra & 0x60) == 0x20) argv.push_back("-DDEBUG=0x10");
    if (extra & 0x10) argv.push_back("-v");
    argv.push_back("a.a05");

    // Some runs have a read fail: the n-th, and every one after it.
    const uint64_t failing_read = (extra & 0x03) == 0x03 && include_source.size() > 1
                                      ? 1 + uint8_t(include_source[1]) % 32
                                      : 0;

    // Some inputs run twice, each from a clean run object: every output must
    // come out the same, or some state was read before it was set.
    const bool twice = (extra & 0x08) != 0;
    const RunResult first = assemble_once(inputs, argv, failing_read);
    check_run(first);
    if (twice) {
        const RunResult second = assemble_once(inputs, argv, failing_read);
        if (second.code != first.code || second.console != first.console || second.files != first.files) {
            std::fprintf(stderr, "two runs of the same input differ\n");
            std::abort();
        }
    }
    // The tables read every field the direct reader takes just as it does.
    const RunResult tables = assemble_once(inputs, argv, failing_read, qz05::FieldReader::TablesOnly);
    if (tables.code != first.code || tables.console != first.console || tables.files != first.files)
        finding("the direct reader and the tables alone give different outputs");
    // The gnu form of the errors, with the notes it gathers and the phase
    // errors it folds, changes nothing but how the console shows them: the
    // exit code, the listing and the other outputs stay the same.
    std::vector<const char*> gnu_argv = argv;
    gnu_argv.insert(gnu_argv.begin() + 1, "--error-format=gnu");
    const RunResult gnu = assemble_once(inputs, gnu_argv, failing_read);
    if (gnu.code != first.code || gnu.files != first.files)
        finding("the gnu form of the errors changes the exit code or an output");
    if (first.code == qz05::kLineLimitExit) return 0;

    // 0 clean, 3 errors in the source, 4 "No memory" (a full macro body
    // buffer or too many parameters or locals); 2 when, and only when, a
    // read failed. Command-line errors (1) and files that do not open
    // cannot arise here: every name given exists or is created in memory.
    // 127, an internal error, must never happen.
    const int code = first.code;
    if (first.read_failed ? code != 2 : (code != 0 && code != 3 && code != 4)) {
        std::fprintf(stderr, "unexpected exit code %d\n", code);
        std::abort();
    }
    return 0;
}
