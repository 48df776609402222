// Object records, the binary image, data file includes, the memory usage
// map and the debug information file, checked byte for byte on whole runs
// of the writers against files held in memory. Each run has a rig of its
// own: the records, the memory image, the listing and the data reader,
// wired as the driver wires them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/error_code.h"
#include "core/host_file.h"
#include "core/memory_image.h"
#include "core/records.h"
#include "listing/debug_info.h"
#include "listing/listing.h"
#include "listing/memory_map.h"
#include "output/data_include.h"
#include "output/object_writer.h"
#include "source/source_reader.h"
#include "symbols/symbol_table.h"
#include "listing_rig.h"
#include "test_support.h"

namespace qz05 {
namespace {

// In-memory files, plus names whose writes fail (they go to /dev/full, or
// fail past a quota) or that cannot be created, and a record of the outputs
// dropped and opened.
class TestFiles : public MemoryFiles {
public:
    // Names listed here get a stream on /dev/full, where writes fail for lack of space. stdio
    // buffers, so a small output may not see the error until it is flushed or closed.
    std::set<std::string> full;
    std::set<std::string> uncreatable;
    // The entry itself is the running count: the stream holds a pointer to it and subtracts as it
    // writes. Map nodes do not move when other names are added, but an entry must not be erased
    // while its stream is open.
    std::map<std::string, size_t> quota;  // bytes a stream takes before its writes fail
    std::vector<std::string> removed;
    std::vector<std::string> created;

    FILE* open_pending(const char* name, const char* mode) override {
        // Recorded before any check, so a refused creation counts too. An empty list therefore
        // proves that no creation was even tried.
        created.push_back(name);
        if (uncreatable.count(name)) return nullptr;
        // A quota is looked up before `full`, so a name in both gets the quota stream.
        if (auto q = quota.find(name); q != quota.end()) {
            // Pending as usual, but writes past the quota fail.
            if (FILE* f = MemoryFiles::open_pending(name, mode)) fclose(f);
            // Without a seek function the stream can only be written forward, and without a close
            // function closing it leaves the cookie alone, which is right because the cookie
            // belongs to the map. The write function captures nothing, so it converts to a plain
            // function pointer.
            static const cookie_io_functions_t kQuotaCalls = {nullptr,
                                                              [](void* cookie, const char*, size_t size) -> ssize_t {
                                                                  size_t& left = *static_cast<size_t*>(cookie);
                                                                  // A chunk that does not fit is refused whole and the
                                                                  // count stays as it was. The size is that of the
                                                                  // chunk stdio flushes, not of a single print call.
                                                                  if (size > left) return -1;
                                                                  left -= size;
                                                                  return ssize_t(size);
                                                              },
                                                              nullptr, nullptr};
            return fopencookie(&q->second, "w", kQuotaCalls);
        }
        if (full.count(name)) {
            // Pending as usual, but every write fails.
            if (FILE* f = MemoryFiles::open_pending(name, mode)) fclose(f);
            return fopen("/dev/full", "w");
        }
        return MemoryFiles::open_pending(name, mode);
    }
    void discard_pending(const char* name) override {
        // A null name is passed on but not recorded, so the call in the rig's destructor adds no
        // entry to `removed`.
        if (name) removed.push_back(name);
        MemoryFiles::discard_pending(name);
    }
};

// Returns the whole text of a stream that is still being written. The stream must stand at its end
// on entry, because the position there is taken as the length. It is put back to the end
// afterwards, so that later writes append, and because an update stream needs a seek between
// reading and writing.
std::string read_all(FILE* f) {
    fflush(f);
    std::string text;
    long end = ftell(f);
    rewind(f);
    text.resize(size_t(end));
    if (end > 0) {
        EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    }
    fseek(f, 0, SEEK_END);
    return text;
}

// One run of the writers and readers: the records, a memory image, a
// listing and a data reader over in-memory files, with the console and
// progress streams in temporary files. The listing never pages, so its
// text is exactly what the writers put there.
struct OutputRun : test::ListingRig<TestFiles> {
    FILE* out = tmpfile();
    // Declared ahead of `data`, whose initializer uses it; members are built in the order of their
    // declaration.
    test::RecordingReporter reporter;
    DataReader data{opt, stmt, image, files, reporter, err};
    // What a reader's result comes to (test::outcome).
    int outcome(int r) { return test::outcome(reporter, r); }

    // The image and the options get the same fill value, so that the two cannot disagree in a
    // test. A fill of 0 changes more than the gaps: it also affects the start record, as
    // EmptyProgramAndTheZeroFillStartRule shows.
    explicit OutputRun(int16_t fill = FillErased) {
        EXPECT_TRUE(image.alloc(fill));
        opt.fill_value = FillValue(fill);
        // The second argument is false because this listing does not count as standard output;
        // with true the binary summary is left out of it.
        listing.open(tmpfile(), false);
        opt.page_length = 0;
        listing.set_page_line(0);
    }
    ~OutputRun() {
        // The listing gives up its stream here and the rig closes it, if there is one.
        if (FILE* lst = listing.release()) fclose(lst);
        files.discard_pending(nullptr);
        fclose(out);
    }

