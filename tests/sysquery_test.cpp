// Tests of the directory, process and disk queries: real directories, real
// child processes under names of their own, and df and du against the
// library's figures.
#include "commands/sysquery.h"
#include "commands/fsutil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/syscmd.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "tests/scratch_dir.h"
#include "tests/test_files.h"
#include "tests/test_standins.h"

namespace {

using namespace testfiles;

namespace fs = std::filesystem;

// Any run of blanks, tabs or newlines counts as one separator, so a trailing newline adds no empty
// word. Empty text gives an empty vector, so callers that index the result rely on the text having
// enough words.
std::vector<std::string> Split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The words of a name list, sorted, after checking its blank framing.
std::set<std::string> Names(const std::string& list) {
    // A single blank would satisfy both the front and the back check, so the length is checked as
    // well.
    EXPECT_GE(list.size(), 2u);
    EXPECT_EQ(list.front(), ' ');
    EXPECT_EQ(list.back(), ' ');
    EXPECT_EQ(list.find("  "), std::string::npos);
    std::vector<std::string> words = Split(list);
    // Directory order is not fixed; a set lets the tests compare the names whatever order they
    // come in.
    return {words.begin(), words.end()};
}

// Output of a shell command line built by the test itself.
std::string Output(const std::string& line) {
    // The line goes through the shell, so callers quote any path they put in it. If popen fails
    // the result is empty, the same as for a command that prints nothing.
    std::string out;
    FILE* p = popen(line.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

class SysQueryTest : public scratch::DirTest {
  protected:
    SysQueryTest() : DirTest("velko_sysquery_") {}
    static void SetUpTestSuite() {
        static const std::string name = "velko_sysquery_test_" + std::to_string(getpid());
        my_name = name.c_str();
        flUseLog = false;
        InitSysCmdList();
    }
    static void TearDownTestSuite() { unlink((std::string("/tmp/") + my_name + ".log").c_str()); }

    void TearDown() override {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        RestoreTable();
        DirTest::TearDown();
    }

    // Starts a copy of sleep under the given command name.
    pid_t StartNamed(const std::string& name) {
        std::string program = dir_ + "/" + name;
        // The kernel takes a process's command name from the file it executes, so a renamed copy
        // is needed and argv[0] alone would not do. A second start under the same name reuses the
        // copy, because a program file that is running cannot be opened for writing.
        if (!fs::exists(program)) fs::copy_file("/bin/sleep", program);
        chmod(program.c_str(), 0755);
        pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), name.c_str(), "300", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stream buffers the
            // child inherited, so the test's own output is not flushed twice.
            _exit(127);
        }
        // Kept in starting order; a test may pick a child by its index.
        children_.push_back(pid);
        // Wait until ps shows it under its own name, not the test's.
        for (int i = 0; i < 200; ++i) {
            // Between fork and exec the child still carries the test's name. The kernel keeps 15
            // characters of a command name, hence the cut in the comparison. The loop gives up
            // after 200 tries of 10 ms, about two seconds, and does not fail the test by itself.
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string shown;
            std::getline(comm, shown);
            if (shown == name.substr(0, 15)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid;
    }

    // Points a table entry at a stand-in script of the test, until RestoreTable.
    void UseStandIn(int index, const std::string& name, const std::string& script) {
        standIns_.Use(dir_, index, name, script);
    }
    void RestoreTable() { standIns_.Restore(); }

    // A command name that no other process on the machine carries.
    std::string Unique(const char* tag) const { return tag + std::to_string(getpid()); }

    std::vector<pid_t> children_;
    StandIns standIns_;
};

// --- Name lists -------------------------------------------------------------

TEST_F(SysQueryTest, GetDirFileListNamesEveryEntry) {
    EXPECT_EQ(Names(Take(GetDirFileList(dir_.c_str()))), (std::set<std::string>{".", ".."}));
    fs::create_directory(dir_ + "/bin");
    WriteFile(dir_ + "/lib", "");
    // A link without a target must still be listed: the entry itself counts, not what it points
    // to.
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangle").c_str()), 0);
    EXPECT_EQ(Names(Take(GetDirFileList(dir_.c_str()))),
              (std::set<std::string>{".", "..", "bin", "lib", "dangle"}));
    // A missing directory, a plain file and a null path all give null, whereas an empty directory
    // gives a list with its two dot entries.
    EXPECT_EQ(GetDirFileList((dir_ + "/missing").c_str()), nullptr);
    EXPECT_EQ(GetDirFileList((dir_ + "/lib").c_str()), nullptr);
    EXPECT_EQ(GetDirFileList(nullptr), nullptr);
}

// The extension is what follows the last dot, compared with case: x.tar.ppd matches, while b.PPD,
// d.ppdx and the bare name ppd do not. A null extension takes every file but leaves out the dot
// entries, so an empty directory gives null and not an empty list.
TEST_F(SysQueryTest, SearchDirFileListMatchesTheExtensionExactly) {
    for (const char* n : {"a.ppd", "b.PPD", "c", "x.tar.ppd", "ppd", "d.ppdx"})
        WriteFile(dir_ + "/" + n, "");
    EXPECT_EQ(Names(Take(SearchDirFileList(dir_.c_str(), "ppd"))),
              (std::set<std::string>{"a.ppd", "x.tar.ppd"}));
    EXPECT_EQ(Names(Take(SearchDirFileList(dir_.c_str(), nullptr))),
              (std::set<std::string>{"a.ppd", "b.PPD", "c", "x.tar.ppd", "ppd", "d.ppdx"}));
    EXPECT_EQ(SearchDirFileList(dir_.c_str(), "gz"), nullptr);
    fs::create_directory(dir_ + "/empty");
    EXPECT_EQ(SearchDirFileList((dir_ + "/empty").c_str(), nullptr), nullptr);
    EXPECT_EQ(SearchDirFileList((dir_ + "/missing").c_str(), nullptr), nullptr);
}

// --- Processes ---------------------------------------------------------------

TEST_F(SysQueryTest, GetSysPsIdListFindsExactlyTheNamedProcesses) {
    std::string name = Unique("vq");
    pid_t first = StartNamed(name);
    pid_t second = StartNamed(name);
    StartNamed(name + "d");  // passes the line filter, but is another program
    std::string expected = " " + std::to_string(first) + " " + std::to_string(second) + " ";
    // The ids are expected in ascending order. Process ids can wrap around, so the child started
    // second may have the lower one.
    if (second < first) expected = " " + std::to_string(second) + " " + std::to_string(first) + " ";
    EXPECT_EQ(Take(GetSysPsIdList(name.c_str())), expected);
    EXPECT_EQ(Take(GetSysPsIdList((name + "d").c_str())), " " + std::to_string(children_[2]) + " ");
    EXPECT_EQ(GetSysPsIdList(Unique("vqnone").c_str()), nullptr);
    EXPECT_EQ(GetSysPsIdList(""), nullptr);
}

TEST_F(SysQueryTest, CheckProcTableForExecsReportsTheRunningOnes) {
    std::string a = Unique("vqa"), b = Unique("vqb");
    pid_t pid = StartNamed(b);
    // The argument is a comma-framed list of names. Only b is running, so a leaves no line in the
    // result; the empty item in the next call matches nothing either.
    EXPECT_EQ(Take(CheckProcTableForExecs(("," + a + "," + b + ",").c_str())),
              b + " ( " + std::to_string(pid) + " )\n");
    EXPECT_EQ(CheckProcTableForExecs(("," + a + ",,").c_str()), nullptr);
    EXPECT_EQ(CheckProcTableForExecs(""), nullptr);
}

TEST_F(SysQueryTest, KillProcessByNameEndsThemAll) {
    std::string name = Unique("vqk");
    pid_t first = StartNamed(name);
    pid_t second = StartNamed(name);
    EXPECT_EQ(KillProcessByName(name.c_str()), 0);
    for (pid_t pid : {first, second}) {
        int status = 0;
        // Reaping here shows which signal ended the child and also removes it from the process
        // table, so that the second KillProcessByName call finds nothing.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    // These ids are already reaped and may be reused by the system, so TearDown must not signal
    // them.
    children_.clear();
    // Nothing of that name: no signal, the one-second pause, 0.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KillProcessByName(name.c_str()), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(SysQueryTest, SniffCUPSSeesAProcessNamedCupsd) {
    StartNamed("cupsd");
    EXPECT_TRUE(SniffCUPS());
}

// --- Disk space and usage ------------------------------------------------------

TEST_F(SysQueryTest, GetDiskSpaceAgreesWithDf) {
    DiskSpaceInfo info;
    ASSERT_TRUE(GetDiskSpace(dir_.c_str(), &info));
    // -P keeps each file system on one line, so the data is in lines[1], and -k sets the unit to
    // 1024 bytes. The available figure is then the fourth word, theirs[3].
    std::string out = Output("df -P -k '" + dir_ + "'");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
    ASSERT_GE(lines.size(), 2u);
    // The figures move while others write to the disk: the file system and
    // its mount point must agree exactly, the available figure closely.
    std::vector<std::string> ours = Split(info.line), theirs = Split(lines[1]);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(ours.front(), theirs.front());
    EXPECT_EQ(ours.back(), theirs.back());
    EXPECT_EQ(std::string(info.line).back(), '\n');
    // The tolerance is 200 * 1024 units of 1 KiB, that is 200 MiB.
    EXPECT_NEAR(info.avail, std::stod(theirs[3]), 200 * 1024);
    // Two paths on one file system name the same file system.
    fs::create_directory(dir_ + "/sub");
    DiskSpaceInfo other;
    ASSERT_TRUE(GetDiskSpace((dir_ + "/sub").c_str(), &other));
    EXPECT_EQ(Split(other.line).front(), ours.front());
    EXPECT_EQ(Split(other.line).back(), ours.back());

    // Reuses the info filled by the successful call, to show that a failure clears the old line
    // and figure.
    EXPECT_FALSE(GetDiskSpace((dir_ + "/missing").c_str(), &info));
    EXPECT_STREQ(info.line, "");
    EXPECT_EQ(info.avail, 0);
}

// The position of the heading word selects the word of the data line: in the second case "avail"
// is the fourth heading, so the fourth data word, 55, is taken. Case is ignored, but "Avai" is one
// letter short. A missing data line, or one with fewer words than the column needs, counts as not
// found and leaves 0.
TEST_F(SysQueryTest, GetDiskSpaceFindsTheAvailColumnByItsFirstFiveLetters) {
    struct Case {
        const char* heading;
        const char* data;
        bool found;
        double avail;
    };
    const Case cases[] = {
        {"Filesystem 1024-blocks Used Available Capacity Mounted on", "/dev/x 100 40 60 40% /",
         true, 60},
        {"Filesystem kbytes used avail capacity Mounted on", "/dev/x 100 40 55 40% /", true, 55},
        {"FS AVAILABLE", "/dev/x 7", true, 7},
        {"Filesystem blocks available", "/dev/x 100 8", true, 8},
        {"Filesystem Size Avai", "/dev/x 100 9", false, 0},
        {"Filesystem Size Used Free", "/dev/x 100 40 60", false, 0},
        {"Filesystem Avail", "", false, 0},
        {"Filesystem Used Avail", "/dev/x 40", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        std::string script = std::string("echo '") + c.heading + "'\n";
        if (*c.data) script += std::string("echo '") + c.data + "'\n";
        UseStandIn(CMD_DF, "df", script);
        DiskSpaceInfo info;
        EXPECT_EQ(GetDiskSpace("/", &info), c.found);
        EXPECT_EQ(info.avail, c.avail);
        if (c.found) {
            EXPECT_EQ(std::string(info.line), std::string(c.data) + "\n");
        }
        RestoreTable();
    }
}

TEST_F(SysQueryTest, DUPathAgreesWithDu) {
    WriteFile(dir_ + "/f", std::string(300 * 1024, 'x'));
    fs::create_directory(dir_ + "/sub");
    WriteFile(dir_ + "/sub/g", std::string(100 * 1024, 'y'));
    double usage = DUPath(dir_.c_str());
    // The two files hold 300 + 100 KiB; du may add blocks for the directories, so this is only a
    // lower bound. The exact figure is compared with du's own.
    EXPECT_GE(usage, 400);
    EXPECT_EQ(usage, std::stod(Split(Output("du -s -k '" + dir_ + "'"))[0]));
    EXPECT_EQ(DUPath((dir_ + "/missing").c_str()), 0);
}

TEST_F(SysQueryTest, DiskQueriesTakeAnyPathAsOneArgument) {
    // A path the shell would read as commands, words or an option.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    for (const char* name : {"$(touch CANARY)", "a b;touch CANARY", "`touch CANARY`", "-k"}) {
        SCOPED_TRACE(name);
        std::string path = dir_ + "/" + name;
        fs::create_directory(path);
        WriteFile(path + "/f", std::string(64 * 1024, 'z'));
        DiskSpaceInfo info;
        EXPECT_TRUE(GetDiskSpace(path.c_str(), &info));
        EXPECT_GE(DUPath(path.c_str()), 64);
        EXPECT_GE(DUPath(name), 64);  // relative, starting with "-" for "-k"
        EXPECT_FALSE(fs::exists(dir_ + "/CANARY"));
    }
}

TEST_F(SysQueryTest, AvailSpaceCountsTheUsageOfWhatWillBeReplaced) {
    UseStandIn(CMD_DF, "df",
               "echo 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
               "echo 'fake 5000 4000 1000 80% /'\n");
    UseStandIn(CMD_DU, "du", "for a; do last=$a; done; printf '300\\t%s\\n' \"$last\"\n");
    fs::create_directory(dir_ + "/old");
    EXPECT_TRUE(AvailSpace(dir_.c_str(), "old", 1300));
    EXPECT_FALSE(AvailSpace(dir_.c_str(), "old", 1301));
    EXPECT_TRUE(AvailSpace(dir_.c_str(), "missing", 1000));
    EXPECT_FALSE(AvailSpace(dir_.c_str(), "missing", 1001));
    EXPECT_TRUE(AvailSpace(dir_.c_str(), nullptr, 1000));
}

TEST_F(SysQueryTest, AvailSpaceWalksUpAndEndsAtTheTop) {
    // df answers only for "/": a missing directory is judged by its parent.
    UseStandIn(CMD_DF, "df",
               "for a; do last=$a; done\n"
               "[ \"$last\" = / ] || { echo \"df: $last: No such file\" >&2; exit 1; }\n"
               "echo 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
               "echo 'fake 5000 4000 1000 80% /'\n");
    // df fails for the path and each parent until "/" is reached, whose 1000 then decides.
    EXPECT_TRUE(AvailSpace((dir_ + "/no/such/dir").c_str(), nullptr, 1000));
    EXPECT_FALSE(AvailSpace((dir_ + "/no/such/dir").c_str(), nullptr, 1001));
    RestoreTable();
    // df answers for nothing: the walk ends at "/" and at "." with no.
    UseStandIn(CMD_DF, "df", "exit 1\n");
    // Even a need of 0 is refused when df never answers: no figure is not the same as a figure of
    // 0.
    EXPECT_FALSE(AvailSpace((dir_ + "/no/such").c_str(), nullptr, 0));
    EXPECT_FALSE(AvailSpace("relative/dir", "x", 0));
    EXPECT_FALSE(AvailSpace("/", nullptr, 0));
    // An existing entry is measured with df's figure for its own directory,
    // 0 when df fails: the usage alone decides, no walk up.
    UseStandIn(CMD_DU, "du", "for a; do last=$a; done; printf '300\\t%s\\n' \"$last\"\n");
    fs::create_directory(dir_ + "/old");
    // 0 from the failed df plus 300 from du: 300 fits, 301 does not.
    EXPECT_TRUE(AvailSpace(dir_.c_str(), "old", 300));
    EXPECT_FALSE(AvailSpace(dir_.c_str(), "old", 301));
}

TEST_F(SysQueryTest, AvailSpaceOnThisMachine) {
    EXPECT_TRUE(AvailSpace(dir_.c_str(), nullptr, 1));
    // 1e18 is far beyond the size of any real disk, so the real df must lead to a refusal.
    EXPECT_FALSE(AvailSpace(dir_.c_str(), nullptr, 1e18));
    EXPECT_TRUE(AvailSpace((dir_ + "/not/yet").c_str(), nullptr, 1));
}

}  // namespace
