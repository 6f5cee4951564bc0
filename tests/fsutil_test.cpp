// Tests of the file-system, user and environment functions: real commands
// through the command table on real files in a private temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/fsutil.h"
#include "commands/syscmd.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "tests/scratch_dir.h"
#include "tests/test_files.h"
#include "tests/test_standins.h"

namespace {

using namespace testfiles;

namespace fs = std::filesystem;

// The shell wrapper's text in front of a table command, as it is logged.
std::string Wrapped(int index, const std::string& flags) {
    // The quote opened after -c is never closed here: callers append the operands and a line feed,
    // so a logged line is expected to end without a closing quote. Empty flags leave two spaces
    // between command and operand.
    return Take(GetCmdNoFlags(CMD_SH)) + " -c \"" + Take(GetCmdNoFlags(index)) + " " + flags + " ";
}

// Runs each test in the directory dir_ from DirTest, while the log is shared by the whole suite. A
// test therefore judges only the part of the log written after logStart_, and one that swaps table
// entries restores them before it ends, because the table outlives the test.
class FsUtilTest : public scratch::DirTest {
  protected:
    FsUtilTest() : DirTest("velko_fsutil_") {}
    static void SetUpTestSuite() {
        // Static because my_name keeps only the pointer, which LogPath still reads in
        // TearDownTestSuite. The process id keeps the logs of runs going on at the same time
        // apart.
        static const std::string name = "velko_fsutil_test_" + std::to_string(getpid());
        my_name = name.c_str();
        flUseLog = true;
        InitSysCmdList();
    }
    static void TearDownTestSuite() {
        unlink(LogPath().c_str());
        flUseLog = false;
    }
    static std::string LogPath() { return std::string("/tmp/") + my_name + ".log"; }

    void SetUp() override {
        // A fatal failure in the base SetUp returns from here at once, and GoogleTest then skips
        // the test body, so no command runs without its directory.
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
        logStart_ = ReadFile(LogPath()).size();
    }
    // What the run log received since the test began.
    std::string LogSince() const { return ReadFile(LogPath()).substr(logStart_); }

    // Points a table entry at a stand-in script of the test, until RestoreTable.
    void UseStandIn(int index, const std::string& name, const std::string& script) {
        standIns_.Use(dir_, index, name, script);
    }
    void RestoreTable() { standIns_.Restore(); }

