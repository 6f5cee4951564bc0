// Opening files that someone else could have planted: every kind of entry
// with and without links allowed, the words of each refusal, and the bound
// of whole reads.
#include "support/untrusted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "test_files.h"

namespace {

using Outcome = velko::UntrustedFile::Outcome;
using velko::Links;
using velko::UntrustedFile;

class UntrustedTest : public scratch::DirTest {
  protected:
    UntrustedTest() : DirTest("velko_untrusted_") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
        testfiles::WriteFile(dir_ + "/file", "text\n");
        ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(mkdir((dir_ + "/dir").c_str(), 0700), 0);
        ASSERT_EQ(symlink("file", (dir_ + "/link").c_str()), 0);
        ASSERT_EQ(symlink("nothing", (dir_ + "/dangling").c_str()), 0);
        ASSERT_EQ(symlink("fifo", (dir_ + "/linktofifo").c_str()), 0);
    }
};

// Each kind of entry, as a caller that allows links and one that does not
// finds it; none of the opens may block (a FIFO without a writer would).
TEST_F(UntrustedTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    struct Case {
        std::string path;
        Links links;
        Outcome outcome;
        const char* reason;
        int error;
    } cases[] = {
        {"file", Links::kRefuse, Outcome::kOpened, "", 0},
        {"link", Links::kFollow, Outcome::kOpened, "", 0},
        {"link", Links::kRefuse, Outcome::kLink, "a symbolic link", ELOOP},
        {"dangling", Links::kFollow, Outcome::kMissing, nullptr, ENOENT},
        {"dangling", Links::kRefuse, Outcome::kLink, "a symbolic link", ELOOP},
        {"fifo", Links::kFollow, Outcome::kNotRegular, "a FIFO, not a regular file", EINVAL},
        {"linktofifo", Links::kFollow, Outcome::kNotRegular, "a FIFO, not a regular file", EINVAL},
        {"dir", Links::kRefuse, Outcome::kNotRegular, "a directory, not a regular file", EISDIR},
        {"/dev/zero", Links::kFollow, Outcome::kNotRegular,
         "a character device, not a regular file", EINVAL},
        {"missing", Links::kFollow, Outcome::kMissing, nullptr, ENOENT},
        {"file/below", Links::kFollow, Outcome::kMissing, nullptr, ENOTDIR},
        {"", Links::kFollow, Outcome::kMissing, nullptr, ENOENT},
    };
    alarm(10);  // a blocked open ends the program instead of hanging it
    for (const Case& c : cases) {
        const std::string path =
            c.path.empty() || c.path[0] == '/' ? c.path : dir_ + "/" + c.path;
        SCOPED_TRACE(path);
        UntrustedFile f = UntrustedFile::Open(path.c_str(), c.links);
        EXPECT_EQ(f.outcome(), c.outcome);
        EXPECT_EQ(static_cast<bool>(f), c.outcome == Outcome::kOpened);
        EXPECT_EQ(f.error(), c.error);
        EXPECT_EQ(f.Reason(), c.reason ? std::string(c.reason) : std::strerror(c.error));
        if (f) {
            EXPECT_GE(f.fd(), 3);
            EXPECT_TRUE(S_ISREG(f.status().st_mode));
            // Reads behave as usual, and no command started later inherits it.
            EXPECT_EQ(fcntl(f.fd(), F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(fcntl(f.fd(), F_GETFD) & FD_CLOEXEC, 0);
        } else {
            EXPECT_LT(f.fd(), 0);
        }
    }
    alarm(0);
}

TEST_F(UntrustedTest, WholeReadsStopAtTheirLimit) {
    const std::string path = dir_ + "/file";  // five bytes
    struct Case {
        size_t limit;
        bool whole;
        std::string text;
    } cases[] = {
        {100, true, "text\n"},
        {5, true, "text\n"},
        {4, false, "text"},
        {0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        UntrustedFile f = UntrustedFile::Open(path.c_str(), Links::kRefuse);
        ASSERT_TRUE(f);
        std::string text = "old";
        EXPECT_EQ(f.ReadAll(text, c.limit), c.whole);
        EXPECT_EQ(text, c.text);
        if (!c.whole) {
            EXPECT_EQ(f.outcome(), Outcome::kTooLarge);
            EXPECT_EQ(f.error(), EFBIG);
            EXPECT_EQ(f.Reason(), "larger than " + std::to_string(c.limit) + " bytes");
        }
    }
    // The size seen, for a caller that reads into an area of its own.
    {
        UntrustedFile f = UntrustedFile::Open(path.c_str(), Links::kRefuse);
        EXPECT_TRUE(f.SizeWithin(5));
        EXPECT_TRUE(f);
        EXPECT_FALSE(f.SizeWithin(4));
        EXPECT_EQ(f.outcome(), Outcome::kTooLarge);
        EXPECT_EQ(f.Reason(), "larger than 4 bytes");
    }
    // A file larger than the block the reader takes at a time.
    const std::string big(200000, 'b');
    testfiles::WriteFile(path, big);
    UntrustedFile f = UntrustedFile::Open(path.c_str(), Links::kRefuse);
    std::string text;
    ASSERT_TRUE(f.ReadAll(text, big.size()));
    EXPECT_EQ(text, big);
    // Nothing is read through a file that was refused.
    UntrustedFile fifo = UntrustedFile::Open((dir_ + "/fifo").c_str(), Links::kFollow);
    EXPECT_FALSE(fifo.ReadAll(text, 100));
    EXPECT_EQ(text, "");
}

TEST_F(UntrustedTest, ReleaseHandsTheDescriptorOn) {
    UntrustedFile f = UntrustedFile::Open((dir_ + "/file").c_str(), Links::kRefuse);
    ASSERT_TRUE(f);
    const int fd = f.Release();
    EXPECT_LT(f.fd(), 0);
    char c;
    EXPECT_EQ(read(fd, &c, 1), 1);
    EXPECT_EQ(close(fd), 0);
    // Read and write access, for a caller that changes the file in place.
    UntrustedFile rw = UntrustedFile::Open((dir_ + "/file").c_str(), Links::kRefuse, O_RDWR);
    ASSERT_TRUE(rw);
    EXPECT_EQ(fcntl(rw.fd(), F_GETFL) & O_ACCMODE, O_RDWR);
    rw.Close();
    EXPECT_LT(rw.fd(), 0);
}

}  // namespace
