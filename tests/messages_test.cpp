// Tests of the messages, the run log and CreateTextFile. Every test uses a
// run log of its own name in /tmp and removes it; whatever is planted at the
// log's path points into a private temporary directory.
#include "support/messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>

#include "support/textfile.h"
#include "tests/scratch_dir.h"
#include "tests/test_files.h"

namespace {

using namespace testfiles;

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The name is fixed before any death test re-runs this process, so
        // the child process uses the same log as the test that starts it.
        setenv("MESSAGES_TEST_NAME", ("messages_test_" + std::to_string(getpid())).c_str(), 0);
        name_ = std::getenv("MESSAGES_TEST_NAME");
        my_name = name_.c_str();
        logPath_ = "/tmp/" + name_ + ".log";
        unlink(logPath_.c_str());
        flUseLog = true;
    }
    void TearDown() override {
        unlink(logPath_.c_str());
        if (scratch_) {
            ASSERT_TRUE(scratch_->Remove()) << dir_;
        }
        flUseLog = false;
    }
    // A private directory, made only by tests without death tests: a death
    // test's child process runs SetUp again but never TearDown.
    void MakeDir() {
        scratch_.emplace("messages_test.");
        ASSERT_TRUE(scratch_->made()) << strerror(scratch_->error());
        dir_ = scratch_->path();
    }
    std::string dir_, name_, logPath_;
    std::optional<scratch::Dir> scratch_;
};

// ---- console messages ---------------------------------------------------------

TEST_F(MessagesTest, ErrorMsgTypesAndTheTextLeftInLine) {
    testing::internal::CaptureStderr();
    ErrorMsg(ERRMSG_SILENT, 0, "silent %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(Line, "silent 1");

    testing::internal::CaptureStderr();
    ErrorMsg(ERRMSG_WARNING, 0, "can't open file, %s", "/x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: can't open file, /x\n");

    // Line itself as a value.
    ErrorMsg(ERRMSG_SILENT, 0, "%s and more", Line);
    EXPECT_STREQ(Line, "can't open file, /x and more");

    EXPECT_EXIT(ErrorMsg(ERRMSG_FATAL, 0, "fatal %s", "zero"), testing::ExitedWithCode(0),
                "^ERROR: fatal zero\n$");
    EXPECT_EXIT(ErrorMsg(ERRMSG_FATAL, 3, "fatal"), testing::ExitedWithCode(3), "^ERROR: fatal\n$");
}

TEST_F(MessagesTest, SysErrorAndErrormsgPrefixTheProgramName) {
    EXPECT_EXIT(
        {
            errno = ENOENT;
            SysError("can't open file, %s", "/nowhere");
        },
        testing::ExitedWithCode(1),
        "^\n" + name_ + ": can't open file, /nowhere : No such file or directory\n$");
    testing::internal::CaptureStderr();
    errormsg("note %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), name_ + ": note 7\n");
    EXPECT_EXIT(exit_app(5), testing::ExitedWithCode(5), "");
}

// ---- the run log ----------------------------------------------------------------

// A fresh process each: the first-write state is the program's own.
TEST_F(MessagesTest, FirstMessageOfARunTruncatesLaterOnesAppend) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WriteFile(logPath_, "log of an earlier run\n");
    ASSERT_EQ(chmod(logPath_.c_str(), 0640), 0);
    EXPECT_EXIT(
        {
            flUseLog = false;
            PutLogMsg("while off\n");  // neither written nor using up the first write
            flUseLog = true;
            PutLogMsg("first %d\n", 1);
            PutLogMsg("second\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(logPath_), "first 1\nsecond\n");
    EXPECT_EQ(ModeOf(logPath_), 0640u) << "an existing log keeps its mode";
}

TEST_F(MessagesTest, OffLogCreatesNothingAndAMissingLogIsCreatedMode666) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            flUseLog = false;
            PutLogMsg("while off\n");
            if (Exists(logPath_)) std::exit(2);
            umask(022);
            flUseLog = true;
            PutLogMsg("created\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(logPath_), "created\n");
    EXPECT_EQ(ModeOf(logPath_), 0666u);
    EXPECT_STREQ(pLogPath, "/tmp");
    EXPECT_EQ(pLog, nullptr);
}

// Whatever is planted at the log's path: no link followed, nothing but a
// regular file of one link written, an error line, and the program goes on.
TEST_F(MessagesTest, PlantedLogPathsAreRefused) {
    MakeDir();
    std::string victim = dir_ + "/victim";
    struct Plant {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;
    } plants[] = {
        {"link to a file",
         [&] {
             WriteFile(victim, "keep\n");
             ASSERT_EQ(symlink(victim.c_str(), logPath_.c_str()), 0);
         },
         [&] {
             EXPECT_EQ(ReadFile(victim), "keep\n");
             EXPECT_EQ(ModeOf(victim), 0644u);
         }},
        {"dangling link", [&] { ASSERT_EQ(symlink(victim.c_str(), logPath_.c_str()), 0); },
         [&] { EXPECT_FALSE(Exists(victim)); }},
        {"hard link",
         [&] {
             WriteFile(victim, "keep\n");
             ASSERT_EQ(link(victim.c_str(), logPath_.c_str()), 0);
         },
         [&] { EXPECT_EQ(ReadFile(victim), "keep\n"); }},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(logPath_.c_str(), 0666), 0); }, [] {}},
        {"directory", [&] { ASSERT_EQ(mkdir(logPath_.c_str(), 0777), 0); }, [] {}},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        umask(022);
        p.make();
        ASSERT_TRUE(Exists(logPath_));
        testing::internal::CaptureStderr();
        PutLogMsg("secret %d\n", 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR: couldn't open " + logPath_ + "\n");
        p.check();
        EXPECT_EQ(OpenRunLog(false), -1);
        unlink(logPath_.c_str());
        rmdir(logPath_.c_str());
        unlink(victim.c_str());
        // The next message tries again and reaches a log of its own.
        PutLogMsg("again\n");
        EXPECT_EQ(ReadFile(logPath_), "again\n");
        unlink(logPath_.c_str());
    }
    ASSERT_EQ(symlink("/nowhere", logPath_.c_str()), 0);
    errno = 0;
    EXPECT_EQ(OpenRunLog(false), -1);
    EXPECT_EQ(errno, ELOOP);
}

// ---- CreateTextFile ---------------------------------------------------------------

TEST_F(MessagesTest, CreateTextFileWritesSetsTheModeAndReportsFailures) {
    MakeDir();
    umask(077);
    std::string path = dir_ + "/flags";
    EXPECT_TRUE(CreateTextFile(path.c_str(), "wt", 0644, "a=%d\n", 1));
    EXPECT_EQ(ReadFile(path), "a=1\n");
    EXPECT_EQ(ModeOf(path), 0644u);

    std::string plain = dir_ + "/plain";
    EXPECT_TRUE(CreateTextFile(plain.c_str(), "wt", 0, "%s", "x"));
    EXPECT_EQ(ModeOf(plain), 0600u) << "mode 0 keeps what the creation gave";
    umask(022);

    std::string missing = dir_ + "/no/such/file";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateTextFile(missing.c_str(), "wt", 0644, "x"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: couldn't open " + missing + "\n");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateTextFile("/dev/full", "wt", 0, "%s", "lost"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: couldn't write /dev/full\n");
}

}  // namespace
