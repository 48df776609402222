// Host file layer: the in-memory files behave like the disk for everything
// the assembler does with them, and the disk layer refuses what it must.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/host_file.h"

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

TEST(MemoryFiles, RawReadAndLookupThroughHostPath) {
    MemoryFiles m;
    m.files["inc/x.a05"] = "0123456789";
    const int h = m.open_raw("inc\\x.a05");  // found under its host path
    ASSERT_GE(h, 0);
    char buf[16] = {};
    EXPECT_EQ(m.read_raw(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // Every handle reads from the start, on its own.
    const int h2 = m.open_raw("inc/x.a05");
    ASSERT_GE(h2, 0);
    EXPECT_NE(h2, h);
    EXPECT_EQ(m.read_raw(h2, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "01");
    EXPECT_EQ(m.read_raw(h, buf, 16), 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(m.read_raw(h, buf, 16), 0);
    EXPECT_EQ(m.read_raw(h2, buf, 16), 8);
    EXPECT_EQ(std::string(buf, 8), "23456789");
    m.close_raw(h2);
    m.close_raw(h);
    EXPECT_EQ(m.read_raw(h, buf, 16), 0);  // closed handle
    EXPECT_EQ(m.open_raw("missing.a05"), -1);
}

TEST(MemoryFiles, FailingReadsAndPendingRemovals) {
    MemoryFiles m;
    m.files["a.a05"] = "0123456789";
    m.failing_read = 2;  // the second read and every one after it
    const int h = m.open_raw("a.a05");
    char buf[4];
    EXPECT_EQ(m.read_raw(h, buf, 4), 4);
    EXPECT_FALSE(m.read_failed());
    EXPECT_EQ(m.read_raw(h, buf, 4), -long(EIO));
    EXPECT_EQ(m.read_raw(h, buf, 4), -long(EIO));
    EXPECT_TRUE(m.read_failed());
    m.close_raw(h);

    // A removal happens when it is committed, never before or when dropped.
    m.files["a.bin"] = "old";
    m.remove_pending("a.bin");
    EXPECT_EQ(m.files.count("a.bin"), 1u);
    m.discard_pending(nullptr);
    EXPECT_EQ(m.files.count("a.bin"), 1u);
    m.remove_pending("a.bin");
    EXPECT_EQ(m.commit_all_pending(), "");
    EXPECT_EQ(m.files.count("a.bin"), 0u);
}

TEST(MemoryFiles, PendingOutputsAppearOnlyWhenCommitted) {
    MemoryFiles m;
    m.files["a.bin"] = "old";
    FILE* f = m.open_pending("a.bin", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(m.files["a.bin"], "old");
    // What is being written never opens as an input.
    EXPECT_EQ(m.open_raw((std::string("a.bin") + MemoryFiles::kPendingSuffix).c_str()), -1);
    EXPECT_TRUE(m.commit_pending("a.bin"));
    EXPECT_EQ(m.files["a.bin"], "new");
    EXPECT_EQ(m.files.size(), 1u);

    f = m.open_pending("a.bin", "wb");
    std::fputs("newer", f);
    std::fclose(f);
    m.discard_pending(nullptr);
    EXPECT_EQ(m.files["a.bin"], "new");
    EXPECT_EQ(m.files.size(), 1u);
    EXPECT_FALSE(m.commit_pending("a.bin"));
}

TEST(MemoryFiles, ProtectedFilesNeverOpenForReading) {
    MemoryFiles m;
    m.files["a.lst"] = "listing";
    m.protect(m.key("./a.lst"));
    EXPECT_FALSE(m.asked_for(m.key("a.lst")));
    EXPECT_EQ(m.open_raw("a.lst"), -1);
    EXPECT_TRUE(m.asked_for(m.key("a.lst"))) << "the refusal is remembered";
    EXPECT_TRUE(m.key("a.lst").same_file(m.key("./a.lst")));
    EXPECT_FALSE(m.key("a.lst").same_file(m.key("b.lst")));
    // Two names of files that do not exist are the same when they are.
    EXPECT_TRUE(m.key("x.bin").same_file(m.key("x.bin")));
}

TEST(MemoryFiles, RemovedFileReadsAsEndedForAnOpenHandle) {
    MemoryFiles m;
    m.files["a.a05"] = "nop\n";
    const int h = m.open_raw("a.a05");
    m.remove("a.a05");
    char buf[8];
    EXPECT_EQ(m.read_raw(h, buf, 8), 0);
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
    EXPECT_EQ(d.open_pending(dir.c_str(), "w"), nullptr);
}

TEST_F(DiskFilesTest, BackslashNamesReachTheFileAndRawReadsRefill) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    const std::string dos = dir + "\\sub\\f.a05";
    FILE* f = d.open_pending(dos.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string content(10000, 'a');
    content[8192] = 'b';
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    ASSERT_TRUE(d.commit_pending(dos.c_str()));

    // Read by another run: this one's outputs never open as its inputs.
    DiskFiles r;
    EXPECT_EQ(d.open_raw(dos.c_str()), -1);
    const int h = r.open_raw(dos.c_str());
    ASSERT_GE(h, 0);
    char buf[8192];
    EXPECT_EQ(r.read_raw(h, buf, sizeof buf), 8192);
    EXPECT_EQ(r.read_raw(h, buf, sizeof buf), 10000 - 8192);
    EXPECT_EQ(buf[0], 'b');
    EXPECT_EQ(r.read_raw(h, buf, sizeof buf), 0);
    r.close_raw(h);
}

TEST_F(DiskFilesTest, ARegularFileReadsToItsSizeAndKeepsItsKeyFromTheOpen) {
    const std::string name = dir + "/f.a05";
    std::string content(10000, 'a');
    for (size_t i = 0; i < content.size(); i += 1000) content[i] = char('0' + i / 1000);
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    const int h = d.open_raw(name.c_str());
    ASSERT_GE(h, 0);
    const FileKey at_open = d.key(name.c_str());
    char buf[8192];
    // Reads one after another: small and whole ones, a short one at the
    // end and reads past it.
    const struct {
        size_t ask;
        size_t got;
        char first;
    } steps[] = {{100, 100, '0'}, {900, 900, 'a'}, {4000, 4000, '1'}, {8192, 5000, '5'}, {8192, 0, 0}, {1, 0, 0}};
    size_t at = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << at << " ask " << s.ask);
        ASSERT_EQ(d.read_raw(h, buf, s.ask), long(s.got));
        if (s.got != 0) {
            EXPECT_EQ(buf[0], s.first);
            EXPECT_EQ(std::string(buf, s.got), content.substr(at, s.got));
        }
        at += s.got;
    }
    // The key is the one the file had when it was opened, even once it
    // has changed.
    {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("changed", f);
        std::fclose(f);
    }
    const FileKey k = d.key_of(h);
    EXPECT_EQ(k.size, 10000);
    EXPECT_EQ(k.inode, at_open.inode);
    EXPECT_EQ(k.mtime_ns, at_open.mtime_ns);
    d.close_raw(h);
    const int h2 = d.open_raw(name.c_str());
    ASSERT_GE(h2, 0);
    EXPECT_EQ(d.key_of(h2).size, 7);
    d.close_raw(h2);
}

std::string file_text(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return "<none>";
    std::string s = read_all(f);
    std::fclose(f);
    return s;
}

void write_file(const std::string& name, const std::string& text) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Entries of the folder besides . and ..
int entries(const std::string& dir) {
    std::string cmd = "test $(ls -A '" + dir + "' | wc -l) -eq ";
    for (int n = 0; n < 10; ++n)
        if (std::system((cmd + std::to_string(n)).c_str()) == 0) return n;
    return -1;
}

TEST_F(DiskFilesTest, PendingOutputReplacesTheTargetOnlyWhenCommitted) {
    const std::string file = dir + "/o.bin";
    const std::string hard = dir + "/hard.bin";
    write_file(file, "old");
    ASSERT_EQ(link(file.c_str(), hard.c_str()), 0);
    FILE* f = d.open_pending(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(file_text(file), "old");
    EXPECT_EQ(entries(dir), 3);  // the temporary file beside it
    EXPECT_TRUE(d.commit_pending(file.c_str()));
    EXPECT_EQ(file_text(file), "new");
    EXPECT_EQ(file_text(hard), "old");  // a hard link keeps the old contents
    EXPECT_EQ(entries(dir), 2);

    f = d.open_pending(file.c_str(), "wb");
    std::fputs("newer", f);
    std::fclose(f);
    d.discard_pending(nullptr);
    EXPECT_EQ(file_text(file), "new");
    EXPECT_EQ(entries(dir), 2);
}

TEST_F(DiskFilesTest, AFatalSignalLeavesThePreviousFileWholeAndNoTemporaryFile) {
    // Every signal whose default action ends the process, whether it comes
    // from outside or from a fault.
    const std::string file = dir + "/a.lst";
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE,
                    SIGRTMIN, SIGABRT, SIGSEGV}) {
        SCOPED_TRACE(testing::Message() << "signal " << sig);
        // A fault signal that a sanitizer has taken stays the sanitizer's.
        struct sigaction now {};
        ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
        if (now.sa_handler != SIG_DFL) continue;
        write_file(file, "the old listing, whole");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FILE* g = d.open_pending(file.c_str(), "w");
            if (!g) _exit(1);
            std::fputs("half", g);
            std::fflush(g);
            std::raise(sig);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(file_text(file), "the old listing, whole");
        EXPECT_EQ(entries(dir), 1);
    }
}

TEST_F(DiskFilesTest, ALongNameGetsATemporaryNameWithinTheLimit) {
    // A name of 250 bytes, the temporary name would pass 255 bytes.
    const std::string file = dir + "/" + std::string(246, 'o') + ".bin";
    FILE* f = d.open_pending(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_TRUE(d.commit_pending(file.c_str()));
    EXPECT_EQ(file_text(file), "new");
    EXPECT_EQ(entries(dir), 1);
}

TEST_F(DiskFilesTest, ARunThatWroteNothingRemovesOnlyARegularFile) {
    const std::string file = dir + "/o.bin";
    write_file(file, "old");
    d.remove_pending(file.c_str());
    EXPECT_EQ(file_text(file), "old") << "not before the commit";
    EXPECT_TRUE(d.commit_pending(file.c_str()));
    EXPECT_EQ(file_text(file), "<none>");
    d.remove_pending("/dev/null");
    EXPECT_TRUE(d.commit_pending("/dev/null"));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(DiskFilesTest, PendingOutputNeverReplacesADirectoryThatTookTheTargetsPlace) {
    const std::string file = dir + "/o.bin";
    write_file(file, "old");
    FILE* f = d.open_pending(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    EXPECT_FALSE(d.commit_pending(file.c_str()));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(entries(dir), 1);  // the temporary file is gone
}

TEST_F(DiskFilesTest, PendingOutputThroughALinkKeepsTheLink) {
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    const std::string target = dir + "/real/o.s19";
    const std::string link = dir + "/o.s19";
    write_file(target, "old");
    ASSERT_EQ(symlink("real/o.s19", link.c_str()), 0);
    FILE* f = d.open_pending(link.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(entries(dir + "/real"), 2);  // written beside the file the link names
    EXPECT_TRUE(d.commit_pending(link.c_str()));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(file_text(target), "new");
}

TEST_F(DiskFilesTest, DevicesAreWrittenDirectly) {
    FILE* f = d.open_pending("/dev/null", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("gone", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_TRUE(d.commit_pending("/dev/null"));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // A folder that is missing, or a directory as the target: no file.
    EXPECT_EQ(d.open_pending((dir + "/none/o.bin").c_str(), "wb"), nullptr);
    EXPECT_EQ(d.open_pending(dir.c_str(), "wb"), nullptr);
}

TEST_F(DiskFilesTest, APipeIsReadOnceAndServedAgain) {
    const std::string fifo = dir + "/p.a05";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cmd = "printf ' nop\\n' > '" + fifo + "' &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    char buf[16];
    FileKey first;
    for (int round = 0; round < 3; ++round) {
        const int h = d.open_raw(fifo.c_str());
        ASSERT_GE(h, 0);
        if (round == 0) first = d.key_of(h);
        EXPECT_EQ(d.read_raw(h, buf, sizeof buf), 5);
        EXPECT_EQ(std::string(buf, 5), " nop\n");
        EXPECT_EQ(d.read_raw(h, buf, sizeof buf), 0);
        // The same file in every pass, however much of it was read.
        EXPECT_TRUE(d.key_of(h).same_stamp(first));
        d.close_raw(h);
    }
}

TEST_F(DiskFilesTest, ADeviceIsReadOnlyAsFarAsAskedAndNotPastTheLimit) {
    const int h = d.open_raw("/dev/zero");
    ASSERT_GE(h, 0);
    std::string buf(1 << 20, 'x');
    long total = 0;
    long got;
    while ((got = d.read_raw(h, buf.data(), buf.size())) > 0) total += got;
    EXPECT_EQ(total, long(kCopyLimit));
    EXPECT_EQ(got, -long(EFBIG));
    EXPECT_EQ(d.read_raw(h, buf.data(), 1), -long(EFBIG));
    d.close_raw(h);
    // Served again from the start, as the second pass reads it.
    const int again = d.open_raw("/dev/zero");
    EXPECT_EQ(d.read_raw(again, buf.data(), 16), 16);
    d.close_raw(again);
}

TEST_F(DiskFilesTest, ARegularFileUnderDevGetsATemporaryFileToo) {
    // A tmpfs folder such as /dev/shm is no device: its files are written
    // beside their target and put in place whole.
    char tmpl[] = "/dev/shm/qz05hostXXXXXX";
    if (!mkdtemp(tmpl)) GTEST_SKIP() << "no /dev/shm";
    const std::string shm = tmpl;
    const std::string file = shm + "/p.bin";
    write_file(file, "old");
    FILE* f = d.open_pending(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(entries(shm), 2);
    EXPECT_EQ(file_text(file), "old");
    EXPECT_TRUE(d.commit_pending(file.c_str()));
    EXPECT_EQ(file_text(file), "new");
    ASSERT_EQ(std::system(("rm -rf '" + shm + "'").c_str()), 0);
}

TEST_F(DiskFilesTest, ProtectedOutputsNeverOpenForReading) {
    const std::string file = dir + "/a.lst";
    write_file(file, "listing");
    d.protect(d.key((dir + "/./a.lst").c_str()));
    EXPECT_EQ(d.open_raw(file.c_str()), -1);
    EXPECT_TRUE(d.asked_for(d.key(file.c_str())));
    // Two spellings of a file that does not exist yet are the same file.
    EXPECT_TRUE(d.key((dir + "/n.bin").c_str())
                    .same_file(d.key((dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/n.bin").c_str())));
    EXPECT_FALSE(d.key((dir + "/n.bin").c_str()).same_file(d.key(file.c_str())));
}

}  // namespace
}  // namespace qz05
