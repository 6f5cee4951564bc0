// Tests of the command table, the runner and the capture functions: real
// commands on real files in a private temporary directory, with a run log of
// the test's own name that is removed afterwards.
#include "commands/syscmd.h"
#include "commands/cmdarg.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/direct.h"
#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "tests/scratch_dir.h"
#include "tests/test_files.h"
#include "tests/test_standins.h"

namespace {

using namespace testfiles;

// The set makes the result independent of the order readdir delivers. A directory that can't be
// opened gives the same empty set as an empty one, so an empty result doesn't prove the directory
// exists.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Empty pieces are dropped, so "/a::/b" gives /a and /b, and a null list gives no directories.
std::vector<std::string> SplitPath(const char* list) {
    std::vector<std::string> dirs;
    std::string rest = list ? list : "";
    size_t start = 0;
    // The comparison includes the end position: after a trailing colon start equals the size, and
    // one more pass finds an empty piece and moves start past the end.
    while (start <= rest.size()) {
        size_t colon = rest.find(':', start);
        if (colon == std::string::npos) colon = rest.size();
        if (colon > start) dirs.push_back(rest.substr(start, colon - start));
        start = colon + 1;
    }
    return dirs;
}

// Forgets every resolved directory and returns to lazy mode, as at start.
void ResetTable() {
    // The table is shared by the whole process. Setting flInitSysCmd again makes the next SetUp
    // resolve it anew, so a test that leaves altered directories behind must call this last.
    for (SysCmdEntry& e : ComList) e.directory = nullptr;
    FullSearchPath = nullptr;
    flInitSysCmd = true;
    flSysCmdLog = false;
}

// What a child process printed and how it ended.
struct ChildResult {
    // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS rather than compared
    // with an exit code.
    int status;
    std::string out;
    std::string err;
};

// A private directory, a run log of the test's own name, the table resolved.
class SysCmdTest : public scratch::DirTest {
  protected:
    // With workingDir the tests run inside the private directory, so a relative name such as
    // "lazy" is found again under dir_.
    SysCmdTest() : DirTest("syscmd_test.", {.workingDir = true}) {}
    void SetUp() override {
        // A fatal failure in the base only returns from its own SetUp. This check stops here too,
        // before anything uses a directory that may not exist.
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
        // The process id keeps two test programs running at the same time from sharing a log.
        name_ = "syscmd_test_" + std::to_string(getpid());
        // my_name points into name_, so name_ must not change or go away while the runner may
        // still use it.
        my_name = name_.c_str();
        logPath_ = "/tmp/" + name_ + ".log";
        // A process with the same id may have left a log behind, and the runner appends to
        // whatever it finds.
        unlink(logPath_.c_str());
        // Resolving is done once for the process and repeated only after ResetTable. flUseLog must
        // be on beforehand, because InitSysCmdList turns command logging on only then.
        if (flInitSysCmd) {
            flUseLog = true;
            InitSysCmdList();
        }
        flUseLog = true;
        flSysCmdLog = true;
        // Removes the "initializing system" line that resolving may just have written, so every
        // test starts without a log file.
        unlink(logPath_.c_str());
    }
    void TearDown() override {
        DirTest::TearDown();
        // The log lies in /tmp, outside the private directory, and needs its own removal.
        unlink(logPath_.c_str());
    }

    std::string Log() const { return ReadFile(logPath_); }
    // The text appended to a logged command, as GetLastCmdLine shows it. Both streams append, so
    // neither overwrites what the other or an earlier command wrote. The log's copy of the line
    // leaves this part out.
    std::string Redirect() const { return " 1>>/tmp/" + name_ + ".log 2>>/tmp/" + name_ + ".log"; }
    // The path without the default flags. The entry must be resolved, since a null directory can't
    // be made into a string.
    std::string Cmd(int index) const {
        return std::string(ComList[index].directory) + "/" + ComList[index].name;
    }
    std::string Shell() const { return Cmd(CMD_SH); }