    // Byte offset into the suite's log. Tests move it forward midway when they want to see only
    // what later calls logged.
    size_t logStart_ = 0;
    StandIns standIns_;
};

// --- SaveStr -------------------------------------------------------------

TEST(SaveStr, FormatsAndCopies) {
    EXPECT_EQ(Take(SaveStr("%s-%d", "a", 7)), "a-7");
    // One text alone is copied verbatim: a percent sign in it is data.
    EXPECT_EQ(Take(SaveStr("100% sure %d %s")), "100% sure %d %s");
    // Taken as a format, %n would store a number through an argument that was never passed, so
    // this text must not reach a formatting call.
    EXPECT_EQ(Take(SaveStr_("50%n")), "50%n");
    EXPECT_EQ(Take(SaveStr_("")), "");
    // Values that grow the text past the scratch area are not cut.
    std::string big(10000, 'v');
    // The result is 10002 characters long: the 10000 of big and the two brackets.
    EXPECT_EQ(Take(SaveStr("<%s>", big.c_str())), "<" + big + ">");
    std::string longFormat(5000, 'f');
    // Both long texts are arguments here and the format itself stays short. The joined result has
    // 15000 characters.
    EXPECT_EQ(Take(SaveStr("%s%s", longFormat.c_str(), big.c_str())), longFormat + big);
}

TEST(MaxD, ReturnsTheSecondUnlessTheFirstIsGreater) {
    EXPECT_EQ(MaxD(2, 1), 2);
    EXPECT_EQ(MaxD(1, 2), 2);
    // Neither zero is greater than the other, so the second comes back. An equality check could
    // not tell -0.0 from 0.0, hence the look at the sign bit.
    EXPECT_TRUE(std::signbit(MaxD(0.0, -0.0)));
    // Every ordering comparison with NaN is false, so the second argument wins whichever side the
    // NaN is on: 1 here, NaN in the next check.
    EXPECT_EQ(MaxD(NAN, 1), 1);
    EXPECT_TRUE(std::isnan(MaxD(1, NAN)));
}

TEST(GetEnv, CopiesTheValueVerbatim) {
    setenv("VELKO_FSUTIL_TEST", "50% off $HOME %s", 1);
    EXPECT_EQ(Take(GetEnv("VELKO_FSUTIL_TEST")), "50% off $HOME %s");
    unsetenv("VELKO_FSUTIL_TEST");
    // An unset variable gives null, not an empty text, so callers can tell the two apart.
    EXPECT_EQ(GetEnv("VELKO_FSUTIL_TEST"), nullptr);
    EXPECT_EQ(GetEnv(nullptr), nullptr);
}

TEST(GetHostname, IsTheSystemsName) {
    char name[257] = {};
    // One byte less than the zeroed array is offered, so the name stays terminated even if the
    // system fills all 256 bytes.
    ASSERT_EQ(gethostname(name, 256), 0);
    EXPECT_EQ(Take(GetHostname()), name);
}

// --- CreateFile, DeleteFile, RenameFile ----------------------------------

TEST_F(FsUtilTest, CreateFileMakesTheDirectoryAndSetsTheMode) {
    std::string deep = dir_ + "/new/deep";
    // With no file name the path itself is the directory to make, and null owners must add no
    // chown or chgrp to the log checked below. Both "new" and "deep" are missing, which is why
    // mkdir needs -p.
    CreateFile(deep.c_str(), nullptr, "750", nullptr, nullptr);
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the set-id and sticky bits as well, so a stray one would fail the check too.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(LogSince(), Wrapped(CMD_MKDIR, "-p") + deep + "\n" + Wrapped(CMD_CHMOD, "") + "750 " +
                              deep + "\n");

    // The directory exists now: only the mode is set.
    logStart_ = ReadFile(LogPath()).size();
    CreateFile(deep.c_str(), nullptr, "700", nullptr, nullptr);
    EXPECT_EQ(LogSince(), Wrapped(CMD_CHMOD, "") + "700 " + deep + "\n");
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(FsUtilTest, CreateFileTouchesANamedFileAndSetsItsOwners) {
    std::string target = dir_ + "/f.db";
    // Changing the owner generally needs root. Other users pass null, and the two ownership lines
    // are then left out of the expected log.
    const char* owner = geteuid() == 0 ? "root" : nullptr;
    CreateFile(dir_.c_str(), "f.db", "666", owner, owner);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Under a common umask of 022, touch alone would leave 0644, so 0666 shows that the chmod took
    // effect.
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    std::string expected =
        Wrapped(CMD_TOUCH, "") + target + "\n" + Wrapped(CMD_CHMOD, "") + "666 " + target + "\n";
    if (owner) {
        expected += Wrapped(CMD_CHOWN, "") + "root " + target + "\n" + Wrapped(CMD_CHGRP, "") +
                    "root " + target + "\n";
    }
    EXPECT_EQ(LogSince(), expected);
}

// EXPECT_EXIT makes the call in a child process, so the exit does not end the test run. Its empty
// pattern accepts whatever is written to standard error.
TEST_F(FsUtilTest, CreateFileEndsTheProgramWhenACommandFails) {
    std::string file = dir_ + "/plain";
    WriteFile(file, "x");
    // A directory below a plain file cannot be made.
    EXPECT_EXIT(CreateFile((file + "/sub").c_str(), nullptr, "755", nullptr, nullptr),
                testing::ExitedWithCode(1), "");
}

TEST_F(FsUtilTest, DeleteFileRemovesTreesAndOnlyWhatExists) {
    fs::create_directories(dir_ + "/tree/a/b");
    WriteFile(dir_ + "/tree/a/b/f", "x");
    DeleteFile(dir_.c_str(), "tree");
    EXPECT_FALSE(Exists(dir_ + "/tree"));
    EXPECT_EQ(LogSince(), Wrapped(CMD_RM_R, "-rf") + dir_ + "/tree\n");

    // Nothing there: no command runs and nothing is logged.
    logStart_ = ReadFile(LogPath()).size();
    DeleteFile(dir_.c_str(), "tree");
    DeleteFile(nullptr, (dir_ + "/missing").c_str());
    DeleteFile(nullptr, nullptr);
    EXPECT_EQ(LogSince(), "");

    // No directory: the name is a path of its own.
    WriteFile(dir_ + "/alone", "x");
    DeleteFile(nullptr, (dir_ + "/alone").c_str());
    EXPECT_FALSE(Exists(dir_ + "/alone"));

    // A dangling link exists and goes; the target of a link stays.
    fs::create_directories(dir_ + "/keep");
    WriteFile(dir_ + "/keep/f", "x");
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangle").c_str()), 0);
    ASSERT_EQ(symlink("keep", (dir_ + "/lnk").c_str()), 0);
    DeleteFile(dir_.c_str(), "dangle");
    DeleteFile(dir_.c_str(), "lnk");
    EXPECT_FALSE(Exists(dir_ + "/dangle"));
    EXPECT_FALSE(Exists(dir_ + "/lnk"));
    EXPECT_TRUE(Exists(dir_ + "/keep/f"));

    WriteFile(dir_ + "/u1", "x");
    WriteFile(dir_ + "/u2", "x");
    DeleteFile_(dir_.c_str(), "u1");
    // A null name makes the directory argument itself the thing to delete, the mirror of the null
    // directory used above.
    DeleteFile_((dir_ + "/u2").c_str(), nullptr);
    EXPECT_FALSE(Exists(dir_ + "/u1"));
    EXPECT_FALSE(Exists(dir_ + "/u2"));
}

TEST_F(FsUtilTest, RenameFileMovesOnlyWhatExistsWithoutLogging) {
    WriteFile(dir_ + "/old", "content");
    RenameFile(dir_.c_str(), "old", "new");
    EXPECT_FALSE(Exists(dir_ + "/old"));
    EXPECT_EQ(ReadFile(dir_ + "/new"), "content");
    // The source has already moved away, so this call must do nothing instead of failing or making
    // an empty target.
    RenameFile(dir_.c_str(), "old", "other");
    EXPECT_FALSE(Exists(dir_ + "/other"));
    // Without a directory, the old and the new name are each complete paths.
    RenameFile(nullptr, (dir_ + "/new").c_str(), (dir_ + "/third").c_str());
    EXPECT_EQ(ReadFile(dir_ + "/third"), "content");
    RenameFile(nullptr, (dir_ + "/new").c_str(), (dir_ + "/fourth").c_str());
    EXPECT_FALSE(Exists(dir_ + "/fourth"));
    // The move runs unlogged (its entry is given negative).
    EXPECT_EQ(LogSince(), "");
}

TEST_F(FsUtilTest, EveryOutsideValueIsExactlyOneArgument) {
    // The names the shell would read as more than one word, a pattern, an
    // expansion, a command or an option. A command run by mistake would make
    // CANARY in the working directory (the test's directory).
    const std::vector<std::string> names = {
        "sp ace",
        "tab\there",
        "new\nline",
        "dq\"uote",
        "sq'uote",
        "semi;colon",
        "amp&er",
        "pi|pe",
        "$(touch CANARY)",
        "`touch CANARY`",
        "star*",
        "q?",
        "~tilde",
        "-dash",
        "back\\slash",
        "$HOME",
        "a  b",
        "\"; touch CANARY; \"",
        "'; touch CANARY; '",
        "x>CANARY",
    };
    // A relative CANARY would land in dir_, where the loop looks for it. The "-rel" case after the
    // loop depends on this directory too.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::string d = dir_ + "/d";
    fs::create_directories(d);
    WriteFile(d + "/keep", "x");
    // This file matches the pattern "star*". If that name reached the shell unquoted, the delete
    // would take this file along, and the check at the end of the round would notice.
    WriteFile(d + "/star", "x");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CreateFile(d.c_str(), name.c_str(), "600", nullptr, nullptr);
        struct stat st;
        ASSERT_EQ(lstat((d + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        RenameFile(d.c_str(), name.c_str(), (name + ".mv").c_str());
        EXPECT_FALSE(Exists(d + "/" + name));
        EXPECT_TRUE(Exists(d + "/" + name + ".mv"));
        DeleteFile(d.c_str(), (name + ".mv").c_str());
        EXPECT_FALSE(Exists(d + "/" + name + ".mv"));

        // The same name now serves as a directory. The path is absolute, so "-dash" does not stand
        // first in the argument here; the relative case after the loop covers that.
        std::string sub = dir_ + "/" + name;
        CreateFile(sub.c_str(), nullptr, "711", nullptr, nullptr);
        ASSERT_EQ(lstat(sub.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        DeleteFile(nullptr, sub.c_str());
        EXPECT_FALSE(Exists(sub));

        EXPECT_TRUE(Exists(d + "/keep"));
        EXPECT_TRUE(Exists(d + "/star"));
        EXPECT_FALSE(Exists(dir_ + "/CANARY"));
        EXPECT_FALSE(Exists(d + "/CANARY"));
    }
    // A relative path that starts with "-" is a path, never an option.
    CreateFile("-rel", "f", nullptr, nullptr, nullptr);
    EXPECT_TRUE(Exists(dir_ + "/-rel/f"));
    DeleteFile(nullptr, "-rel");
    EXPECT_FALSE(Exists(dir_ + "/-rel"));
    // Only the two stand-ins are left.
    EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 2);
}

// --- Users, tools and paths ----------------------------------------------

TEST_F(FsUtilTest, GetUserNameAsksWhoami) {
    char* expected = nullptr;
    {
        FILE* p = popen("whoami", "r");
        ASSERT_NE(p, nullptr);
        char line[256] = {};
        // strcspn gives the full length when there is no line feed, so the write then only
        // replaces the terminator.
        if (fgets(line, sizeof line, p)) line[strcspn(line, "\n")] = '\0';
        pclose(p);
        expected = SaveStr_(line);
    }
    EXPECT_EQ(Take(GetUserName()), Take(expected));

    // A whoami that prints nothing names nobody.
    UseStandIn(CMD_WHOAMI, "whoami", "exit 0\n");
    EXPECT_EQ(GetUserName(), nullptr);
    RestoreTable();
    // The script itself sees \r and \n, since the doubled backslashes are for C++. Only the first
    // line counts, and its carriage return must go too.
    UseStandIn(CMD_WHOAMI, "whoami", "printf 'admin\\r\\nmore\\n'\n");
    EXPECT_EQ(Take(GetUserName()), "admin");
    RestoreTable();
}

TEST_F(FsUtilTest, GetUserNameWithoutWhoamiGoesByTheUserId) {
    standIns_.Unresolve(CMD_WHOAMI);
    ASSERT_FALSE(flInitSysCmd);
    if (getuid() == 0) {
        EXPECT_EQ(Take(GetUserName()), "root");
    }
    // Dropping from root to another user cannot be undone in the same process, so a child does it
    // and reports back through its exit status.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (getuid() == 0 && setuid(1234) != 0) _exit(3);
        char* name = GetUserName();
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be written twice.
        _exit(name && strcmp(name, "User ID:  1234") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED comes first because the exit status means nothing for a child that was killed by a
    // signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    RestoreTable();
}

TEST_F(FsUtilTest, GetToolPathBuildsTheProgramsDirectory) {
    std::string x = dir_ + "/cdrom/x";
    fs::create_directories(x);
    ASSERT_EQ(chdir(x.c_str()), 0);
    char cwd[4096];
    // The expected paths start from what getcwd reports, since dir_ may be spelled through a
    // symbolic link that getcwd resolves.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd, up = fs::path(here).parent_path().string();
    // The last component is dropped and the rest is joined to the working directory. From
    // .../cdrom/x, "../disk/setup" climbs one level and gives .../cdrom/disk, though no such
    // directory exists. When only "." or ".." is left it stays as written, so "./setup" ends in
    // "/.".
    const std::pair<const char*, std::string> cases[] = {
        {"/opt/x/setup", "/opt/x"},
        {"/setup", "/"},
        {"./setup", here + "/."},
        {"setup", here},
        {"../disk/setup", up + "/disk"},
        {"../setup", here + "/.."},
        {"sub/dir/setup", here + "/sub/dir"},
        {"./sub/setup", here + "/sub"},
    };
    for (const auto& [start, expected] : cases) {
        SCOPED_TRACE(start);
        EXPECT_EQ(Take(GetToolPath(start)), expected);
    }
}

TEST_F(FsUtilTest, FindExistingPathWalksUpToAnExistingDirectory) {
    fs::create_directories(dir_ + "/a");
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangle").c_str()), 0);
    struct Case {
        std::string path, expected;
        int flag;
    };
    // The flag is 1 when the path itself exists and 0 when it had to be shortened: a/b/c loses c,
    // then b, and ends at a with 0. A dangling link counts as existing. A relative path of which
    // nothing exists ends at ".".
    const Case cases[] = {
        {"/velko_no_such_dir_fsutil/a/b", "/", 0}, {dir_, dir_, 1},
        {dir_ + "/a/b/c", dir_ + "/a", 0},         {dir_ + "/dangle", dir_ + "/dangle", 1},
        {"velko_no_such_dir_fsutil/x", ".", 0},    {"/", "/", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int flag = 0;
        EXPECT_EQ(Take(FindExistingPath(c.path.c_str(), &flag)), c.expected);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST_F(FsUtilTest, SniffLprngLooksForLprngInTheVersionText) {
    // The script answers only to -V and only on standard error, so the check passes only if that
    // option is sent and that stream is read.
    UseStandIn(CMD_LPD, "lpd", "[ \"$1\" = -V ] && echo 'lpd (LPRng-3.8.28) x' >&2\n");
    EXPECT_TRUE(SniffLprng());
    RestoreTable();
    UseStandIn(CMD_LPD, "lpd", "echo 'lpd: illegal option' >&2\n");
    EXPECT_FALSE(SniffLprng());
    RestoreTable();
    standIns_.Unresolve(CMD_LPD);
    EXPECT_FALSE(SniffLprng());
    RestoreTable();
}

TEST(SysCmdP, RunsTheLineAndReportsFailures) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SysCmdP(SYSCMD_QUIET, "exit %d", 3), 3);
    EXPECT_EQ(SysCmdP(SYSCMD_LOGGED, "%s", "true"), 0);
    EXPECT_EQ(SysCmdP(SYSCMD_LOGGED, "exit %d", 4), 4);
    // Logged lines are echoed to standard output before their result is known, so the failing one
    // appears too. The quiet "exit 3" must be absent.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "true\nexit 4\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("exit 4 exited with status 4"),
              std::string::npos);
    EXPECT_EXIT(SysCmdP(SYSCMD_FATAL, "exit 5"), testing::ExitedWithCode(1), "status 5");
    // A line that does not fit its 512 bytes is not run.
    std::string tooLong(600, 'x');
    // -1 lies outside the 0 to 255 of an exit status, so a line that was not run cannot be
    // mistaken for one that failed.
    EXPECT_EQ(SysCmdP(SYSCMD_QUIET, "%s", tooLong.c_str()), -1);
}

// The parent process of pid, 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ")", so fields are
    // counted from the last one. For "42 (a) b) S 7" the rest is " S 7", which gives state S and
    // parent 7.
    size_t close = text.rfind(')');
    // A process that has ended leaves an empty text, which also comes out here as 0.
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// True when a child or grandchild of this process runs the command line
// given as its arguments.
bool DescendantRuns(const std::vector<std::string>& argv) {
    std::string wanted;
    // The kernel ends each argument in /proc/PID/cmdline with a zero byte, so sleep with "1" is
    // compared as both words, each followed by its zero.
    for (const std::string& a : argv) wanted += a + '\0';
    const pid_t self = getpid();
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // /proc also holds entries that are not processes. Only names made of digits pass, which
        // the stoi below relies on.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline != wanted) continue;
        const pid_t parent = ParentOf(std::stoi(name));
        // A grandchild counts because a shell may stand between this process and the command. The
        // ancestry test keeps an unrelated process with the same command line from matching.
        if (parent == self || (parent > 0 && ParentOf(parent) == self)) return true;
    }
    return false;
}

TEST(SysCmdP, PausesByRunningTheSleepCommand) {
    std::atomic<bool> done{false};
    // SysCmdP blocks until it is finished, so it runs in a thread of its own while this one
    // watches /proc. Children started by that thread still have this process as their parent.
    std::thread run([&done] {
        EXPECT_EQ(SysCmdP(SYSCMD_QUIET, "true"), 0);
        // Set only after the call returns, so the loop below ends even if no sleep was ever seen.
        done = true;
    });
    bool seen = false;
    while (!done && !seen) {
        seen = DescendantRuns({"/usr/bin/sleep", "1"});
        // A look about every 20 milliseconds gives many chances to catch a sleep that lasts one
        // second.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Joined before the check because destroying a thread that is still joinable would terminate
    // the program.
    run.join();
    EXPECT_TRUE(seen);
}

}  // namespace
