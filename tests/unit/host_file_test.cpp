// Host file layer: the in-memory files behave like the disk for everything
// the assembler does with them, and the disk layer refuses what it must.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "driver/host_file.h"

namespace qz05 {
namespace {

std::string read_all(FILE* f) {
    std::string s;
    char buf[7];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

TEST(HostPath, BackslashesBecomeSlashes) {
    EXPECT_EQ(host_path("a\\b\\c.a05"), "a/b/c.a05");
    EXPECT_EQ(host_path("c:\\asm"), "c:/asm");
    EXPECT_EQ(host_path("plain"), "plain");
    EXPECT_EQ(host_path(""), "");
    EXPECT_EQ(host_path(nullptr), "");
}

TEST(MemoryFiles, RawReadSeekAndLookupThroughHostPath) {
    MemoryFiles m;
    m.files["inc/x.a05"] = "0123456789";
    const int h = m.open_raw("inc\\x.a05");  // found under its host path
    ASSERT_GE(h, 0);
    char buf[16] = {};
    EXPECT_EQ(m.read_raw(h, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(m.read_raw(h, buf, 16), 6u);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(m.read_raw(h, buf, 16), 0u);
    EXPECT_TRUE(m.seek_raw(h, 8));
    EXPECT_EQ(m.read_raw(h, buf, 16), 2u);
    EXPECT_FALSE(m.seek_raw(h, -1));
    m.close_raw(h);
    EXPECT_EQ(m.read_raw(h, buf, 16), 0u);  // closed handle
    EXPECT_EQ(m.open_raw("missing.a05"), -1);
}

TEST(MemoryFiles, ReadStreamsIncludingEmptyFiles) {
    MemoryFiles m;
    m.files["d.bin"] = std::string("\x00\x01\xff", 3);
    m.files["empty.hex"] = "";
    FILE* f = m.open_stream("d.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), std::string("\x00\x01\xff", 3));
    std::fclose(f);
    f = m.open_stream("empty.hex", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
    EXPECT_EQ(m.open_stream("none.bin", "rb"), nullptr);
}

TEST(MemoryFiles, WrittenStreamsLandInTheTableOnClose) {
    MemoryFiles m;
    FILE* f = m.open_stream("out\\a.s19", "w");
    ASSERT_NE(f, nullptr);
    char big[9000];
    std::setvbuf(f, big, _IOFBF, sizeof big);  // as the listing does
    std::fputs("S1050100A60152\n", f);
    std::fclose(f);
    ASSERT_EQ(m.files.count("out/a.s19"), 1u);
    EXPECT_EQ(m.files["out/a.s19"], "S1050100A60152\n");

    f = m.open_stream("out/a.s19", "a");
    std::fputs("S5030001FB\n", f);
    std::fclose(f);
    EXPECT_EQ(m.files["out/a.s19"], "S1050100A60152\nS5030001FB\n");

    f = m.open_stream("out/a.s19", "w");  // truncates at once
    EXPECT_EQ(m.files["out/a.s19"], "");
    std::fputs("x", f);
    m.remove_output("out/a.s19");  // removed while open: not brought back
    std::fclose(f);
    EXPECT_EQ(m.files.count("out/a.s19"), 0u);
}

TEST(MemoryFiles, RemovedFileReadsAsEndedForAnOpenHandle) {
    MemoryFiles m;
    m.files["a.a05"] = "nop\n";
    const int h = m.open_raw("a.a05");
    m.remove_output("a.a05");
    char buf[8];
    EXPECT_EQ(m.read_raw(h, buf, 8), 0u);
    m.close_raw(h);
    EXPECT_EQ(m.open_raw("a.a05"), -1);
}

class DiskFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qz05hostXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
    DiskFiles d;
};

TEST_F(DiskFilesTest, DirectoriesNeverOpenForReading) {
    EXPECT_EQ(d.open_raw(dir.c_str()), -1);
    EXPECT_EQ(d.open_stream(dir.c_str(), "r"), nullptr);
    EXPECT_EQ(d.open_stream(dir.c_str(), "rb"), nullptr);
    EXPECT_EQ(d.open_stream(dir.c_str(), "w"), nullptr);
}

TEST_F(DiskFilesTest, BackslashNamesReachTheFileAndRawReadsRefill) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    const std::string dos = dir + "\\sub\\f.a05";
    FILE* f = d.open_stream(dos.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string content(10000, 'a');
    content[8192] = 'b';
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);

    const int h = d.open_raw(dos.c_str());
    ASSERT_GE(h, 0);
    char buf[8192];
    EXPECT_EQ(d.read_raw(h, buf, sizeof buf), 8192u);
    EXPECT_EQ(d.read_raw(h, buf, sizeof buf), 10000u - 8192u);
    EXPECT_EQ(buf[0], 'b');
    EXPECT_EQ(d.read_raw(h, buf, sizeof buf), 0u);
    EXPECT_TRUE(d.seek_raw(h, 8192));
    EXPECT_EQ(d.read_raw(h, buf, 1), 1u);
    EXPECT_EQ(buf[0], 'b');
    EXPECT_FALSE(d.seek_raw(h, -5));
    d.close_raw(h);
}

TEST_F(DiskFilesTest, RemoveOutputTouchesOnlyRegularFiles) {
    const std::string file = dir + "/o.bin";
    const std::string link = dir + "/l.bin";
    FILE* f = d.open_stream(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    d.remove_output(link.c_str());  // a link is not removed
    d.remove_output(dir.c_str());   // nor a directory
    d.remove_output("/dev/null");   // nor a device
    struct stat st;
    EXPECT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(stat("/dev/null", &st), 0);
    d.remove_output(file.c_str());
    EXPECT_NE(stat(file.c_str(), &st), 0);
}

}  // namespace
}  // namespace qz05