    // Runs f in a child process, collecting its output and exit status.
    template <typename F>
    ChildResult RunInChild(F f) {
        // Both files lie in the private directory and are removed before returning, so a later
        // listing of it doesn't include them.
        std::string out = dir_ + "/.child.out", err = dir_ + "/.child.err";
        // Text still buffered at the fork would exist in both processes and could be printed
        // twice.
        std::fflush(stdout);
        std::fflush(stderr);
        pid_t pid = fork();
        if (pid == 0) {
            // Status 99 tells a child that couldn't redirect its output from one that ended inside
            // f.
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(99);
            f();
            // _exit doesn't flush stdio, so the output has to be written out first. _exit itself
            // keeps the child from running the test program's exit handlers. When f ends the
            // process on its own, neither line is reached.
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ChildResult r{status, ReadFile(out), ReadFile(err)};
        unlink(out.c_str());
        unlink(err.c_str());
        return r;
    }

    std::string name_, logPath_;
};

// ---- the table ------------------------------------------------------------

TEST(ComListTable, HoldsEightyThreeEntriesInTheirFixedOrder) {
    // The position in this list is the CMD_ index, so inserting a name would shift every later
    // command. A name stands twice where two sets of flags are needed: cp with -p and with -pr.
    // The first two are empty because those indices run a whole line given by the caller.
    const char* names[] = {
        "",           "",         "cancel",      "cat",          "chgrp",   "chmod",
        "chown",      "clear",    "compress",    "cp",           "cp",      "cupsd",
        "id",         "echo",     "eject",       "eject",        "file",    "ln",
        "lp",         "lpc",      "lpr",         "lprm",         "lpstat",  "ls",
        "kill",       "mv",       "mkdir",       "more",         "ping",    "rm",
        "rm",         "sh",       "sleep",       "tar",          "tar",     "touch",
        "uncompress", "whoami",   "zcat",        "uname",        "sed",     "du",
        "checkpc",    "lpd",      "pkgadd",      "pkginfo",      "pkgrm",   "accept",
        "disable",    "enable",   "lpadmin",     "lpfilter",     "lpsched", "lpshut",
        "lpsystem",   "ps",       "bar",         "df",           "lpq",     "ypcat",
        "reject",     "pmadm",    "sacadm",      "volcheck",     "capture", "lpset",
        "instnetpr",  "piomkpq",  "piomisc_ext", "piomisc_base", "lsallq",  "mkque",
        "mkquedev",   "rmque",    "rmquedev",    "piochdfq",     "enq",     "lsquedev",
        "lsque",      "startsrc", "stopsrc",     "lssrc"};
    // 82 names plus the entry at CMD_END, whose name is null, make the 83 entries checked below.
    static_assert(sizeof names / sizeof names[0] == 82);
    // Only entries with default flags are listed. For the others the loop expects an empty text.
    std::map<int, std::string> flags = {
        {CMD_CP, "-p"},      {CMD_CP_R, "-pr"},   {CMD_EJECT_F, "-f"}, {CMD_EJECT_Q, "-q"},
        {CMD_KILL, "-KILL"}, {CMD_MV, "-f"},      {CMD_MKDIR, "-p"},   {CMD_RM, "-f"},
        {CMD_RM_R, "-rf"},   {CMD_TAR_C, "cvfp"}, {CMD_TAR_X, "xvfp"}, {CMD_DU, "-s -k"},
        {CMD_PS, "-e"},      {CMD_DF, "-P -k"},   {CMD_LPQ, "-P"}};
    // Indices whose settle time is one second. Index 2, cancel, is the one with two seconds and is
    // handled in the loop.
    std::set<int> settleOne = {14, 15, 19, 21, 22, 44, 46, 47, 48, 49, 50,
                               51, 52, 53, 54, 60, 61, 62, 65, 66, 79};
    ASSERT_EQ(SYSCMD_ENTRIES, 83);
    for (int i = 0; i < 82; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(ComList[i].name, names[i]);
        EXPECT_EQ(ComList[i].flags, flags.count(i) ? flags[i] : std::string());
        EXPECT_EQ(ComList[i].settle, i == 2 ? 2 : settleOne.count(i) ? 1 : 0);
    }
    EXPECT_EQ(ComList[CMD_END].name, nullptr);
    EXPECT_STREQ(SearchPaths, "/usr/bin:/usr/ucb:/usr/sbin:/bin:/sbin:/usr/lib:/usr/lib/lp");
}

// ---- resolution -----------------------------------------------------------

// The table resolved on this machine is what probing every name in every
// directory (SearchPaths, then PATH) finds.
TEST_F(SysCmdTest, ResolvesLikeProbingEveryDirectoryInOrder) {
    // The expected order is the built-in directories first, then those of PATH, so a name present
    // in both resolves to the built-in place.
    std::vector<std::string> dirs = SplitPath(SearchPaths);
    for (const std::string& d : SplitPath(std::getenv("PATH"))) dirs.push_back(d);
    // Starts at 2 because entries 0 and 1 have no name to look for.
    for (int i = 2; i <= 81; ++i) {
        SCOPED_TRACE(ComList[i].name);
        std::string expected;
        for (const std::string& d : dirs)
            if (Exists(d + "/" + ComList[i].name)) {
                expected = d;
                break;
            }
        // An unresolved entry has a null directory, mapped to "" here to match an expected value
        // that no directory filled in.
        EXPECT_EQ(ComList[i].directory ? ComList[i].directory : "", expected);
    }
    EXPECT_FALSE(flInitSysCmd);
    ASSERT_NE(ComList[CMD_SH].directory, nullptr) << "the shell must resolve";
    // Once the table is resolved, SHELL holds the path of the shell followed by one blank.
    EXPECT_EQ(std::string(std::getenv("SHELL")), Shell() + " ");
    // The installer's entries all exist on Debian, pkgadd and lpd aside.
    for (int i : {CMD_CAT,   CMD_CHGRP,      CMD_CHMOD,  CMD_CHOWN, CMD_CLEAR, CMD_CP, CMD_CP_R,
                  CMD_LN,    CMD_MV,         CMD_MKDIR,  CMD_RM,    CMD_RM_R,  CMD_SH, CMD_TAR_X,
                  CMD_TOUCH, CMD_UNCOMPRESS, CMD_WHOAMI, CMD_SED,   CMD_DU,    CMD_PS, CMD_DF})
        EXPECT_TRUE(TestCmd(i)) << ComList[i].name;
}

TEST_F(SysCmdTest, InitWritesInitializingSystemAsTheLogsFirstLine) {
    // SetUp has already resolved the table and removed the log. Going back to the starting state
    // makes InitSysCmdList do its work, and write its line, a second time.
    ResetTable();
    InitSysCmdList();
    EXPECT_EQ(Log(), "initializing system\n");
    EXPECT_TRUE(flSysCmdLog);
}

TEST_F(SysCmdTest, InitWithTheLogOffLeavesLoggingOff) {
    ResetTable();
    // flUseLog has to be off before the call, since it decides whether InitSysCmdList sets
    // flSysCmdLog. The next SetUp turns it on again.
    flUseLog = false;
    InitSysCmdList();
    EXPECT_FALSE(flSysCmdLog);
    EXPECT_FALSE(Exists(logPath_));
}

// PATH directories come after the built-in ones, in order; an entry of any
// kind counts; a name that only appears after a blank in an entry does not.
TEST_F(SysCmdTest, ResolvesFromPathInOrderByWholeEntryNames) {
    std::string a = dir_ + "/a", b = dir_ + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    // Both directories hold piomkpq, and a comes first in PATH, so a must win although the file in
    // b was created first.
    WriteFile(b + "/piomkpq", "");
    WriteFile(a + "/piomkpq", "");
    ASSERT_EQ(symlink("/nonexistent", (b + "/mkque").c_str()), 0);  // dangling link
    WriteFile(a + "/x lsque", "");
    WriteFile(b + "/rm", "");  // /usr/bin comes first
    std::string oldPath = std::getenv("PATH");
    // Directory a stands twice on purpose: the search path below must keep the repeated entry
    // rather than merge it.
    setenv("PATH", (a + ":" + b + ":" + a).c_str(), 1);
    ResetTable();
    InitSysCmdList();
    // PATH is put back as soon as the table has been resolved, so a failing check can't leave the
    // changed value to later tests.
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_STREQ(ComList[CMD_PIOMKPQ].directory, a.c_str());
    // The link points nowhere, yet its name in the directory is enough to resolve mkque.
    EXPECT_STREQ(ComList[CMD_MKQUE].directory, b.c_str());
    // The file "x lsque" ends in the wanted name after a blank, but only a whole entry name
    // matches.
    EXPECT_EQ(ComList[CMD_LSQUE].directory, nullptr);
    EXPECT_STRNE(ComList[CMD_RM_R].directory, b.c_str());
    EXPECT_EQ(std::string(FullSearchPath), std::string(SearchPaths) + ":" + a + ":" + b + ":" + a);
    // The table now refers to directories that vanish with this test, so it must be resolved again
    // before the next one.
    ResetTable();
}

TEST_F(SysCmdTest, WithoutPathOnlyTheBuiltInDirectoriesAreSearched) {
    std::string oldPath = std::getenv("PATH");
    unsetenv("PATH");
    ResetTable();
    InitSysCmdList();
    setenv("PATH", oldPath.c_str(), 1);
    // The colon that joins the two parts stays even when PATH contributes nothing.
    EXPECT_EQ(std::string(FullSearchPath), std::string(SearchPaths) + ":");
    EXPECT_TRUE(TestCmd(CMD_RM_R));
    ResetTable();
}

// Before InitSysCmdList an entry is looked up on its first use.
TEST_F(SysCmdTest, LazyModeLooksEntriesUpOnFirstUse) {
    ResetTable();
    // Indices 0 and 1 stand for whole lines and have no program of their own, so there is nothing
    // to find.
    EXPECT_FALSE(TestCmd(CMD_LINE));
    EXPECT_FALSE(TestCmd(CMD_LINE_LOGGED));
    EXPECT_TRUE(TestCmd(CMD_RM));
    EXPECT_NE(ComList[CMD_RM].directory, nullptr);
    // CMD_RM and CMD_RM_R share the name rm but are separate entries, and looking up one leaves
    // the other unresolved.
    EXPECT_EQ(ComList[CMD_RM_R].directory, nullptr) << "only the entry asked for";
    EXPECT_FALSE(TestCmd(CMD_PIOMKPQ));  // piomkpq is nowhere
    EXPECT_EQ(GetCmd(CMD_PIOMKPQ), nullptr);

    // The result is the path with the default flags, in memory the caller gives back with PutMem.
    // An entry that can't be found gives null instead.
    char* cmd = GetCmd(CMD_RM_R);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(std::string(cmd), Cmd(CMD_RM_R) + " -rf");
    PutMem(cmd);
    char* path = GetCmdNoFlags(CMD_TOUCH);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), Cmd(CMD_TOUCH));
    PutMem(path);
    // Unlike SysCmd, which accepts a negative index, this lookup returns null for it, as it does
    // for the end entry.
    EXPECT_EQ(GetCmdNoFlags(CMD_END), nullptr);
    EXPECT_EQ(GetCmdNoFlags(-CMD_CHMOD), nullptr);

