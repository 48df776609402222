// The debug information file (-g): a binary file that tells a debugger
// which source files took part, the value of every symbol and which source
// line produced the code at each address. It grows in four stages: the
// header block and CPU identifier before pass 1 (the driver), a file-name
// record per source opened in pass 1 (the driver, as the reader reports
// each), the symbol records after pass 1 (the symbol report) and the line
// table after pass 2, from the lines the statement loop collected. It is a
// pending output: it appears only at the end of a run that succeeds.
// Multi-byte numbers are big-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/host_file.h"
#include "core/reporter.h"
#include "symbols/symbol_table.h"

namespace qz05 {

class DebugInfo {
public:
    // A line table that cannot be written is reported on `console`.
    DebugInfo(HostFiles& files, Reporter& reporter, FILE* console);
    ~DebugInfo();
    // Where a failure to write the file is reported.
    void set_console(FILE* console) { console_ = console; }
    DebugInfo(const DebugInfo&) = delete;
    DebugInfo& operator=(const DebugInfo&) = delete;

    // Creates the file and writes its header block; false when it cannot
    // be created or written.
    bool create(const std::string& name, const char* title, unsigned version, unsigned type, const char* notice);
    // Whether the file is open (the run has -g and it was created).
    bool is_open() const { return f_ != nullptr; }
    const std::string& name() const { return name_; }
    // The checksum of the header block.
    static uint16_t header_checksum(const uint8_t* bytes, size_t n);

    void write_be16(uint16_t value);
    void write_be32(uint32_t value);
    // The file-name record of a source opened in pass 1.
    void add_file_name(const char* name);
    // The zero byte that ends the file names, and the symbols.
    void end_records();
    // One symbol record; marks the symbol's flags when its value needs 4 bytes.
    void write_symbol(Symbol& symbol);
    // Collects the line of a statement that emitted code in pass 2; the
    // first statement at an address wins.
    void add_line(uint16_t address, int32_t file_number, int32_t line);
    // Writes the line table and the final zero; a failed write ends the
    // run ("Can't create output file", exit code 2).
    void write_lines();
    // Closes the file; false when a write failed.
    bool close();

private:
    // One slot per target address; walking them in address order gives the
    // records in ascending order with no tree to balance.
    struct Lines {
        static constexpr uint32_t kAddresses = 65536;
        // Only the presence bits start cleared: a slot's file and line are
        // read only once its bit is set, which writes them.
        uint8_t present[kAddresses / 8] = {};  // bit (a mod 8) of byte (a div 8)
        int16_t file_number[kAddresses];
        int32_t line[kAddresses];
        bool has(uint32_t address) const { return (present[address >> 3] >> (address & 7)) & 1; }
    };

    // Hands the collected symbol records to the stream; every other write
    // does so first, so that the file keeps the order of the calls.
    void flush_symbols();

    HostFiles& files_;
    Reporter& reporter_;
    FILE* console_;
    FILE* f_ = nullptr;
    std::string name_;
    std::unique_ptr<Lines> lines_;
    std::unique_ptr<char[]> stream_buffer_;  // lives until the file is closed
    uint8_t symbol_records_[4096];
    size_t symbol_bytes_ = 0;
};

}  // namespace qz05
