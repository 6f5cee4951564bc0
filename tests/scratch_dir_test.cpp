// The scratch directory of the tests (tests/scratch_dir.h): what its removal
// takes and what it leaves, who removes it after a fork, where it is made,
// and what the fixture gives back.
#include "scratch_dir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "test_files.h"

namespace {

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::WriteFile;

// TMPDIR set (or unset, for nullptr) for the object's lifetime.
class TmpDirVariable {
  public:
    explicit TmpDirVariable(const char* value) {
        if (const char* old = getenv("TMPDIR")) saved_ = old;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~TmpDirVariable() {
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> saved_;
};

std::string WorkingDirectory() {
    char* cwd = getcwd(nullptr, 0);
    std::string path = cwd ? cwd : "";
    free(cwd);
    return path;
}

// Everything in the tree goes, down through directories whose modes were
// taken away; a link is removed itself and what it points at stays, a
// directory outside reached through a link too.
TEST(ScratchDir, RemovalTakesTheTreeAndNothingBehindItsLinks) {
    scratch::Dir outside("velko-scratch-outside-");
    ASSERT_TRUE(outside.made());
    WriteFile(outside / "kept", "outside\n");

    std::string path;
    {
        scratch::Dir dir("velko-scratch-tree-");
        ASSERT_TRUE(dir.made()) << strerror(dir.error());
        path = dir.path();
        EXPECT_EQ(path.rfind(scratch::detail::Base() + "/velko-scratch-tree-", 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        ASSERT_EQ(mkdir((dir / "a").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir / "a/b").c_str(), 0700), 0);
        WriteFile(dir / "a/b/file", "x");
        WriteFile(dir / "a/unreadable", "x", 0);
        ASSERT_EQ(mkdir((dir / "locked").c_str(), 0700), 0);
        WriteFile(dir / "locked/file", "x");
        ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
        ASSERT_EQ(mkdir((dir / "readonly").c_str(), 0700), 0);
        WriteFile(dir / "readonly/file", "x");
        ASSERT_EQ(chmod((dir / "readonly").c_str(), 0500), 0);
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink(outside.path().c_str(), (dir / "to-outside").c_str()), 0);
        ASSERT_EQ(symlink((outside / "kept").c_str(), (dir / "a/to-kept").c_str()), 0);
        ASSERT_EQ(symlink("nothing", (dir / "dangling").c_str()), 0);
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadFile(outside / "kept"), "outside\n");
    struct stat st;
    ASSERT_EQ(lstat(outside.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the mode of a directory behind a link was changed";
}

// A tree whose directories a test made unreadable, unsearchable or
// read-only; whether removing it left nothing.
bool LockedTreeRemoved() {
    std::string path;
    {
        scratch::Dir dir("velko-scratch-locked-");
        if (!dir.made()) return false;
        path = dir.path();
        for (const char* name : {"none", "readonly", "searchonly", "none/inner"}) {
            if (mkdir((dir / name).c_str(), 0700) != 0) return false;
            WriteFile(dir / name + "/file", "x", 0);
        }
        const std::pair<const char*, mode_t> modes[] = {
            {"none/inner", 0}, {"none", 0}, {"readonly", 0500}, {"searchonly", 0100}};
        for (const auto& [name, mode] : modes)
            if (chmod((dir / name).c_str(), mode) != 0) return false;
    }
    return !Exists(path);
}

// Modes hold back only a user other than root: as root, the tree is made
// and removed again by a child that gives up root first.
TEST(ScratchDir, RemovalGivesBackTakenModes) {
    EXPECT_TRUE(LockedTreeRemoved());
    if (geteuid() != 0) return;
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(LockedTreeRemoved() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not give up root to uid 65534";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the tree was not removed as uid 65534";
}

// Remove works at once and reports; what is already gone counts as removed,
// and the path stays readable afterwards.
TEST(ScratchDir, RemoveNowAndAgain) {
    scratch::Dir dir("velko-scratch-now-");
    ASSERT_TRUE(dir.made());
    const std::string path = dir.path();
    WriteFile(dir / "file", "x");
    EXPECT_TRUE(dir.Remove());
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(dir.path(), path);
    EXPECT_TRUE(dir.Remove());
    EXPECT_TRUE(scratch::RemoveTree(path));
}

// A child made by fork that destroys its copy of the owner leaves the
// directory to the parent; Remove in the child would still remove it.
TEST(ScratchDir, OnlyTheProcessThatMadeItRemovesItOnDestruction) {
    std::optional<scratch::Dir> dir;
    dir.emplace("velko-scratch-fork-");
    ASSERT_TRUE(dir->made());
    const std::string path = dir->path();
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dir.reset();
        _exit(Exists(path) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child removed the directory";
    EXPECT_TRUE(Exists(path));
    dir.reset();
    EXPECT_FALSE(Exists(path));
}

// A TMPDIR that names a directory by its absolute path is where directories
// are made; any other value and no value give /tmp. A directory that cannot
// be made says why.
TEST(ScratchDir, MadeBelowAnAbsoluteTmpDir) {
    scratch::Dir base("velko-scratch-base-");
    ASSERT_TRUE(base.made());
    WriteFile(base / "file", "");
    struct Case {
        std::optional<std::string> tmpdir;  // none: unset
        std::string expected;
    } cases[] = {
        {base.path(), base.path() + "/p-"},
        {base.path() + "//", base.path() + "/p-"},
        {"relative/dir", "/tmp/p-"},
        {base.path() + "/missing", "/tmp/p-"},
        {(base / "file"), "/tmp/p-"},
        {"", "/tmp/p-"},
        {std::nullopt, "/tmp/p-"},
    };
    for (const Case& c : cases) {
        TmpDirVariable variable(c.tmpdir ? c.tmpdir->c_str() : nullptr);
        scratch::Dir dir("p-");
        ASSERT_TRUE(dir.made()) << c.tmpdir.value_or("(unset)");
        EXPECT_EQ(dir.path().rfind(c.expected, 0), 0u) << dir.path();
        EXPECT_EQ(dir.path().size(), c.expected.size() + 6) << dir.path();
    }
    scratch::Dir none(std::string(300, 'p'));
    EXPECT_FALSE(none.made());
    EXPECT_EQ(none.error(), ENAMETOOLONG);
    EXPECT_EQ(none.path(), "");
    EXPECT_EQ(none / "file", "");
    EXPECT_TRUE(none.Remove());
}

// A fixture run by hand, to see what it leaves after TearDown.
class Probe : public scratch::DirTest {
  public:
    explicit Probe(scratch::Use use, std::string prefix = "velko-scratch-probe-")
        : DirTest(std::move(prefix), use) {}
    void TestBody() override {}
    using DirTest::dir_;
    using DirTest::SetUp;
    using DirTest::TearDown;
};

// The fixture enters the directory and sets the tool directory as asked,
// and gives both back, the working directory even when the test moved on.
TEST(ScratchDirTest, WorkingAndToolDirectoryGivenBack) {
    const std::string cwd = WorkingDirectory();
    char before[] = "earlier";
    char* tool = before;
    for (bool enter : {false, true}) {
        for (bool setTool : {false, true}) {
            Probe probe({.workingDir = enter, .toolPath = setTool ? &tool : nullptr});
            probe.SetUp();
            ASSERT_FALSE(::testing::Test::HasFailure());
            const std::string dir = probe.dir_;
            ASSERT_TRUE(Exists(dir));
            EXPECT_EQ(WorkingDirectory(), enter ? dir : cwd);
            EXPECT_EQ(tool, setTool ? probe.dir_.data() : before);
            ASSERT_EQ(chdir("/"), 0);
            probe.TearDown();
            EXPECT_EQ(WorkingDirectory(), cwd);
            EXPECT_EQ(tool, before);
            EXPECT_FALSE(Exists(dir));
        }
    }
}

// A directory that cannot be made fails SetUp and changes nothing; the
// TearDown that follows is harmless.
TEST(ScratchDirTest, NoDirectoryFailsSetUp) {
    const std::string prefix(300, 'p');
    const std::string cwd = WorkingDirectory();
    char before[] = "earlier";
    char* tool = before;
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        Probe probe({.workingDir = true, .toolPath = &tool}, prefix);
        probe.SetUp();
        EXPECT_EQ(probe.dir_, "");
        EXPECT_EQ(tool, before);
        probe.TearDown();
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(prefix + "XXXXXX: File name too long"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
    EXPECT_EQ(WorkingDirectory(), cwd);
    EXPECT_EQ(tool, before);
}

}  // namespace