    // SysCmd in lazy mode resolves the command and the shell.
    ResetTable();
    // The shell has to be resolved along with touch, because the line shown for a command starts
    // with the shell's path.
    EXPECT_EQ(SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", "lazy"), 0);
    EXPECT_TRUE(Exists(dir_ + "/lazy"));
    EXPECT_NE(ComList[CMD_SH].directory, nullptr);
    ResetTable();
}

// ---- SysCmd: modes, lines and log -------------------------------------------

TEST_F(SysCmdTest, ModeOneLogsTheLineAndAppendsTheOutputToTheLog) {
    std::string target = dir_ + "/x";
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    testing::internal::CaptureStdout();
    // The format starts with a blank and the runner puts one of its own after the flags, so two
    // blanks follow -rf in the expected line.
    EXPECT_EQ(SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", target.c_str()), 0);
    // A logged command prints one dot as a sign of progress, whatever the command itself does.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    std::string shown = Shell() + " -c \"" + Cmd(CMD_RM_R) + " -rf  " + target;
    // The full line ends with the redirections and the closing quote. The log entry stops before
    // both, so it has an opening quote without its partner.
    EXPECT_EQ(GetLastCmdLine(), shown + Redirect() + "\"");
    EXPECT_EQ(Log(), shown + "\n");
    EXPECT_FALSE(Exists(target));

    // Empty default flags leave two blanks; both streams land in the log.
    SysCmd(CMD_CAT, SYSCMD_LOGGED, "%s %s", (dir_ + "/missing").c_str(), "/dev/null");
    // Here cat gets one missing file and one that exists. The log must hold the command line and
    // the message cat wrote to standard error.
    std::string log = Log();
    EXPECT_NE(log.find(Cmd(CMD_CAT) + "  " + dir_ + "/missing /dev/null\n"), std::string::npos);
    EXPECT_NE(log.find("No such file or directory"), std::string::npos) << log;
    WriteFile(dir_ + "/f", "content-of-f\n");
    SysCmd(CMD_CAT, SYSCMD_LOGGED, "%s", "f");
    EXPECT_NE(Log().find("content-of-f\n"), std::string::npos);
}

TEST_F(SysCmdTest, ModeOneFailureIsAWarningLineAndTheRunGoesOn) {
    testing::internal::CaptureStdout();
    int result = SysCmd(CMD_CAT, SYSCMD_LOGGED, "%s", "missing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    EXPECT_EQ(result, 1);
    // The order matters: the command line is written before the command runs, its own message
    // follows, and the warning comes last, once the status is known.
    EXPECT_EQ(Log(), Shell() + " -c \"" + Cmd(CMD_CAT) + "  missing\n" + Cmd(CMD_CAT) +
                         ": missing: No such file or directory\n"
                         "WARNING_MSG: cat exited with status 1\n");
}

TEST_F(SysCmdTest, ModeTwoFailureIsLoggedPrintedAndEndsWithStatusOne) {
    // SYSCMD_FATAL ends the whole process on failure, so the call runs in a child. Called here, it
    // would end the test program.
    ChildResult r = RunInChild([] {
        SysCmd(CMD_CAT, SYSCMD_FATAL, "%s", "missing");
        std::printf("not reached\n");
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // The dot comes from starting the command and the error line from its failure. The missing
    // "not reached" shows that SysCmd didn't return.
    EXPECT_EQ(r.out, ".ERROR: cat exited with status 1\n");
    // The same error line must also be the last one in the log, after cat's own message.
    EXPECT_TRUE(Log().ends_with("\nERROR: cat exited with status 1\n")) << Log();

    // Success in SYSCMD_FATAL returns 0 and goes on.
    EXPECT_EQ(SysCmd(CMD_TOUCH, SYSCMD_FATAL, "%s", "ok"), 0);
    EXPECT_TRUE(Exists(dir_ + "/ok"));
}

TEST_F(SysCmdTest, ModeZeroDiscardsOutputAndReportsNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = SysCmd(CMD_CAT, SYSCMD_QUIET, "%s", "missing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, 1) << "the result is still returned";
    // Quiet mode sends both streams to /dev/null inside the quotes, so the shell started by the
    // line applies the redirection.
    EXPECT_EQ(GetLastCmdLine(),
              Shell() + " -c \"" + Cmd(CMD_CAT) + "  missing 1>/dev/null 2>/dev/null\"");
    EXPECT_FALSE(Exists(logPath_));
    // Mode 0 on the whole-line indices too.
    EXPECT_EQ(SysCmd(CMD_LINE, SYSCMD_QUIET, "echo hidden"), 0);
    // A whole-line index shows the caller's text itself, without the shell path and -c around it.
    EXPECT_EQ(GetLastCmdLine(), std::string("echo hidden 1>/dev/null 2>/dev/null"));
}

TEST_F(SysCmdTest, OtherModesNeitherRedirectNorLogNorReport) {
    // 7 is none of the named modes used in these tests. The command then writes straight to the
    // program's own streams, which the child process collects.
    ChildResult r = RunInChild([] {
        int result = SysCmd(CMD_CAT, 7, "%s", "missing");
        // The last line is kept in the memory of the child, so the child has to print it for the
        // parent to check.
        std::printf("[%d]%s", result, GetLastCmdLine());
    });
    EXPECT_EQ(r.out, "[1]" + Shell() + " -c \"" + Cmd(CMD_CAT) + "  missing\"");
    EXPECT_NE(r.err.find("missing"), std::string::npos) << "cat's own message reaches stderr";
    EXPECT_FALSE(Exists(logPath_));
}

TEST_F(SysCmdTest, IndexZeroRunsTheTextAloneUnloggedAndUnredirected) {
    ChildResult r = RunInChild([] {
        // The text fails with status 3, but the program ends with status 1: the command's own
        // status appears only in the message.
        SysCmd(CMD_LINE, SYSCMD_FATAL, "echo zero; exit 3");
        std::printf("not reached\n");
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // The entry has no name, so the message says "command" instead.
    EXPECT_EQ(r.out, "zero\nERROR: command exited with status 3\n") << "no dot";
    // Index 0 keeps the command line out of the log, but the failure is still recorded there.
    EXPECT_EQ(Log(), "ERROR: command exited with status 3\n") << "no command line";
}

TEST_F(SysCmdTest, IndexOneRunsTheTextAloneLoggedAndRedirected) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "echo one; exit 4"), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    // The redirections are simply added to the end of the caller's text.
    EXPECT_EQ(GetLastCmdLine(), "echo one; exit 4" + Redirect());
    // The line "one" is in the log although the shown redirections follow "exit 4". The streams
    // are therefore redirected for the whole text, not only for its last command.
    EXPECT_EQ(Log(), "echo one; exit 4\none\nWARNING_MSG: command exited with status 4\n");
}

// A negative index: no dot, no log line, no redirection (the text redirects
// itself), but failures are reported and the settle time applies.
TEST_F(SysCmdTest, NegativeIndexIsUnloggedUnredirectedButReported) {
    WriteFile(dir_ + "/part", "abc\n");
    testing::internal::CaptureStdout();
    // The text has its own >>, which would compete with redirections added by the runner. The
    // negative index keeps the entry's path and flags and leaves the streams alone.
    EXPECT_EQ(SysCmd(-CMD_CAT, SYSCMD_FATAL, "%s >> %s", "part", "joined"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(GetLastCmdLine(), Shell() + " -c \"" + Cmd(CMD_CAT) + "  part >> joined\"");
    EXPECT_EQ(ReadFile(dir_ + "/joined"), "abc\n");
    EXPECT_FALSE(Exists(logPath_));

    // The shell creates out before cat fails, and the failure is still reported on standard output
    // and in the log, without a dot or a command line.
    ChildResult r = RunInChild([] { SysCmd(-CMD_CAT, SYSCMD_FATAL, "%s > %s", "missing", "out"); });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.out, "ERROR: cat exited with status 1\n");
    EXPECT_EQ(Log(), "ERROR: cat exited with status 1\n");

    // The table is shared by all tests, so the settle time is saved here and put back after the
    // call.
    int saved = ComList[CMD_ECHO].settle;
    ComList[CMD_ECHO].settle = 1;
    // steady_clock isn't affected by changes of the system time.
    auto start = std::chrono::steady_clock::now();
    SysCmd(-CMD_ECHO, SYSCMD_LOGGED, "%s", "settled");
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ComList[CMD_ECHO].settle = saved;
    // The bound lies slightly below the one second set above, to allow for rounding in the timing.
    EXPECT_GE(waited, 0.95) << "a negative index keeps its entry's settle time";
}

TEST_F(SysCmdTest, DeathBySignalIsAFailure) {
    // $$ is the process id of the shell, so the shell ends itself. The result follows the shell's
    // own convention of 128 plus the signal number: 128 + 15 = 143.
    EXPECT_EQ(SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "kill -TERM $$"), 128 + SIGTERM);
    EXPECT_NE(Log().find("WARNING_MSG: command killed by signal 15 ("), std::string::npos) << Log();
}

TEST_F(SysCmdTest, LogOffSendsLoggedOutputToDevNull) {
    // Only flUseLog is turned off. The command still runs in logged mode and prints its dot, but
    // /dev/null takes the place of the log file in the redirections.
    flUseLog = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SysCmd(CMD_ECHO, SYSCMD_LOGGED, "%s", "quiet"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".");
    EXPECT_EQ(GetLastCmdLine(),
              Shell() + " -c \"" + Cmd(CMD_ECHO) + "  quiet 1>>/dev/null 2>>/dev/null\"");
    EXPECT_FALSE(Exists(logPath_));
}

// A command that cannot be found is a failure (status 1), never a normal end.
TEST_F(SysCmdTest, UnresolvedCommandOrShellEndsWithStatusOne) {
    // The runner ends the program here even in SYSCMD_LOGGED, where a command that ran and failed
    // would only cause a warning.
    ChildResult r = RunInChild([] { SysCmd(CMD_PIOMKPQ, SYSCMD_LOGGED, "%s", "x"); });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, "ERROR: unable to locate system command 'piomkpq'\n");

    r = RunInChild([] {
        // The capture functions end the program as well, and for a negative index the message
        // names the entry it belongs to.
        CmdResponseLine* l = GetCmdResponse(-CMD_PIOMKPQ, "", "%s", "");
        (void)l;
    });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, "ERROR: unable to locate system command 'piomkpq'\n");

    r = RunInChild([] {
        char* text = GetCmdResponseStr(CMD_PIOMKPQ, "", "%s", "");
        (void)text;
    });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);

    r = RunInChild([] {
        // The change is made in the child's copy of the table, so the parent's shell stays
        // resolved. Although touch itself is resolved, the missing shell alone must stop the run.
        ComList[CMD_SH].directory = nullptr;
        SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", "x");
    });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, "ERROR: unable to locate system command 'sh'\n");
    EXPECT_FALSE(Exists(dir_ + "/x"));

    // The last index is 82, so 83 has no entry and the message shows the number in place of a
    // name.
    r = RunInChild([] { SysCmd(83, SYSCMD_LOGGED, "%s", "x"); });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, "ERROR: unable to locate system command '83'\n");
}

// The package tools a Linux machine lacks are named with where they come from.
TEST_F(SysCmdTest, UnresolvedPackageToolSaysWhatProvidesIt) {
    const std::string hint =
        " is an SVR4 package tool: on Linux install the project's stand-ins pkgadd and "
        "installf into /usr/sbin (see platform/README.md)\n";
    ChildResult r = RunInChild([] {
        // Clearing the entry in the child makes the test hold on machines where pkgadd is
        // installed too.
        ComList[CMD_PKGADD].directory = nullptr;
        SysCmd(-CMD_PKGADD, SYSCMD_FATAL, "-d %s %s", "/w", "P");
    });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, "ERROR: unable to locate system command 'pkgadd'\npkgadd" + hint);