    // The address is 16 bits wide and wraps after $FFFF. Storing two bytes at $FFFE is fine, while
    // a third would land at $0000.
    void store(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) image.store(address++, b);
    }
    std::string console() { return read_all(out); }
    std::string progress() { return read_all(err); }
    std::string listing_text() { return read_all(listing.stream()); }
    std::string file(const std::string& name) {
        auto it = files.files.find(name);
        return it == files.files.end() ? "<none>" : it->second;
    }
    // What the object writer reads and where it reports, as the driver
    // hands it over after pass 2.
    ObjectOutput output() { return {opt, image, st.start_address, listing, files, out}; }
    // Writes the object and puts it in place, as a run that succeeds does.
    std::string write(int format, uint32_t limit = 65536) {
        // The index is the format number used all through these tests: 0 is binary, 1 is S-records
        // and 2 is Intel hex. The same number is cast to ObjectFormat, so the order of the names
        // must follow that type.
        const char* names[] = {"a.bin", "a.s19", "a.hex"};
        write_object(output(), names[format], ObjectFormat(format), limit);
        // The output is pending until this call, so the content has to be read after it. When
        // write_object throws, this line is not reached; the failure tests therefore call
        // write_object themselves.
        files.commit_pending(names[format]);
        return file(names[format]);
    }
};

// ---------------------------------------------------------------- records

TEST(ObjectRecords, OneInstructionInEachFormat) {
    // The S1 count 05 covers two address bytes, two data bytes and the checksum. 05+01+00+A6+01 is
    // AD, whose complement is 52. The Intel count 02 covers the data alone: 02+01+00+00+A6+01 is
    // AA, whose negative is 56.
    OutputRun r;
    r.store(0x0100, {0xA6, 0x01});
    EXPECT_EQ(r.write(1), "S1050100A60152\nS5030001FB\n");
    EXPECT_EQ(r.write(2), ":02010000A60156\n:00000001FF\n");
    EXPECT_EQ(r.console(), "");
    EXPECT_EQ(r.listing_text(), "");  // only the binary writer reports to the listing
}

TEST(ObjectRecords, RecordsStopAtEvery32ByteBoundary) {
    OutputRun r;
    // The 40 bytes run from $10 to $37. The first record stops at $1F with 16 bytes (S1 count $13,
    // Intel count $10) and the second holds the other 24 (S1 count $1B, Intel count $18).
    for (int i = 0; i < 40; ++i) r.image.store(uint16_t(0x10 + i), uint8_t(i));
    std::string s = r.write(1);
    EXPECT_EQ(s.substr(0, 8), "S1130010");
    size_t second = s.find('\n') + 1;
    EXPECT_EQ(s.substr(second, 8), "S11B0020");
    EXPECT_EQ(s.substr(s.rfind('S')), "S5030002FA\n");
    std::string h = r.write(2);
    EXPECT_EQ(h.substr(0, 9), ":10001000");
    EXPECT_EQ(h.substr(h.find('\n') + 1, 9), ":18002000");
}

TEST(ObjectRecords, CountStartAndEndRecords) {
    OutputRun r;
    r.store(0x0000, {1});
    r.store(0x0040, {2});
    r.store(0x0080, {3});
    // Chosen so that the sums carry. For S9, 03+01+FE is $102, and the complement of 02 is FD. For
    // the Intel end record, 01+FE+01 is $100, so its checksum is 00.
    r.st.start_address = 0x01FE;
    std::string s = r.write(1);
    EXPECT_EQ(s.substr(s.find("S5")), "S5030003F9\nS90301FEFD\n");
    std::string h = r.write(2);
    EXPECT_EQ(h.substr(h.rfind(':')), ":0001FE0100\n");
}

TEST(ObjectRecords, EmptyProgramAndTheZeroFillStartRule) {
    // No start address is set in these runs. With a fill of -1 the S9 record is left out, with a
    // fill of 0 it is written with address 0. The Intel end record is the same in both cases, as
    // it carries 0 when there is no start.
    struct Case {
        int16_t fill;
        int format;
        const char* text;
    } cases[] = {
        {-1, 1, "S5030000FC\n"},
        {-1, 2, ":00000001FF\n"},
        {0, 1, "S5030000FC\nS9030000FC\n"},
        {0, 2, ":00000001FF\n"},
    };
    for (const Case& c : cases) {
        OutputRun r(c.fill);
        EXPECT_EQ(r.write(c.format), c.text) << "fill " << c.fill << " format " << c.format;
    }
}

TEST(ObjectRecords, VerboseMessages) {
    OutputRun r;
    r.opt.verbose = true;
    r.st.start_address = 0x01FE;
    r.store(0x0100, {0xA6});
    r.write(2);
    EXPECT_EQ(r.console(),
              "Writing intel-hex file \"a.hex\".\n"
              "Program start address is at $01fe (510).\n");
}

// The records written the plain way, with snprintf for every field.
std::string reference_records(const MemoryImage& image, int format, uint32_t limit, uint16_t start) {
    // A second, simpler way to the same text, for comparison with write_object on images too large
    // to write out by hand. It walks the addresses once, skips unused ones and turns each run of
    // used bytes into records.
    std::string text;
    // Large enough for the longest piece, the Intel end record: 12 characters with its line end,
    // and the terminator.
    char buf[16];
    unsigned records = 0;
    // The address is 32 bits wide so that it can reach a limit of 65536; a 16-bit one would wrap
    // to 0 and the loop would not end.
    for (uint32_t addr = 0; addr < limit;) {
        if (!image.used(uint16_t(addr))) {
            ++addr;
            continue;
        }
        // The test for n == 0 lets a record begin on a multiple of 32. Without it such a record
        // would have length 0 and `addr` would never move on. From $10 the count stops at 16,
        // because $20 is a boundary.
        unsigned n = 0;
        while (addr + n < limit && image.used(uint16_t(addr + n)) && (n == 0 || (addr + n) % 32 != 0)) ++n;
        // Both checksums start from the two address bytes. The count is added below because it
        // differs: S1 counts the address and the checksum as well (n + 3), Intel hex just the data
        // (n).
        unsigned sum = (addr >> 8) + (addr & 0xFF);
        if (format == 1) {
            snprintf(buf, sizeof buf, "S1%02X%04X", n + 3, unsigned(addr));
            sum += n + 3;
        } else {
            snprintf(buf, sizeof buf, ":%02X%04X00", n, unsigned(addr));
            sum += n;
        }
        text += buf;
        for (unsigned i = 0; i < n; ++i) {
            uint8_t b = image.byte(uint16_t(addr + i));
            snprintf(buf, sizeof buf, "%02X", b);
            text += buf;
            sum += b;
        }
        // S-records end in the one's complement of the low byte of the sum, Intel hex in the two's
        // complement. For a sum of $AD the first gives 52.
        snprintf(buf, sizeof buf, "%02X\n", format == 1 ? (~sum & 0xFF) : (-sum & 0xFF));
        text += buf;
        ++records;
        addr += n;
    }
    if (format == 1) {
        snprintf(buf, sizeof buf, "S503%04X%02X\n", records & 0xFFFF,
                 ~(3 + ((records >> 8) & 0xFF) + (records & 0xFF)) & 0xFF);
        text += buf;
        // $FFFF stands for "no start address". It suppresses the S9 record here, and turns into
        // address 0 in the Intel end record, which is written in either case.
        if (start != 0xFFFF) {
            snprintf(buf, sizeof buf, "S903%04X%02X\n", start, ~(3 + (start >> 8) + (start & 0xFF)) & 0xFF);
            text += buf;
        }
    } else {
        uint16_t e = start == 0xFFFF ? 0 : start;
        snprintf(buf, sizeof buf, ":00%04X01%02X\n", e, -((e >> 8) + (e & 0xFF) + 1) & 0xFF);
        text += buf;
    }
    return text;
}

TEST(ObjectRecords, MatchSnprintfOnARandomImage) {
    // The seed is fixed and the sequence of mt19937 is laid down by the standard, so a failure can
    // be repeated. The generator lives outside the loop, so each limit gets a different image.
    std::mt19937 rng(1234);
    // 65536 takes in the whole memory, 1000 ends between two 32-byte boundaries, and 4096 ends on
    // one.
    for (uint32_t limit : {65536u, 1000u, 4096u}) {
        OutputRun r;
        // Runs of used bytes of random length and gaps, up to the top address.
        uint32_t addr = 0;
        while (addr < 65536) {
            // A run of up to 79 bytes can cross several record boundaries. Runs and gaps may also
            // be 0 long, which joins neighbours or leaves a wider gap.
            uint32_t run = uint32_t(rng() % 80);
            for (uint32_t i = 0; i < run && addr < 65536; ++i, ++addr) r.image.store(uint16_t(addr), uint8_t(rng()));
            addr += uint32_t(rng() % 40);
        }
        // The random runs may leave a gap at the top, so the last 48 addresses are filled to make
        // sure that a record ends at $FFFF. The counter is wider than 16 bits, or the condition
        // would hold forever.
        for (uint32_t a = 0xFFD0; a <= 0xFFFF; ++a) r.image.store(uint16_t(a), uint8_t(a));
        r.st.start_address = uint16_t(rng());
        for (int format : {1, 2})
            EXPECT_EQ(r.write(format, limit), reference_records(r.image, format, limit, r.st.start_address))
                << "format " << format << " limit " << limit;
    }
}

TEST(ObjectRecords, MemsizeCutsOffHigherBytes) {
    OutputRun r;
    // The limit is exclusive: $0FFE and $0FFF lie below 4096, while $1000 and $1001 are dropped
    // from both the records and the binary.
    r.store(0x0FFE, {0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(r.write(1, 4096), "S1050FFE1122BA\nS5030001FB\n");
    EXPECT_EQ(r.write(0, 4096), "\x11\x22");
}

// ---------------------------------------------------------------- binary

TEST(ObjectBinary, CoversLowToHighWithTheFillValue) {
    for (int16_t fill : {int16_t(-1), int16_t(0)}) {
        OutputRun r(fill);
        r.store(0x0100, {0xA6, 0x01});
        r.store(0x0200, {0x9D});
        std::string bin = r.write(0);
        // From $0100 through $0200 both ends count, which makes 257 bytes. The size is asserted
        // first because the checks below index into the string.
        ASSERT_EQ(bin.size(), 257u);
        EXPECT_EQ(uint8_t(bin[0]), 0xA6);
        EXPECT_EQ(uint8_t(bin[1]), 0x01);
        // Positions 2 to 255 are the gap between the two stored runs. It reads as $FF for a fill
        // of -1 and as $00 for a fill of 0.
        for (size_t i = 2; i < 256; ++i) ASSERT_EQ(uint8_t(bin[i]), fill ? 0xFF : 0x00) << i;
        EXPECT_EQ(uint8_t(bin[256]), 0x9D);
        EXPECT_EQ(r.listing_text(), "Wrote binary from address $0100 through $0200.\nTotal size 257 bytes.\n\f");
    }
}

// The used range is found eight addresses at a time where none is used:
// its ends on both sides of such a step, and memory sizes that end inside
// one.
TEST(ObjectBinary, RangeEndsAroundTheEightAddressSteps) {
    struct Case {
        std::vector<uint16_t> used;
        uint32_t limit;
        // The part of the summary that varies, from the first address to the size. Null marks a
        // row where no used address lies below the limit, so that no file may appear.
        const char* summary;
    };
    // The totals count both ends: $0010 through $FFF8 is $FFE9, or 65513 bytes. Where the limit is
    // $1001, the used byte at $1003 must not be found although it shares a group of eight with
    // $1000, and a limit of $1003 leaves out $1003 itself.
    const Case cases[] = {
        {{0x0000}, 65536, "$0000 through $0000.\nTotal size 1"},
        {{0x0007, 0x0008}, 65536, "$0007 through $0008.\nTotal size 2"},
        {{0x000F, 0x0017}, 65536, "$000f through $0017.\nTotal size 9"},
        {{0x0010, 0xFFF8}, 65536, "$0010 through $fff8.\nTotal size 65513"},
        {{0xFFF7}, 65536, "$fff7 through $fff7.\nTotal size 1"},
        {{0x0FFE, 0x1003}, 0x1001, "$0ffe through $0ffe.\nTotal size 1"},
        {{0x1002, 0x1003}, 0x1003, "$1002 through $1002.\nTotal size 1"},
        {{0x0009, 0x7FF9}, 0x7FFA, "$0009 through $7ff9.\nTotal size 32753"},
        {{0x1003}, 0x1003, nullptr},
    };
    for (const Case& c : cases) {
        OutputRun r;
        for (uint16_t address : c.used) r.store(address, {0x5A});
        const std::string bin = r.write(0, c.limit);
        if (!c.summary) {
            EXPECT_EQ(bin, "<none>");
            EXPECT_EQ(r.listing_text(), "No code generated.\n\f");
            continue;
        }
        EXPECT_EQ(r.listing_text(), std::string("Wrote binary from address ") + c.summary + " bytes.\n\f") << c.summary;
        ASSERT_FALSE(bin.empty());
        // The lowest and the highest used address both hold $5A, so a range that is off by one at
        // either end shows a fill byte here.
        EXPECT_EQ(uint8_t(bin.front()), 0x5A);
        EXPECT_EQ(uint8_t(bin.back()), 0x5A);
    }
}

TEST(ObjectBinary, SummaryWithStartAddressAndVerboseConsole) {
    OutputRun r;
    r.opt.verbose = true;
    r.st.start_address = 0x0100;
    // A single byte at the very top: one past the last address does not fit in 16 bits, so this is
    // where a narrow end address would wrap.
    r.store(0xFFFF, {0x42});
    EXPECT_EQ(r.write(0), "\x42");
    // The listing and the verbose console get the same text; the form feed goes to the listing
    // alone.
    const char* summary =
        "Wrote binary from address $ffff through $ffff.\nTotal size 1 bytes.\n"
        "Program start address is at $0100 (256).\n";
    EXPECT_EQ(r.listing_text(), std::string(summary) + "\f");
    EXPECT_EQ(r.console(), std::string("Checking binary file boundaries.\n"
                                       "Writing binary file \"a.bin\".\n") +
                               summary);
    // One counted line for the whole summary.
    EXPECT_TRUE(r.listing.used());
}

TEST(ObjectBinary, NoCodeCreatesNoFileAndLeavesNoOldOne) {
    OutputRun r;
    r.opt.verbose = true;
    // An output of an earlier run. It must be gone afterwards even though nothing new takes its
    // place, so that nobody mistakes it for the result of this one.
    r.files.files["a.bin"] = "old";
    EXPECT_EQ(r.write(0), "<none>");
    EXPECT_TRUE(r.files.created.empty());
    EXPECT_EQ(r.listing_text(), "No code generated.\n\f");
    EXPECT_EQ(r.console(), "Checking binary file boundaries.\nNo code generated.\n");
}

TEST(ObjectBinary, ListingOnStandardOutputGetsNoSummary) {
    OutputRun r;
    // The same temporary stream is opened again with the standard output flag set, so the test can
    // still read what would have gone to it. The flag is taken back before the text is read.
    r.listing.open(r.listing.stream(), true);
    r.store(0x10, {1});
    r.write(0);
    r.listing.open(r.listing.stream(), false);
    EXPECT_EQ(r.listing_text(), "");
}

// ---------------------------------------------------------------- failures

TEST(ObjectFailure, FailedWriteDropsTheFileAndExitsWith2) {
    const char* names[] = {"a.bin", "a.s19", "a.hex"};
    for (int format = 0; format < 3; ++format) {
        OutputRun r;
        r.store(0x0100, {0xA6, 0x01});
        r.files.full.insert(names[format]);
        // A value no exit uses here, so a write that returns without throwing fails the check
        // below.
        int code = -1;
        try {
            write_object(r.output(), names[format], ObjectFormat(format), 65536);
        } catch (const AsmExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 2) << names[format];
        EXPECT_EQ(r.console(), std::string("Can't create output file ") + names[format] + ".\n");
        // The file was opened before its writes failed, so it has to be dropped, and exactly once.
        // In the next test the file never came into being and nothing may be dropped.
        EXPECT_EQ(r.files.removed, std::vector<std::string>{names[format]});
    }
}

TEST(ObjectFailure, UncreatableFileExitsWith2AndRemovesNothing) {
    for (int format = 0; format < 3; ++format) {
        OutputRun r;
        r.store(0x0100, {0xA6});
        r.files.uncreatable.insert("out/x.o");
        int code = -1;
        try {
            write_object(r.output(), "out/x.o", ObjectFormat(format), 65536);
        } catch (const AsmExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 2);
        EXPECT_EQ(r.console(), "Can't create output file out/x.o.\n");
        EXPECT_TRUE(r.files.removed.empty());
    }
}

// ---------------------------------------------------------------- data files

struct IncludeCase {
    const char* what;
    std::string text;
    int result;
    std::vector<std::pair<uint16_t, uint8_t>> bytes;  // address, value
    // Where the last record ended, counted from the location, and not a total of the bytes. A
    // record at $0110 followed by two bytes at $0100 ends at -16 + 2 = -14.
    int32_t byte_count;
};

TEST(DataInclude, HexLines) {
    // The first data record lands at the location whatever its own address, and later ones keep
    // their distance from it: $0110 after $0100 goes to $210. Bytes are stored before the checksum
    // is compared, so a wrong one still leaves them in memory. In the row with the G, the count
    // has already moved to -16 but no byte of that record follows.
    const IncludeCase cases[] = {
        {"S0 and S9 are ignored",
         "S00600004844521B\nS1050100A60152\nS9030000FC\n",
         0,
         {{0x200, 0xA6}, {0x201, 0x01}},
         2},
        {"records keep their distance",
         "S1050100A60152\nS104011042A8\n",
         0,
         {{0x200, 0xA6}, {0x201, 0x01}, {0x210, 0x42}},
         0x11},
        {"intel hex, an end record skipped",
         ":02010000A60156\n:0101100042AC\n:00000001FF\n",
         0,
         {{0x200, 0xA6}, {0x201, 0x01}, {0x210, 0x42}},
         0x11},
        {"a later record at a lower address",
         "S104011042A8\nS1050100A60152\n",
         0,
         {{0x200, 0x42}, {0x1F0, 0xA6}, {0x1F1, 0x01}},
         -14},
        {"both formats mixed, comments and empty lines",
         "; data\n\nS1060000010203F3\n:020020001122AB\r\n\r\n",
         0,
         {{0x200, 1}, {0x201, 2}, {0x202, 3}, {0x220, 0x11}, {0x221, 0x22}},
         0x22},
        {"wrong checksum after its data",
         "S1050100A60153\n",
         ErrHexLine,
         {{0x200, 0xA6}, {0x201, 0x01}},
         // clang-format off
         2},
        {"a leading blank", " S1050100A60152\n", ErrHexLine, {}, 0},
        {"an intel data record of count 0", ":00010000FF\n", ErrHexLine, {}, 0},
        {"an S1 count below 4", "S1030100FB\n", ErrHexLine, {}, 0},
        {"an S1 count of 60 data bytes", "S13F0100\n", ErrHexLine, {}, 0},
        {"a G in the data", "S104011042A8\nS1050100AG0152\n", ErrHexLine, {{0x200, 0x42}}, -16},
        {"a bad intel type field", ":0101100G42AC\n", ErrHexLine, {}, 0},
        {"an unknown first character", "X1050100A60152\n", ErrHexLine, {}, 0},
        {"a short line", "S1\n", ErrHexLine, {}, 0},
    };
    // clang-format on
    for (const IncludeCase& c : cases) {
        OutputRun r;
        r.files.files["d.s19"] = c.text;
        r.st.location = 0x200;
        EXPECT_EQ(r.outcome(r.data.read_hex_file("d.s19")), c.result) << c.what;
        EXPECT_EQ(r.stmt.byte_count, c.byte_count) << c.what;
        // Counting the used addresses catches bytes stored where they do not belong, which the
        // checks of the listed addresses alone would miss.
        size_t used = 0;
        for (uint32_t a = 0; a < 65536; ++a) used += r.image.used(uint16_t(a));
        EXPECT_EQ(used, c.bytes.size()) << c.what;
        for (auto [address, value] : c.bytes) {
            EXPECT_TRUE(r.image.used(address)) << c.what << " " << address;
            EXPECT_EQ(r.image.byte(address), value) << c.what << " " << address;
        }
    }
}

TEST(DataInclude, LongLinesArriveIn127CharacterPieces) {
    // 127 characters and a line end: the line end alone is the next piece.
    OutputRun fits;
    fits.files.files["d.hex"] = ";" + std::string(126, 'x') + "\n:0101100042AC\n";
    EXPECT_EQ(fits.outcome(fits.data.read_hex_file("d.hex")), 0);
    EXPECT_EQ(fits.stmt.byte_count, 1);
    // A longer comment: its second piece is not a comment.
    OutputRun longer;
    longer.files.files["d.hex"] = ";" + std::string(127, 'x') + "\n";
    EXPECT_EQ(longer.outcome(longer.data.read_hex_file("d.hex")), ErrHexLine);
}

// Builds one S1 line with a correct checksum. The count is the data size plus 3 and has two hex
// digits, so the data must not exceed 252 bytes.
std::string srecord(uint16_t address, const std::vector<uint8_t>& data) {
    char buf[16];
    unsigned sum = unsigned(data.size() + 3) + (address >> 8) + (address & 0xFF);
    snprintf(buf, sizeof buf, "S1%02X%04X", unsigned(data.size() + 3), address);
    std::string s = buf;
    for (uint8_t b : data) {
        snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
        sum += b;
    }
    snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
    return s + buf;
}

// Records land at their distance from the first one, before it or after
// it, as long as they stay inside memory; a byte that would pass $FFFF or
// fall below $0000 is outside memory and is not stored (nothing wraps).
TEST(DataInclude, RecordsStayInsideMemory) {
    struct Case {
        const char* what;
        uint16_t location;
        std::string text;
        int result;
        // Bytes that fall outside memory are counted too: 16 bytes from $FFF8 count as 16 although
        // just 8 are stored.
        int32_t byte_count;
        // Left empty in the first two rows, where the used addresses are checked as one run from
        // the location to $FFFF instead.
        std::vector<uint16_t> used;  // every used address, in order
    };
    const std::vector<uint8_t> sixteen(16, 0x5A);
    // The distance of a record decides where it lands. $FFFE lies $FEFE above $0100, so with its
    // two bytes the count is $FF00. In the last row the second record lies $100 lower, which from
    // location $0010 is below $0000: its byte is not stored, but the count is still -$100 + 1 =
    // -$FF.
    const Case cases[] = {
        {"a record ending at $FFFF", 0xFFF0, srecord(0x0000, sixteen), 0, 16, {}},
        {"a record running past $FFFF", 0xFFF8, srecord(0x0000, sixteen), ErrOutsideMemory, 16, {}},
        {"a vector record after the code",
         0x0100,
         srecord(0x0100, {1, 2}) + srecord(0xFFFE, {3, 4}),
         0,
         0xFF00,
         {0x0100, 0x0101, 0xFFFE, 0xFFFF}},
        {"code after the vector record",
         0x1FFE,
         srecord(0x1FFE, {3, 4}) + srecord(0x1000, {1}),
         0,
         -0xFFD,
         {0x1000, 0x1FFE, 0x1FFF}},
        {"a later record below $0000",
         0x0010,
         srecord(0x0100, {1}) + srecord(0x0000, {2}),
         ErrOutsideMemory,
         -0xFF,
         {0x0010}},
    };
    for (const Case& c : cases) {
        OutputRun r;
        r.files.files["d.s19"] = c.text;
        r.st.location = c.location;
        EXPECT_EQ(r.outcome(r.data.read_hex_file("d.s19")), c.result) << c.what;
        EXPECT_EQ(r.stmt.byte_count, c.byte_count) << c.what;
        std::vector<uint16_t> used;
        for (uint32_t a = 0; a < 65536; ++a)
            if (r.image.used(uint16_t(a))) used.push_back(uint16_t(a));
        if (c.used.empty()) {
            // The run from the location to the top, nothing at the bottom.
            ASSERT_FALSE(used.empty()) << c.what;
            EXPECT_EQ(used.front(), c.location) << c.what;
            EXPECT_EQ(used.back(), 0xFFFF) << c.what;
            EXPECT_EQ(used.size(), size_t(0x10000 - c.location)) << c.what;
        } else {
            EXPECT_EQ(used, c.used) << c.what;
        }
    }

    // Binary data the same way: the bytes up to $FFFF, and no more.
    OutputRun bin;
    bin.files.files["d.bin"] = std::string(32, '\x77');
    bin.st.location = 0xFFF0;
    EXPECT_EQ(bin.outcome(bin.data.read_binary_file("d.bin")), ErrOutsideMemory);
    EXPECT_EQ(bin.stmt.byte_count, 32);
    EXPECT_TRUE(bin.image.used(0xFFFF));
    // Of the 32 bytes, 16 fit below the top. The other 16 would show up from $0000 if the address
    // wrapped.
    for (uint16_t a = 0; a < 0x20; ++a) EXPECT_FALSE(bin.image.used(a)) << a;
}

TEST(DataInclude, HexFileTakes16384BytesAndRefusesMore) {
    // 292 records of 56 bytes and one of 32 fill the budget exactly.
    std::string text;
    uint16_t address = 0;
    // 292 times 56 is 16352, and the last 32 bytes bring it to 16384. The addresses run on without
    // a gap, so `address` ends at 16384, where the extra record below is placed.
    for (int i = 0; i < 293; ++i) {
        std::vector<uint8_t> data(i < 292 ? 56 : 32, uint8_t(i));
        text += srecord(address, data);
        address = uint16_t(address + data.size());
    }
    OutputRun exact;
    exact.files.files["d.s19"] = text;
    EXPECT_EQ(exact.outcome(exact.data.read_hex_file("d.s19")), 0);
    EXPECT_EQ(exact.stmt.byte_count, 16384);

    // One more record: no data byte of it is taken, and the include fails.
    OutputRun over;
    over.files.files["d.s19"] = text + srecord(address, {0x77});
    EXPECT_EQ(over.outcome(over.data.read_hex_file("d.s19")), ErrRange);
    EXPECT_EQ(over.stmt.byte_count, 16384);
    EXPECT_FALSE(over.image.used(16384));
}

TEST(DataInclude, BinaryFileTakes16384BytesAndRefusesMore) {
    std::string data(20000, '\0');
    // The value depends on the position, so a byte stored one place off is noticed. At 16383 it is
    // the low byte of 16383 * 7, which is $F9.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    OutputRun r;
    r.files.files["d.bin"] = data;
    r.st.location = 0x1000;
    EXPECT_EQ(r.outcome(r.data.read_binary_file("d.bin")), ErrRange);
    // The file is refused as too long, yet its first 16384 bytes have been stored and counted.
    EXPECT_EQ(r.stmt.byte_count, 16384);
    EXPECT_EQ(r.image.byte(0x1000 + 16383), uint8_t(16383 * 7));
    EXPECT_FALSE(r.image.used(0x1000 + 16384));

    // Exactly the limit is fine.
    OutputRun exact;
    exact.files.files["d.bin"] = data.substr(0, 16384);
    EXPECT_EQ(exact.outcome(exact.data.read_binary_file("d.bin")), 0);
    EXPECT_EQ(exact.stmt.byte_count, 16384);
}

TEST(DataInclude, MissingFileAndPendingErrors) {
    OutputRun r;
    EXPECT_EQ(r.outcome(r.data.read_binary_file("none.bin")), ErrFileNotFound);
    EXPECT_EQ(r.outcome(r.data.read_hex_file("none.hex")), ErrFileNotFound);
    // Overlap in pass 1 comes back through pending_error.
    r.files.files["d.bin"] = "\x01\x02";
    // The second byte of the file meets an address already in use. The error is reported, but both
    // bytes are still counted and the new value replaces the old one.
    r.store(0x0001, {0xEE});
    EXPECT_EQ(r.outcome(r.data.read_binary_file("d.bin")), ErrOverwrite);
    EXPECT_EQ(r.stmt.byte_count, 2);
    EXPECT_EQ(r.image.byte(0x0001), 0x02);
}

TEST(DataInclude, ProgressMessages) {
    std::string lines(250, '\n');
    struct Case {
        bool verbose, quiet;
        const char* text;
    } cases[] = {
        {false, false, "Reading line   100\rReading line   200\r"},
        {true, false,
         "Reading line    25\rReading line    50\rReading line    75\rReading line   100\r"
         "Reading line   125\rReading line   150\rReading line   175\rReading line   200\r"
         "Reading line   225\rReading line   250\r"},
        {true, true, ""},
    };
    for (const Case& c : cases) {
        OutputRun r;
        r.opt.verbose = c.verbose;
        r.opt.quiet = c.quiet;
        r.files.files["d.hex"] = lines;
        EXPECT_EQ(r.outcome(r.data.read_hex_file("d.hex")), 0);
        EXPECT_EQ(r.progress(), c.text);
    }
}

// ---------------------------------------------------------------- memory map

const std::string kMapTitle = std::string(18, '-') + " Memory Usage Map ('x'=used, '-'=unused) " +
                              std::string(19, '-') + "\n";

TEST(MemoryMap, RowsWithUsedAddressesOnly) {
    OutputRun r;
    r.store(0x0100, {1, 2, 3});
    // A row covers 64 addresses in four groups of 16, with a blank after each group. $FFFE is 62
    // places into the row at $FFC0, so the last group has 14 dashes and then two marks.
    r.store(0xFFFE, {4, 5});
    print_memory_map(r.listing, r.image, 65536);
    std::string dashes16(16, '-');
    EXPECT_EQ(r.listing_text(), kMapTitle + "\n" + "0100 : xxx" + std::string(13, '-') + " " + dashes16 + " " +
                                    dashes16 + " " + dashes16 + " \n" + "ffc0 : " + dashes16 + " " + dashes16 + " " +
                                    dashes16 + " " + std::string(14, '-') + "xx \n" + "\n");
}

TEST(MemoryMap, EmptyProgramAndRowEdges) {
    OutputRun empty;
    print_memory_map(empty.listing, empty.image, 65536);
    EXPECT_EQ(empty.listing_text(), kMapTitle + "\n\n");

    // The last address of a row, and the rows on both sides of 0x8000.
    OutputRun r;
    r.store(0x7FFF, {1});
    r.store(0x8000, {1});
    print_memory_map(r.listing, r.image, 65536);
    std::string text = r.listing_text();
    const std::string d16(16, '-');
    EXPECT_NE(text.find("\n7fc0 : " + d16 + " " + d16 + " " + d16 + " " + std::string(15, '-') + "x \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n8000 : x"), std::string::npos) << text;
}

TEST(MemoryMap, MemsizeEndsTheRows) {
    OutputRun r;
    // 999 is $3C0 + 39, the eighth place of the third group. The memory size of 1000 falls inside
    // this row, which is still printed to its full width, with dashes for the rest.
    r.store(999, {1});
    r.store(1024, {1});  // beyond the memory size: not shown
    print_memory_map(r.listing, r.image, 1000);
    std::string text = r.listing_text();
    EXPECT_NE(text.find("\n03c0 : " + std::string(16, '-') + " " + std::string(16, '-') + " " + std::string(7, '-') +
                        "x" + std::string(8, '-') + " " + std::string(16, '-') + " \n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("0400"), std::string::npos);
}

// ---------------------------------------------------------------- debug file

TEST(DebugFile, HeaderChecksum) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    // Before each byte is added, the 16-bit sum is rotated left by one bit: $61, then $C2 + $62 =
    // $124, then $248 + $63 = $2AB.
    EXPECT_EQ(DebugInfo::header_checksum(abc, 3), 0x02AB);
    EXPECT_EQ(DebugInfo::header_checksum(abc, 0), 0);
    // The top bit comes round to bit 0.
    const uint8_t rotate[] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The nine zero bytes after $80 rotate the sum nine times. Bit 7 reaches the top after eight
    // of them and comes round to bit 0 with the ninth.
    EXPECT_EQ(DebugInfo::header_checksum(rotate, sizeof rotate), 0x0001);
    const uint8_t ff[] = {0xFF, 0xFF};
    EXPECT_EQ(DebugInfo::header_checksum(ff, 2), 0x02FD);
}

// The debug file alone, over in-memory files (with the failing names of
// TestFiles), a console and a reporter of its own.
struct Debug {
    TestFiles files;
    FILE* console = tmpfile();
    test::RecordingReporter reporter;
    // Declared last because it is built from the three members above, and so it is destroyed
    // before them.
    DebugInfo d{files, reporter, console};
    size_t header = 0;

    ~Debug() {
        // Runs a second time when bytes() has already closed the file. It comes before the console
        // is closed, as the debug file was given that stream.
        d.close();
        fclose(console);
    }
    // Opens a.dbg with a small header; body() then gives what follows it.
    void open() {
        // A failed ASSERT leaves just this function, not the calling test; `header` then stays 0.
        ASSERT_TRUE(d.create("a.dbg", "t", 0, 0, "n"));
        // 26 bytes of text up to and including the \x1A, and 5 bytes after it.
        header = 26 + 5;
    }
    // Closes the file and puts it in place, as a run that succeeds does.
    std::string bytes() {
        // Closing comes first so that buffered bytes are written out before the file is put in
        // place.
        d.close();
        files.commit_pending("a.dbg");
        auto it = files.files.find("a.dbg");
        return it == files.files.end() ? "<none>" : it->second;
    }
    // If the file is missing or shorter than its header, substr throws and the test fails.
    std::string body() { return bytes().substr(header); }
};

TEST(DebugFile, HeaderBlockBytes) {
    Debug r;
    ASSERT_TRUE(r.d.create("a.dbg", "This is a Quellmoor source-level debug information file", 60, 0,
                           "Copyright (C) 2026 The QZ05 Developers"));
    // T = 117, B = 122: '0' + 1 and '0' + 58.
    std::string expected = std::string("INFO1j\b\b\b\b\b\b") +
                           "This is a Quellmoor source-level debug information file [0.60]\r\n" +
                           "Copyright (C) 2026 The QZ05 Developers\r\n\x1A" + std::string(1, '\0') +
                           std::string("\x00\x01\xC9\xA7", 4);
    EXPECT_EQ(r.bytes(), expected);

    Debug other;
    // 999 is printed as 9.99. The two characters after INFO give the header's size in units of 64
    // and of 1, counted from '0': 'O' is '0' + 31, which is 26 + 5, just as 1 * 64 + 58 is 122
    // above.
    ASSERT_TRUE(other.d.create("a.dbg", "t", 999, 6, "n"));
    // The lengths are passed because the second literal starts with zero bytes, where a plain C
    // string would end.
    EXPECT_EQ(other.bytes(),
              std::string("INFO0O\b\b\b\b\b\bt [9.99]\r\nn\r\n\x1A", 26) + std::string("\x00\x00\x07\x68\xB8", 5));
    // The small header that the other tests start with.
    Debug small;
    small.open();
    EXPECT_EQ(small.bytes().size(), small.header);
}

TEST(DebugFile, CreationFailures) {
    Debug r;
    // The highest version accepted in these tests is 999. 1000 is refused before a file is opened,
    // which the empty list below proves.
    EXPECT_FALSE(r.d.create("a.dbg", "t", 1000, 0, "n"));
    EXPECT_TRUE(r.files.created.empty());
    r.files.uncreatable.insert("b.dbg");
    EXPECT_FALSE(r.d.create("b.dbg", "t", 1, 0, "n"));
    r.files.full.insert("c.dbg");
    EXPECT_FALSE(r.d.create("c.dbg", "t", 1, 0, "n"));
    // c.dbg could be opened but its header could not be written, so it is dropped. b.dbg was never
    // created and must not appear here.
    EXPECT_EQ(r.files.removed, std::vector<std::string>{"c.dbg"});
    EXPECT_FALSE(r.d.is_open());
}

TEST(DebugFile, SymbolRecords) {
    struct Case {
        int32_t value;
        // Bit 7 is set in the symbol itself when the value does not fit in 0 to $FFFF, so
        // write_symbol changes its argument. That bit tells a reader that four value bytes follow
        // instead of two, high byte first.
        uint8_t flags_after;
        std::string bytes;
    } cases[] = {
        {1, 0x50, std::string("\x03sym\x50\x00\x01", 7)},
        {0xFFFF, 0x50, std::string("\x03sym\x50\xFF\xFF", 7)},
        {-1, 0xD0, std::string("\x03sym\xD0\xFF\xFF\xFF\xFF", 9)},
        {0x10000, 0xD0, std::string("\x03sym\xD0\x00\x01\x00\x00", 9)},
    };
    for (const Case& c : cases) {
        Debug r;
        r.open();
        Symbol s;
        s.name = "sym";
        s.type = SymFixed;
        s.flags = 0x50;
        s.value = c.value;
        r.d.write_symbol(s);
        EXPECT_EQ(s.flags, c.flags_after) << c.value;
        EXPECT_EQ(r.body(), c.bytes) << c.value;
    }
}

struct LineCase {
    const char* what;
    std::vector<std::tuple<uint16_t, int16_t, int32_t>> lines;  // address, file, line
    std::vector<uint8_t> bytes;
};

TEST(DebugFile, LineRecords) {
    const LineCase cases[] = {
        {"no code", {}, {0x00}},
        {"consecutive lines: one long record, then short ones",
         {{0x100, 0, 1}, {0x102, 0, 2}, {0x105, 0, 3}},
         {0x80, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x01, 0x03, 0x00}},
        {"the same line again writes nothing",
         {{0x100, 0, 5}, {0x101, 0, 5}, {0x102, 0, 6}},
         {0x80, 0x00, 0x05, 0x01, 0x00, 0x01, 0x02, 0x00}},
        {"a lower line",
         {{0x100, 0, 10}, {0x102, 0, 4}},
         {0x80, 0x00, 0x0A, 0x01, 0x00, 0x80, 0x00, 0x04, 0x01, 0x02, 0x00}},
        {"255 bytes on is short, 256 is long",
         {{0x100, 0, 1}, {0x1FF, 0, 2}, {0x2FF, 0, 3}},
         {0x80, 0x00, 0x01, 0x01, 0x00, 0x01, 0xFF, 0x80, 0x00, 0x03, 0x02, 0xFF, 0x00}},
        {"127 lines on is short, 128 is long",
         {{0x100, 0, 1}, {0x101, 0, 128}, {0x102, 0, 256}},
         {0x80, 0x00, 0x01, 0x01, 0x00, 0x7F, 0x01, 0x80, 0x01, 0x00, 0x01, 0x02, 0x00}},
        {"another file",
         {{0x100, 0, 1}, {0x101, 1, 2}},
         {0x80, 0x00, 0x01, 0x01, 0x00, 0x81, 0x00, 0x02, 0x01, 0x01, 0x00}},
        {"file numbers keep 7 bits", {{0x100, 200, 1}}, {0xC8, 0x00, 0x01, 0x01, 0x00, 0x00}},
        {"the first statement at an address wins",
         {{0x100, 0, 7}, {0x100, 1, 3}},
         {0x80, 0x00, 0x07, 0x01, 0x00, 0x00}},
        {"collected out of order, written by address",
         {{0x180, 0, 2}, {0x100, 0, 1}},
         {0x80, 0x00, 0x01, 0x01, 0x00, 0x01, 0x80, 0x00}},
        {"the address step limit is computed in 16 bits",
         {{0xFF80, 0, 1}, {0xFF81, 0, 2}},
         {0x80, 0x00, 0x01, 0xFF, 0x80, 0x80, 0x00, 0x02, 0xFF, 0x81, 0x00}},
        {"lines keep their low 16 bits", {{0x100, 0, 70000}}, {0x80, 0x11, 0x70, 0x01, 0x00, 0x00}},
    };
    for (const LineCase& c : cases) {
        Debug r;
        r.open();
        for (auto [address, file, line] : c.lines) r.d.add_line(address, file, line);
        // Comes after the last add_line, as the records are ordered by address here and not as
        // they are collected.
        r.d.write_lines();
        std::string bytes = r.body();
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), c.bytes) << c.what;
    }
}

TEST(DebugFile, FailedWriteOfTheLineTableExitsWith2) {
    // The disk fills up after the header: the line table cannot be written.
    Debug r;
    // Set before the file is opened, because the kind of stream is chosen at that moment. The 31
    // bytes of the header fit, which leaves 33.
    r.files.quota["a.dbg"] = 64;
    r.open();
    // The line goes up by 200 each time, too much for a short record, so the table takes 5 bytes
    // per entry, about 5000 in total.
    for (int i = 0; i < 1000; ++i) r.d.add_line(uint16_t(2 * i), 0, 1 + 200 * i);
    int code = -1;
    try {
        r.d.write_lines();
    } catch (const AsmExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 2);
    // The file is already closed when the exception arrives, so the destructor finds no open file.
    EXPECT_FALSE(r.d.is_open());
    EXPECT_EQ(read_all(r.console), "Can't create output file a.dbg.\n");
    EXPECT_EQ(r.files.removed, std::vector<std::string>{"a.dbg"});
}

TEST(DebugFile, ThirtyThousandConsecutiveLines) {
    Debug r;
    r.open();
    for (int32_t i = 0; i < 30000; ++i) r.d.add_line(uint16_t(2 * i), 0, i + 1);
    r.d.write_lines();
    std::string bytes = r.body();
    // One long record of 5 bytes, 29999 short ones of 2 bytes and the closing 0.
    ASSERT_EQ(bytes.size(), 5u + 29999u * 2u + 1u);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x80\x00\x01\x00\x00\x01\x02", 7));
    // Starts behind the long record and goes pair by pair; the condition keeps the closing 0 out.
    // ASSERT stops at the first wrong pair instead of reporting thousands.
    for (size_t i = 5; i + 1 < bytes.size(); i += 2) {
        ASSERT_EQ(bytes[i], 1) << i;
        ASSERT_EQ(bytes[i + 1], 2) << i;
    }
    EXPECT_EQ(bytes.back(), 0);
}

}  // namespace
}  // namespace qz05
