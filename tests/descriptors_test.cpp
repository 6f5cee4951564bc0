// Tests of the descriptor rule: with standard input, output and error closed,
// nothing the library opens takes their numbers, and a program's start-up
// check fills them so that using them still fails.
#include "support/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "commands/syscmd.h"
#include "db/dbm.h"
#include "db/dbt.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/textfile.h"
#include "tests/scratch_dir.h"
#include "tests/test_files.h"

namespace {

// F_GETFD only reads the descriptor's flags and fails on a closed number, so the probe changes
// nothing.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Runs f in a child with descriptors 0-2 closed; the child's exit status:
// 0 when f returned true and 0-2 are still closed afterwards.
int WithStdClosed(const std::function<bool()>& f) {
    // Empties the stdio buffers before the fork, so the child inherits no pending output that a
    // later flush there would write a second time.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        // _exit skips the exit handlers and stdio flushing inherited from the test program. Status
        // 3 means f returned false; 10 to 12 name the standard number left open, so 11 is
        // descriptor 1.
        if (!f()) _exit(3);
        for (int fd = 0; fd <= 2; ++fd)
            if (IsOpen(fd)) _exit(10 + fd);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 100 plus its number, such as 106 for SIGABRT, so a crash
    // cannot pass as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class DescriptorsTest : public scratch::DirTest {
  protected:
    DescriptorsTest() : DirTest("descriptors_test.") {}
};

TEST_F(DescriptorsTest, NothingTheLibraryOpensTakesAStandardNumber) {
    const std::string d = dir_;
    testfiles::WriteFile(d + "/text", "line\n");
    // run executes in the forked child, where a failed EXPECT would not reach the parent's
    // results, so each case folds its checks into one bool.
    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"the pool's device",
         [] {
             // Changes the child's copy of MemId only; the parent keeps its own descriptor.
             if (MemId >= 0) close(MemId);
             MemId = -1;
             void* big = GetMem(200000);  // a dedicated block maps afresh
             bool ok = big && MemId > 2;
             PutMem(big);
             return ok;
         }},
        {"text files",
         [d] {
             FILE* f = OpenFile(nullptr, (d + "/text").c_str(), "r", ERRMSG_SILENT);
             // Only f's number is visible here. A low descriptor left open by the other two calls
             // would show up in WithStdClosed's check as status 10 to 12.
             bool ok = f && fileno(f) > 2 && OpenInputFile((d + "/text").c_str(), ERRMSG_SILENT) &&
                       FindFile(d.c_str(), "text");
             if (f) fclose(f);
             return ok;
         }},
        {"databases of both kinds",
         [d] {
             // The databases are named by relative paths, so this places them in the scratch
             // directory; the parent's working directory is unaffected.
             if (chdir(d.c_str()) != 0) return false;
             pToolPath = nullptr;
             bool ok = DbmPutRecord("keyed", "k", "v", 1) == 1;
             char value[8] = {};
             ok = ok && DbmGetRecord("keyed", "k", value) == 1;
             DbTHandle* h = DbTOpen("tagged", 0);
             ok = ok && h && DbmTPutRecord(h, "k", "v", 1) == 1 && DbmTGetRecordSize(h, "k") == 1;
             DbTClose(h);
             return ok;
         }},
        {"the run log and the runner",
         [d] {
             if (chdir(d.c_str()) != 0) return false;
             // The process id keeps log names of concurrent runs apart. my_name points into this
             // string, which therefore has to outlive the calls below.
             std::string name = "descriptors_test_" + std::to_string(getpid());
             my_name = name.c_str();
             flUseLog = true;
             InitSysCmdList();
             bool ok = SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", "made") == 0 &&
                       testfiles::Exists(d + "/made");
             ok = ok && SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "/bin/sh -c 'exit 0'") == 0;
             char* listed = GetCmdResponseStr(3, "", "%s", "text");
             ok = ok && listed && std::string(listed) == "line\n";
             PutMem(listed);
             unlink(("/tmp/" + name + ".log").c_str());
             return ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithStdClosed(c.run), 0);
    }
}

TEST(EnsureStdStreams, FillsClosedStreamsSoThatUsingThemStillFails) {
    EXPECT_EQ(WithStdClosed([] {
                  EnsureStdStreams();
                  bool ok = IsOpen(0) && IsOpen(1) && IsOpen(2);
                  char c;
                  // A closed descriptor would give EBADF too, which is why the IsOpen checks come
                  // first.
                  ok = ok && read(0, &c, 1) < 0 && errno == EBADF;
                  ok = ok && write(1, "x", 1) < 0 && errno == EBADF;
                  ok = ok && write(2, "x", 1) < 0 && errno == EBADF;
                  // The next descriptor opened is above them.
                  int fd = open("/dev/null", O_RDONLY);
                  // open returns the lowest free number, so a result above 2 shows that 0 to 2
                  // were all occupied.
                  ok = ok && fd > 2;
                  // WithStdClosed requires 0 to 2 to be closed again when the function returns;
                  // leaving 0 open would end in status 10.
                  close(0);
                  close(1);
                  close(2);
                  return ok;
              }),
              0);
    // Streams that are open are left as they are.
    int before = fcntl(1, F_GETFL);
    EnsureStdStreams();
    EXPECT_EQ(fcntl(1, F_GETFL), before);
}

TEST(KeepAboveStd, MovesAStandardNumberAndKeepsOthers) {
    // A failed open's -1 passes through unchanged, so callers can wrap the call and test the
    // result once.
    EXPECT_EQ(KeepAboveStd(-1), -1);
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GT(fd, 2);
    EXPECT_EQ(KeepAboveStd(fd), fd);
    close(fd);
    EXPECT_EQ(WithStdClosed([] {
                  int low = open("/dev/null", O_RDONLY | O_CLOEXEC);
                  int moved = KeepAboveStd(low);
                  // The moved descriptor must still be close-on-exec, a flag that a plain dup
                  // would drop. That number 0 was released is proved by WithStdClosed, which would
                  // otherwise report 10.
                  return low == 0 && moved > 2 && (fcntl(moved, F_GETFD) & FD_CLOEXEC);
              }),
              0);
}

}  // namespace