    // installf has no entry in the command table, so its message is reached by calling the
    // reporting function directly.
    r = RunInChild([] { SysCmdUnableToLocate("installf"); });
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, "ERROR: unable to locate system command 'installf'\ninstallf" + hint);
}

TEST_F(SysCmdTest, OverlongLineIsNotRunAndReported) {
    // A file name of 5,000 characters is more than Linux allows. If the line did run, touch would
    // fail on that name but still create canary, so the absence of canary shows that nothing was
    // started.
    std::string longName(5000, 'a');
    // -1 can't be confused with the result of a command, which is an exit status or 128 plus a
    // signal number.
    EXPECT_EQ(SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s canary", longName.c_str()), -1);
    EXPECT_FALSE(Exists(dir_ + "/canary"));
    std::string log = Log();
    EXPECT_NE(log.find("WARNING_MSG: touch not run: command line of "), std::string::npos) << log;
}

TEST_F(SysCmdTest, SettleMinusOneWaitsForTheProcessAndTimesOut) {
    // A settle value of -1 waits until a process with the command's name is seen. The & below
    // leaves sleep running for three seconds after its shell has ended, so there is one to find.
    int saved = ComList[CMD_SLEEP].settle;
    ComList[CMD_SLEEP].settle = -1;
    // The command leaves a process of its name behind: no time-out line.
    SysCmd(-CMD_SLEEP, SYSCMD_RAW, "%s", "3 &");
    EXPECT_EQ(Log().find("Time out"), std::string::npos);
    ComList[CMD_SLEEP].settle = saved;
    // None ever appears (uname ends at once): eleven polls, then the
    // time-out line.
    saved = ComList[CMD_UNAME].settle;
    // uname is gone before a poll can see it, so the wait runs to its limit. The test therefore
    // takes about ten seconds.
    ComList[CMD_UNAME].settle = -1;
    auto start = std::chrono::steady_clock::now();
    SysCmd(CMD_UNAME, SYSCMD_QUIET, "%s", "");
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ComList[CMD_UNAME].settle = saved;
    EXPECT_GE(waited, 9.5);
    // The time-out line reaches the log although the command ran in quiet mode.
    EXPECT_NE(Log().find("ERROR: Time out for command uname\n"), std::string::npos);
}

// ---- the run log is never reached through a link ------------------------------

TEST_F(SysCmdTest, LoggedOutputNeverFollowsALinkAtTheLogPath) {
    std::string target = dir_ + "/victim";
    WriteFile(target, "keep\n");
    // The log path is now a link to victim, so an ordinary append would write into that file.
    ASSERT_EQ(symlink(target.c_str(), logPath_.c_str()), 0);
    testing::internal::CaptureStderr();
    SysCmd(CMD_ECHO, SYSCMD_LOGGED, "%s", "planted");
    std::string err = testing::internal::GetCapturedStderr();
    // The refusal is reported on standard error, since the log itself can't be opened.
    EXPECT_NE(err.find("ERROR: couldn't open " + logPath_ + "\n"), std::string::npos) << err;
    // The file must be neither appended to nor emptied. TearDown later removes the link itself,
    // because unlink doesn't follow it.
    EXPECT_EQ(ReadFile(target), "keep\n");
}

// ---- capture ----------------------------------------------------------------

TEST_F(SysCmdTest, CaptureKeepsLinesByPatternWithTheirNewlines) {
    // The last line has no newline, which lets the checks below tell the list from the joined
    // text.
    WriteFile(dir_ + "/lines", "alpha LPRng\nbeta\ngamma LPRng");
    // An empty pattern keeps every line here, although StrStr finds no match for an empty pattern.
    CmdResponseLine* all = GetCmdResponse(CMD_CAT, "", "%s", "lines");
    std::vector<std::string> got;
    // The texts are copied into strings because the list is released before they are compared.
    for (CmdResponseLine* l = all; l; l = l->next) got.push_back(l->text);
    FreeResponseList(all);
    EXPECT_EQ(got, (std::vector<std::string>{"alpha LPRng\n", "beta\n", "gamma LPRng"}));

    CmdResponseLine* some = GetCmdResponse(CMD_CAT, "LPRng", "%s", "lines");
    ASSERT_NE(some, nullptr);
    EXPECT_STREQ(some->text, "alpha LPRng\n");
    ASSERT_NE(some->next, nullptr);
    // In the list the last line stays as it was read, without a newline.
    EXPECT_STREQ(some->next->text, "gamma LPRng");
    EXPECT_EQ(some->next->next, nullptr);
    FreeResponseList(some);

    char* joined = GetCmdResponseStr(CMD_CAT, "a", "%s", "lines");
    ASSERT_NE(joined, nullptr);
    // The joined text ends the last line with a newline that the file doesn't have. The pattern
    // "a" occurs in all three lines, so none is left out.
    EXPECT_STREQ(joined, "alpha LPRng\nbeta\ngamma LPRng\n");
    PutMem(joined);

    // When no line matches, the result is null and not an empty list or text, so callers test the
    // pointer.
    EXPECT_EQ(GetCmdResponse(CMD_CAT, "absent", "%s", "lines"), nullptr);
    // The text itself silences cat's message, so no output remains to be captured.
    EXPECT_EQ(GetCmdResponseStr(CMD_CAT, "", "%s", "missing 2>/dev/null"), nullptr);
    FreeResponseList(nullptr);
    EXPECT_FALSE(Exists(logPath_)) << "capture never logs";
}

TEST_F(SysCmdTest, CaptureReadsLongLinesInPiecesAndIgnoresTheExitStatus) {
    // The file has 5,001 characters with its newline. Pieces hold at most 4,095, so the second one
    // gets the remaining 905 x and the newline. Code that reads a list must not assume that each
    // node is a whole line.
    WriteFile(dir_ + "/long", std::string(5000, 'x') + "\n");
    // A null pattern works like an empty one, and the status 5 neither discards the output nor
    // ends the program.
    CmdResponseLine* l = GetCmdResponse(CMD_LINE_LOGGED, nullptr, "cat long; exit 5");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::strlen(l->text), 4095u);
    ASSERT_NE(l->next, nullptr);
    EXPECT_EQ(std::string(l->next->text), std::string(905, 'x') + "\n");
    FreeResponseList(l);
}

// Sets an environment variable for one scope, restoring the old value.
class ScopedEnv {
  public:
    // The name is kept as a pointer, so it must outlive the object, as the literals used here do.
    // The old value is copied before setenv, which may invalidate the text getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Keeps a variable that was unset apart from one that was set to an empty text: the first
        // has to be removed again, not restored as empty.
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after it had been given another
    // value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// df translates its heading into the user's language; GetDiskSpace finds its
// figure by the "Available" heading, so df's output is captured in the C
// locale whatever the language.
TEST_F(SysCmdTest, DfIsCapturedInTheCLocaleWhateverTheLanguage) {
    for (const char* language : {"de", "fr", "ja"}) {
        SCOPED_TRACE(language);
        ScopedEnv all("LC_ALL", "C.UTF-8"), messages("LANGUAGE", language);
        CmdResponseLine* out = GetCmdResponse(CMD_DF, "", "%s", "/");
        ASSERT_NE(out, nullptr);
        // The blanks on both sides make sure that Available is a heading of its own and not part
        // of another word.
        EXPECT_NE(std::strstr(out->text, " Available "), nullptr) << out->text;
        FreeResponseList(out);
        DiskSpaceInfo info;
        EXPECT_TRUE(GetDiskSpace("/tmp", &info));
        EXPECT_GT(info.avail, 0);
    }
    // Whether or not this machine's df translates (it needs its message
    // catalogues), a df that does unless it runs in the C locale stands in.
    testfiles::StandIns standIns;
    standIns.Use(dir_, CMD_DF, "df",
                 "if [ \"$LC_ALL\" = C ]; then h='Filesystem 1024-blocks Used Available Capacity';\n"
                 "else h='Dateisystem 1K-Bloecke Benutzt Verfuegbar Verw%'; fi\n"
                 "echo \"$h Mounted on\"; echo '/dev/x 100 40 60 40% /'\n");
    // Both variables ask for German, so the English heading appears only if the capture overrides
    // LC_ALL for df.
    ScopedEnv all("LC_ALL", "de_DE.UTF-8"), lang("LANG", "de_DE.UTF-8");
    DiskSpaceInfo info;
    ASSERT_TRUE(GetDiskSpace("/tmp", &info));
    EXPECT_EQ(info.avail, 60);
}

// ---- quoting ----------------------------------------------------------------

TEST(CmdArgQuoting, PlainValuesStayAsTheyAreOthersBecomeOneWord) {
    struct Case {
        const char* value;
        const char* quoted;
    } cases[] = {
        {"a/b._-+,:@=%Z09", "a/b._-+,:@=%Z09"},
        {"/tmp/x", "/tmp/x"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"$(id)", "'$(id)'"},
        {"-rf", "./-rf"},
        {"-a b", "./'-a b'"},
        {"", "''"},
        {"~", "'~'"},
    };
    for (const Case& c : cases) {
        // CmdArg and QuoteArg have to agree on every row. A single quote closes the quoted part,
        // stands escaped and opens it again. A leading dash gets "./" in front so that the command
        // reads a path and not an option.
        EXPECT_STREQ(CmdArg(c.value).c_str(), c.quoted) << c.value;
        // QuoteArg hands over memory that the caller releases with PutMem, whereas the object from
        // CmdArg cleans up after itself.
        char* q = QuoteArg(c.value);
        EXPECT_STREQ(q, c.quoted);
        PutMem(q);
    }
    EXPECT_EQ(QuoteArg(nullptr), nullptr);
}

// Hostile names, each through touch, mkdir, cp, mv, ln and rm: every command
// acts on exactly the named path, and the canary never appears.
TEST_F(SysCmdTest, EveryOutsideValueIsExactlyOneArgument) {
    const std::vector<std::string> values = {"a b",
                                             "tab\there",
                                             "new\nline",
                                             "single'quote",
                                             "double\"quote",
                                             "semi;touch canary",
                                             "amp&touch canary",
                                             "pipe|touch canary",
                                             "$(touch canary)",
                                             "`touch canary`",
                                             "star*",
                                             "*",
                                             "?",
                                             "~",
                                             "-rf",
                                             "-",
                                             "back\\slash",
                                             "$HOME",
                                             "mix'\"$`\\;",
                                             "a/b._-+,:@=%"};
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        // Each value gets a fresh directory, so the exact listing below can't be affected by files
        // of the previous value.
        std::string sub = dir_ + "/case";
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        ASSERT_EQ(chdir(sub.c_str()), 0);
        bool hasSlash = v.find('/') != std::string::npos;
        // A slash can't be part of a file name, so this value is a file inside directory a, which
        // has to be made first.
        std::string file = hasSlash ? "a/b._-+,:@=%" : v;
        if (hasSlash) {
            ASSERT_EQ(mkdir("a", 0755), 0);
        }
        std::string copy = file + ".copy", moved = file + ".moved", link = file + ".link";
        std::string dirName = file + ".d";

        // The temporary from CmdArg lives until the end of the full expression, so its text stays
        // valid while SysCmd runs.
        EXPECT_EQ(SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg(file.c_str()).c_str()), 0);
        EXPECT_EQ(SysCmd(CMD_MKDIR, SYSCMD_LOGGED, "%s", CmdArg(dirName.c_str()).c_str()), 0);
        EXPECT_EQ(SysCmd(CMD_CP, SYSCMD_LOGGED, "%s %s", CmdArg(file.c_str()).c_str(),
                         CmdArg(copy.c_str()).c_str()),
                  0);
        EXPECT_EQ(SysCmd(CMD_MV, SYSCMD_LOGGED, "%s %s", CmdArg(copy.c_str()).c_str(),
                         CmdArg(moved.c_str()).c_str()),
                  0);
        // The link gets an absolute target, because a relative one would be read from the
        // directory the link is in: for a/b._-+,:@=% that is a and not case.
        EXPECT_EQ(SysCmd(CMD_LN, SYSCMD_LOGGED, "-s %s %s",
                         CmdArg((sub + "/" + file).c_str()).c_str(), CmdArg(link.c_str()).c_str()),
                  0);
        // The absolute form: separately quoted parts joined by "/".
        EXPECT_EQ(SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s/%s", CmdArg(sub.c_str()).c_str(),
                         CmdArg((file + ".abs").c_str()).c_str()),
                  0);
        // Entries returns bare names, so the leading "a/" is cut from the expected ones.
        std::string prefix = hasSlash ? "a/" : "";
        std::set<std::string> expected;
        for (const std::string& n : {file, dirName, moved, link, file + ".abs"})
            expected.insert(n.substr(prefix.size()));
        // Comparing the whole set catches a file that is missing and also one that a split or
        // expanded name would have created.
        EXPECT_EQ(Entries(hasSlash ? sub + "/a" : sub), expected);
        // readlink doesn't add a terminator. The zeroed array and the byte held back provide one.
        char target[4096] = {};
        EXPECT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), sub + "/" + file);

        for (const std::string& n : {file, moved, link, file + ".abs"})
            EXPECT_EQ(SysCmd(CMD_RM, SYSCMD_LOGGED, "%s", CmdArg(n.c_str()).c_str()), 0);
        EXPECT_EQ(SysCmd(CMD_RM_R, SYSCMD_LOGGED, " %s", CmdArg(dirName.c_str()).c_str()), 0);
        // Nothing may be left, so rm has to reach the same names the other commands created.
        EXPECT_TRUE(Entries(hasSlash ? sub + "/a" : sub).empty());
        EXPECT_FALSE(Exists(sub + "/canary"));
        EXPECT_FALSE(Exists(dir_ + "/canary"));

        // The capture functions read the same quoting through their one shell.
        WriteFile(sub + "/" + file, "read back\n");
        char* text = GetCmdResponseStr(CMD_CAT, "", "%s", CmdArg(file.c_str()).c_str());
        EXPECT_STREQ(text, "read back\n");
        PutMem(text);
        // Leaves the directory before it is deleted. The relative name in the next line depends on
        // this as well.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_EQ(std::system("rm -rf case"), 0);
    }
    // A single check after all values covers each logged command, since the log is kept throughout
    // the loop.
    EXPECT_EQ(Log().find("WARNING_MSG"), std::string::npos) << Log();
}

// The line the runner shows is the one the C library's shell call would run:
// given to system() it reaches the same single path through both shells.
TEST_F(SysCmdTest, ShownLineRunThroughBothShellsNamesTheSamePath) {
    // The values mix newlines, backslashes and quotes because the shown line has two layers: the
    // single quotes from CmdArg inside the double quotes after -c.
    for (const char* value :
         {"new\nline", "'\n'", "q\"$x`id`", "back\\slash", "trail\\", "nl\\\nx", "\\\"", "-rf"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg(value).c_str()), 0);
        ASSERT_TRUE(Exists(dir_ + "/" + value));
        // The file must go before the second run, or its presence would say nothing about what
        // system() did. The value is used without quoting, since unlink takes the name as it is.
        ASSERT_EQ(unlink(value), 0);
        // system() passes the line to a shell that undoes the outer quotes and starts the second
        // shell, which undoes the inner ones.
        ASSERT_EQ(std::system(GetLastCmdLine()), 0);
        // The value must be the only entry. The log that the line appends to lies in /tmp and
        // doesn't appear here.
        EXPECT_EQ(Entries(dir_), std::set<std::string>{value});
        ASSERT_EQ(unlink(value), 0);
    }
}

TEST_F(SysCmdTest, QuotedValuesShowInTheLogAsTheShellReadsThem) {
    SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg("a b").c_str());
    SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg("q\"$x").c_str());
    std::string plain = dir_ + "/plain.name-1";
    SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg(plain.c_str()).c_str());
    // The blank needs only the single quotes. In q"$x the double quote and the dollar also get a
    // backslash, because the shown text stands between double quotes. The plain path appears
    // unchanged.
    EXPECT_EQ(Log(), Shell() + " -c \"" + Cmd(CMD_TOUCH) + "  'a b'\n" +  //
                         Shell() + " -c \"" + Cmd(CMD_TOUCH) + "  'q\\\"\\$x'\n" + Shell() +
                         " -c \"" + Cmd(CMD_TOUCH) + "  " + plain + "\n");
    EXPECT_TRUE(Exists(plain));
    EXPECT_TRUE(Exists(dir_ + "/a b"));
    EXPECT_TRUE(Exists(dir_ + "/q\"$x"));
}

// ---- the direct path ----------------------------------------------------------

TEST(DirectPath, PlainWordsAreSplitAsTheShellWouldAnythingElseNeedsTheShell) {
    struct Case {
        const char* text;
        bool plain;
        std::vector<std::string> words;
    };
    // Quoted pieces without a blank between them form one word, so 'it'\''s' gives it's. An equals
    // sign is refused in the first word, where the shell could read an assignment, but accepted in
    // a later one such as x=1.
    const Case cases[] = {
        {"/bin/x a b", true, {"/bin/x", "a", "b"}},
        {"/bin/x  -rf  \t'a b'", true, {"/bin/x", "-rf", "a b"}},
        {"/bin/x 'it'\\''s' ''", true, {"/bin/x", "it's", ""}},
        {"/bin/x 'new\nline' 'a|b;c$d`e\"f*'", true, {"/bin/x", "new\nline", "a|b;c$d`e\"f*"}},
        {"'/bin/a b' x=1 ./-y a/b._-+,:@=%", true, {"/bin/a b", "x=1", "./-y", "a/b._-+,:@=%"}},
        {"/bin/x ", true, {"/bin/x"}},
        // Shell syntax, or a first word the shell would look up or assign.
        {"echo hi", false, {}},
        {"A=1 /bin/x", false, {}},
        {"/bin/x=1 a", false, {}},
        {"/bin/x a|b", false, {}},
        {"/bin/x a>f", false, {}},
        {"/bin/x 2>>f", false, {}},
        {"/bin/x <f", false, {}},
        {"/bin/x a;b", false, {}},
        {"/bin/x a&", false, {}},
        {"/bin/x $HOME", false, {}},
        {"/bin/x `id`", false, {}},
        {"/bin/x \"a\"", false, {}},
        {"/bin/x \\a", false, {}},
        {"/bin/x a\\", false, {}},
        {"/bin/x *", false, {}},
        {"/bin/x a?", false, {}},
        {"/bin/x [a]", false, {}},
        {"/bin/x ~", false, {}},
        {"/bin/x #c", false, {}},
        {"/bin/x (a)", false, {}},
        {"/bin/x {a,b}", false, {}},
        {"/bin/x a\nb", false, {}},
        {"/bin/x 'open", false, {}},
        {"/bin/x \xc3\xa9", false, {}},
        {"", false, {}},
        {"  ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> words;
        EXPECT_EQ(SysCmdPlainWords(c.text, &words), c.plain);
        // A text that needs the shell must also leave the list empty, so words split before the
        // refusal may not remain in it.
        EXPECT_EQ(words, c.words);
    }
}

// What one run showed: the result, standard output and the run log (sorted
// by line where the order of the output carries no meaning).
struct Seen {
    // All four fields take part in the comparison, so two runs count as equal only if the result,
    // output, log and shown line agree.
    int result;
    std::string out;
    std::string log;
    std::string line;
    bool operator==(const Seen&) const = default;
};

// GoogleTest uses this operator to print both runs when they differ.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "result " << s.result << "\nout [" << s.out << "]\nline [" << s.line << "]\nlog ["
              << s.log << "]";
}

class DirectPathTest : public SysCmdTest {
  protected:
    void TearDown() override {
        // The setting belongs to the whole process, so it is turned back on here even if a check
        // ended the test halfway.
        SysCmdSetDirectPath(true);
        SysCmdTest::TearDown();
    }
    // Runs f once through the shell and once on the direct path, each from
    // an empty log, with reset() before each run.
    std::pair<Seen, Seen> Both(const std::function<int()>& f, const std::function<void()>& reset,
                               bool sortLog = false) {
        Seen seen[2];
        // The first pass uses the shell and the second the direct path, which gives the order of
        // the returned pair.
        for (int direct = 0; direct < 2; ++direct) {
            SysCmdSetDirectPath(direct == 1);
            // The reset comes before the log is removed, so anything it writes there doesn't count
            // as part of the run.
            reset();
            unlink(logPath_.c_str());
            testing::internal::CaptureStdout();
            seen[direct].result = f();
            seen[direct].out = testing::internal::GetCapturedStdout();
            // Has to be read in each pass, because the next run replaces the last line.
            seen[direct].line = GetLastCmdLine();
            seen[direct].log = Log();
            // Sorting removes the order of the lines but keeps repeated ones, so a line logged
            // twice still shows as a difference.
            if (sortLog) {
                std::vector<std::string> lines;
                std::istringstream in(seen[direct].log);
                for (std::string l; std::getline(in, l);) lines.push_back(l);
                std::sort(lines.begin(), lines.end());
                seen[direct].log.clear();
                for (const std::string& l : lines) seen[direct].log += l + "\n";
            }
        }
        return {seen[0], seen[1]};
    }
};

TEST_F(DirectPathTest, EveryOutcomeAndLogIsTheShells) {
    WriteFile(dir_ + "/f", "content of f\n");
    // Mode 0644 has no execute right, so starting this file must fail in the same way on both
    // paths.
    WriteFile(dir_ + "/text.txt", "not a program\n", 0644);
    // Without a #! line the system refuses to execute the file directly, while a shell runs its
    // text itself. The direct path has to reach the same output and status 6.
    WriteFile(dir_ + "/script", "echo from a script without a first line\nexit 6\n", 0755);
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const std::string d = dir_;
    const Case cases[] = {
        {"success", [] { return SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", "made"); }},
        {"output of both streams in the log",
         [] { return SysCmd(CMD_CAT, SYSCMD_LOGGED, "%s %s %s", "f", "missing", "f"); }},
        {"exit status",
         [] {
             // The outer text consists of plain words only, so it can go the direct way although
             // the quoted part is a script with output on both streams.
             return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED,
                           "/bin/sh -c 'echo out; echo err >&2; exit 3'");
         }},
        {"killed by a signal",
         [] { return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "/bin/sh -c 'kill -TERM $$'"); }},
        {"program not found",
         [] { return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "/nonexistent/prog a"); }},
        {"no right to run it",
         [d] { return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "%s/text.txt", d.c_str()); }},
        {"script without a first line",
         [d] { return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "%s/script", d.c_str()); }},
        {"mode 0 discards", [] { return SysCmd(CMD_CAT, SYSCMD_QUIET, "%s", "missing"); }},
        {"log off",
         [] {
             // Turned on again before returning, because the following cases expect their output
             // in the log.
             flUseLog = false;
             int r = SysCmd(CMD_CAT, SYSCMD_LOGGED, "%s", "missing");
             flUseLog = true;
             return r;
         }},
        {"other mode", [] { return SysCmd(CMD_TOUCH, 7, "%s", "other"); }},
        {"index 0", [] { return SysCmd(CMD_LINE, SYSCMD_LOGGED, "/bin/sh -c 'exit 2'"); }},
        {"negative index", [] { return SysCmd(-CMD_CAT, SYSCMD_LOGGED, "%s", "missing"); }},
        {"signal state the command gets",
         [] {
             // grep prints its own blocked and ignored signals, so a mask or ignored signal that
             // the runner set for itself and didn't undo would show up here.
             return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED,
                           "/bin/grep -E '^Sig(Blk|Ign)' /proc/self/status");
         }},
        {"working directory and umask",
         [] {
             // After -c and the script, a becomes $0 and b the only argument, so the last line of
             // output is "a 1".
             return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED,
                           "/bin/sh -c 'pwd; umask; echo $0 $#' a b");
         }},
        // Texts that need the shell take it on both settings.
        {"redirection", [] { return SysCmd(-CMD_CAT, SYSCMD_LOGGED, "%s >> %s", "f", "joined"); }},
        {"list", [] { return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "echo one; exit 4"); }},
        {"expansion", [] { return SysCmd(CMD_ECHO, SYSCMD_LOGGED, "%s", "$0 *"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both runs must start with the same files. The expansion case echoes *, so a file left
        // over from the shell run would change what the direct run prints.
        auto [shell, direct] = Both(c.run, [&] {
            unlink((dir_ + "/made").c_str());
            unlink((dir_ + "/joined").c_str());
        });
        EXPECT_EQ(shell, direct);
    }
    // The environment the command gets is the shell's (in another order).
    setenv("DIRECT_TEST_VALUE", "a b%c", 1);
    // The shell may list its variables in another order, so the log is compared with its lines
    // sorted.
    auto [shell, direct] =
        Both([] { return SysCmd(CMD_LINE_LOGGED, SYSCMD_LOGGED, "/usr/bin/env"); }, [] {}, true);
    unsetenv("DIRECT_TEST_VALUE");
    EXPECT_EQ(shell, direct);
    // A shell sets PWD itself, so the direct path has to supply it, with the directory the command
    // runs in.
    EXPECT_NE(direct.log.find("\nPWD=" + dir_ + "\n"), std::string::npos) << direct.log;
}

TEST_F(DirectPathTest, FatalFailureEndsTheProgramAlike) {
    // Each run happens in a child because the failure ends the process. The setting is changed
    // before the fork, so the child inherits it.
    ChildResult seen[2];
    std::string logs[2];
    for (int direct = 0; direct < 2; ++direct) {
        SysCmdSetDirectPath(direct == 1);
        unlink(logPath_.c_str());
        seen[direct] = RunInChild([] { SysCmd(CMD_CAT, SYSCMD_FATAL, "%s", "missing"); });
        logs[direct] = Log();
    }
    EXPECT_EQ(seen[0].status, seen[1].status);
    EXPECT_EQ(seen[0].out, seen[1].out);
    EXPECT_EQ(logs[0], logs[1]);
}

// Names with every byte from 1 to 255, quoted by the runner, reach the
// command as the same one argument on both paths.
TEST_F(DirectPathTest, NamesWithEveryByteAreOneArgumentOnBothPaths) {
    // Zero ends a C string and the slash separates directories, so 254 bytes remain. They still
    // fit in one Linux file name of at most 255.
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != '/') all += static_cast<char>(b);
    std::vector<std::string> names = {all};
    // A separate name for each byte shows which one failed. The n in front keeps it from being the
    // first character, where a dash would be treated differently.
    for (int b = 1; b < 256; ++b)
        if (b != '/') names.push_back(std::string("n") + static_cast<char>(b) + "x");
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size() > 3 ? std::string("all bytes") : name);
        auto [shell, direct] = Both(
            [&] {
                // The parts are added so that the result is 0 only if everything worked: the two
                // exit statuses, 100 if touch didn't create the file and 1000 if rm didn't remove
                // it.
                int made = SysCmd(CMD_TOUCH, SYSCMD_LOGGED, "%s", CmdArg(name.c_str()).c_str());
                int here = Exists(dir_ + "/" + name) ? 0 : 100;
                int gone = SysCmd(CMD_RM, SYSCMD_LOGGED, "%s/%s", CmdArg(dir_.c_str()).c_str(),
                                  CmdArg(name.c_str()).c_str());
                return made + here + gone + (Exists(dir_ + "/" + name) ? 1000 : 0);
            },
            [] {});
        EXPECT_EQ(shell.result, 0);
        EXPECT_EQ(shell, direct);
        std::vector<std::string> words;
        // Equal results alone would also appear if both runs had used the shell. This checks that
        // the quoted name counts as plain words and gives back the original bytes.
        EXPECT_TRUE(SysCmdPlainWords(Cmd(CMD_TOUCH) + "  " + CmdArg(name.c_str()).c_str(), &words));
        EXPECT_EQ(words.back(), name);
    }
    EXPECT_TRUE(Entries(dir_).empty());
}

TEST_F(DirectPathTest, CaptureReadsTheSameOutputOnBothPaths) {
    WriteFile(dir_ + "/lines", "alpha\nbeta\nalpha two\n");
    std::string texts[2];
    for (int direct = 0; direct < 2; ++direct) {
        SysCmdSetDirectPath(direct == 1);
        texts[direct] =
            Take(GetCmdResponseStr(CMD_CAT, "alpha", "%s", "lines")) + "|" +
            Take(GetCmdResponseStr(CMD_LINE_LOGGED, "", "/nonexistent/prog 2>/dev/null"));
    }
    EXPECT_EQ(texts[0], "alpha\nalpha two\n|<none>");
    EXPECT_EQ(texts[0], texts[1]);
}

}  // namespace
