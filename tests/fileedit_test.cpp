// Tests of in-place text file editing: every edit on small files, the
// naming scheme, and a failure at each step of the replacement (no
// directory rights, a planted link or file at the temporary's name, a full
// file system) leaving the file byte for byte as it was and nothing behind.
#include "support/fileedit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "installer_sandbox.h"
#include "support/messages.h"
#include "support/textfile.h"
#include "scratch_dir.h"
#include "test_files.h"

namespace {

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::WriteFile;

// The entries named as the temporaries of an edit whose temporary's plain
// name is plain: that name, ".", and six characters.
int TemporariesOf(const std::string& plain) {
    const std::filesystem::path p(plain);
    const std::string stem = p.filename().string() + ".";
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(p.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() == stem.size() + 6 && name.compare(0, stem.size(), stem) == 0) ++n;
    }
    return n;
}

class FileEditTest : public scratch::DirTest {
  protected:
    FileEditTest() : DirTest("velko_fileedit_") {}
    void SetUp() override {
        my_name = "velko_fileedit_test";
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
        chmod(dir_.c_str(), 0755);
        base_ = dir_ + "/f";
        file_ = base_ + ".txt";
        temp_ = base_ + ".txtout";
    }
    // The temporaries an edit of file_ made and left: "f.txtout.XXXXXX".
    int Temporaries() const { return TemporariesOf(temp_); }
    std::string base_, file_, temp_;
};

struct EditCase {
    const char* name;
    std::string before;
    std::function<int(const char* base)> edit;
    std::string after;
};

// The examples every user of these edits relies on, one line of the table
// per behaviour.
TEST_F(FileEditTest, EditsGiveTheExpectedText) {
    static char insert1[] = "%s1%#1: ";
    static char insert2[] = "%#2> ";
    static char insert3[] = "%#-";
    static char insert4[] = "# ";
    static char insert5[] = "%s99998%#:";
    const std::string long_line = std::string(600, 'a') + "\n";
    const EditCase cases[] = {
        {"change first occurrence", "ab ab\nno\n",
         [](const char* b) { return FileChange(b, "txt", "ab", "X"); }, "X ab\nno\n"},
        {"change with empty replacement", "k=v\n",
         [](const char* b) { return FileChange(b, "txt", "=", ""); }, "kv\n"},
        {"change of a pattern of none", "k=v\n",
         [](const char* b) { return FileChange(b, "txt", nullptr, "x"); }, "k=v\n"},
        {"delete after skip", "x1\nx2\ny\n",
         [](const char* b) { return FileDel(b, "txt", 1, "x"); }, "x1\n2\ny\n"},
        {"tab to two blanks", "a\tb\t\n",
         [](const char* b) { return FileChangeChar(b, "txt", "0x09", "32,32"); }, "a  b  \n"},
        {"decimal code above 127", "caf\xe9\n",
         [](const char* b) { return FileChangeChar(b, "txt", "233", "0x65"); }, "cafe\n"},
        {"no codes delete the byte", "a-b-c\n",
         [](const char* b) { return FileChangeChar(b, "txt", "055", nullptr); }, "abc\n"},
        {"code 0 ends the replacement", "a.b\n",
         [](const char* b) { return FileChangeChar(b, "txt", "46", "33,0,33"); }, "a!b\n"},
        {"mode a cuts after the pattern", "k=v\nplain\n",
         [](const char* b) { return FileDelFormat(b, "txt", "a", "="); }, "k=\nplain\n"},
        {"mode b cuts before the pattern", "k=v\n",
         [](const char* b) { return FileDelFormat(b, "txt", "b", "="); }, "=v\n"},
        {"empty mode removes the pattern", "k=v=w\n",
         [](const char* b) { return FileDelFormat(b, "txt", "", "="); }, "kv=w\n"},
        {"mode c removes every byte", "a=b=c\n=\n",
         [](const char* b) { return FileDelFormat(b, "txt", "c", "61"); }, "abc\n\n"},
        {"mode l removes the line", "keep\ndrop me\nkeep\n",
         [](const char* b) { return FileDelFormat(b, "txt", "line", "drop"); }, "keep\nkeep\n"},
        {"numbered prefix from start 1", "a\nb\nc\n",
         [](const char* b) { return FileInsert(b, "txt", insert1); },
         "00000: a\n00001: b\n00002: c\n"},
        {"numbered prefix after an offset", "a\nb\nc\n",
         [](const char* b) { return FileInsert(b, "txt", insert2); }, "a\nb\n00000> c\n"},
        {"numbers grow past five digits", "a\nb\nc\n",
         [](const char* b) { return FileInsert(b, "txt", insert5); }, "99998:a\n99999:b\n100000:c\n"},
        {"plain prefix", "a\nb\n", [](const char* b) { return FileInsert(b, "txt", insert4); },
         "# a\n# b\n"},
        {"prefix on matching lines only", "x\ny\nx\n",
         [](const char* b) { return FileSearchInsert(b, "txt", insert3, "x"); },
         "00000-x\ny\n00001-x\n"},
        {"a long line is edited in pieces", long_line,
         [](const char* b) { return FileInsert(b, "txt", insert4); },
         "# " + long_line.substr(0, 511) + "# " + long_line.substr(511)},
        {"delete lines after keep", "x1\ny\nx2\nx3\n",
         [](const char* b) { return FileDelLine(b, "txt", 1, "x"); }, "x1\ny\n"},
        {"delete line pairs", "a\nBEGIN\nb\nEND\nc\n",
         [](const char* b) { return FileDelLinePair(b, "txt", 0, "BEGIN", "END"); }, "a\nb\nc\n"},
        {"line pairs after keep", "BEGIN\nEND\nBEGIN\nx\nEND\nEND\n",
         [](const char* b) { return FileDelLinePair(b, "txt", 1, "BEGIN", "END"); },
         "BEGIN\nEND\nx\nEND\n"},
        {"last line without line feed", "ab",
         [](const char* b) { return FileChange(b, "txt", "b", "c"); }, "ac"},
        {"empty file", "", [](const char* b) { return FileInsert(b, "txt", insert4); }, ""},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(file_, c.before);
        EXPECT_EQ(c.edit(base_.c_str()), 0);
        EXPECT_EQ(ReadFile(file_), c.after);
        EXPECT_FALSE(Exists(temp_));
        EXPECT_EQ(Temporaries(), 0);
    }
    // The start value and its "%s" are taken out of the caller's template.
    EXPECT_STREQ(insert1, "%#1: ");
}

TEST_F(FileEditTest, EmptyExtensionEditsTheBaseNameWithBaseOutAsTemporary) {
    WriteFile(base_, "one\n");
    EXPECT_EQ(FileChange(base_.c_str(), "", "one", "two"), 0);
    EXPECT_EQ(ReadFile(base_), "two\n");
    // A file at the temporary's plain name is neither used nor touched.
    WriteFile(base_ + ".out", "someone's\n");
    EXPECT_EQ(FileChange(base_.c_str(), "", "two", "three"), 0);
    EXPECT_EQ(ReadFile(base_), "three\n");
    EXPECT_EQ(ReadFile(base_ + ".out"), "someone's\n");
    EXPECT_EQ(TemporariesOf(base_ + ".out"), 0);
}

TEST_F(FileEditTest, ModeAndOwnerOfTheFileAreKept) {
    WriteFile(file_, "a\n");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(file_.c_str(), 12345, 54321), 0);
    }
    ASSERT_EQ(chmod(file_.c_str(), 04751), 0);  // after chown, which clears set-id bits
    ASSERT_EQ(FileChange(base_.c_str(), "txt", "a", "b"), 0);
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04751u);
    if (root) {
        EXPECT_EQ(st.st_uid, 12345u);
        EXPECT_EQ(st.st_gid, 54321u);
    }
}

TEST_F(FileEditTest, RefusedEditsTouchNothing) {
    const std::string before = "k=v\n";
    struct Refusal {
        const char* name;
        std::function<int(const char* base)> edit;
    } refusals[] = {
        {"unlisted mode", [](const char* b) { return FileDelFormat(b, "txt", "z", "="); }},
        {"code that is no number", [](const char* b) { return FileChangeChar(b, "txt", "tab", "32"); }},
        {"mode c without a number", [](const char* b) { return FileDelFormat(b, "txt", "c", "x"); }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        WriteFile(file_, before);
        EXPECT_EQ(r.edit(base_.c_str()), 1);
        EXPECT_EQ(ReadFile(file_), before);
        EXPECT_FALSE(Exists(temp_));
    }
    // A name that does not fit the 128-byte name areas is refused.
    const std::string long_base = dir_ + "/" + std::string(120, 'n');
    EXPECT_EQ(FileChange(long_base.c_str(), "txt", "a", "b"), 1);
    EXPECT_EQ(OpenIOFiles(long_base.c_str(), "txt"), nullptr);
}

TEST_F(FileEditTest, MissingFileEndsTheProgramWithoutATrace) {
    EXPECT_EXIT(FileChange(base_.c_str(), "txt", "a", "b"), ::testing::ExitedWithCode(1),
                "can't open file, .*/f\\.txt");
    EXPECT_FALSE(Exists(temp_));
}

TEST_F(FileEditTest, PlantedLinkAtTheTemporaryIsNeitherFollowedNorRemoved) {
    const std::string victim = dir_ + "/victim";
    WriteFile(victim, "precious\n");
    WriteFile(file_, "a\n");
    ASSERT_EQ(symlink(victim.c_str(), temp_.c_str()), 0);
    EXPECT_EQ(FileChange(base_.c_str(), "txt", "a", "b"), 0);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(ReadFile(file_), "b\n");
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_symlink(temp_, ec));
    // A dangling link is not followed either (it would create the target).
    ASSERT_EQ(unlink(temp_.c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/made").c_str(), temp_.c_str()), 0);
    EXPECT_EQ(FileInsert(base_.c_str(), "txt", nullptr), 0);
    EXPECT_FALSE(Exists(dir_ + "/made"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp_, ec));
    EXPECT_EQ(Temporaries(), 0);
}

// A temporary left behind by an edit that was killed (power loss, SIGKILL)
// at the plain name or at a name of its own: the next edits of the file
// work, and neither leftover is followed, truncated or removed.
TEST_F(FileEditTest, StaleTemporaryOfAKilledEditBlocksNoLaterEdit) {
    WriteFile(file_, "a\n", 0644);
    WriteFile(temp_, "half an edit\n", 0600);  // what an edit by the plain name left
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Opens the pair, writes some of the copy and waits to be killed.
        close(ready[0]);
        if (!OpenIOFiles(base_.c_str(), "txt")) _exit(2);
        fputs("half\n", pOut);
        fflush(pOut);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(Temporaries(), 1);  // the killed edit's own temporary

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(FileChange(base_.c_str(), "txt", "a", "a"), 0);
        EXPECT_EQ(ReadFile(file_), "a\n");
        ASSERT_NE(OpenIOFiles(base_.c_str(), "txt"), nullptr);
        fputs("a\n", pOut);
        EXPECT_EQ(ReplaceInputFile(), 0);
    }
    EXPECT_EQ(ReadFile(file_), "a\n");
    EXPECT_EQ(ReadFile(temp_), "half an edit\n");
    EXPECT_EQ(Temporaries(), 1);
}

TEST_F(FileEditTest, UnwritableDirectoryLeavesTheFile) {
    WriteFile(file_, "a\n", 0644);
    chmod(dir_.c_str(), 0555);
    // Root may write anywhere: the edit runs as an ordinary user then.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            FileChange(base_.c_str(), "txt", "a", "b");
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "can't open file, .*/f\\.txtout");
    EXPECT_EQ(ReadFile(file_), "a\n");
    EXPECT_FALSE(Exists(temp_));
    EXPECT_EQ(Temporaries(), 0);
}

TEST_F(FileEditTest, CallerDrivenCopyReplacesTheFile) {
    WriteFile(file_, "in\n", 0600);
    FILE* out = OpenIOFiles(base_.c_str(), "txt");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out, pOut);
    EXPECT_EQ(std::string(Fn), file_);
    EXPECT_EQ(std::string(FnOut), file_ + "out");
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, pIn), nullptr);
    fprintf(pOut, "out:%s", line);
    EXPECT_EQ(ReadFile(file_), "in\n");  // nothing changes before the replacement
    EXPECT_EQ(ReplaceInputFile(), 0);
    EXPECT_EQ(pIn, nullptr);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_EQ(ReadFile(file_), "out:in\n");
    EXPECT_FALSE(Exists(temp_));
    EXPECT_EQ(Temporaries(), 0);
    struct stat st;
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Without an open pair there is nothing to replace.
    EXPECT_EQ(ReplaceInputFile(), 1);
    // A second OpenIOFiles abandons the first pair's temporary.
    ASSERT_NE(OpenIOFiles(base_.c_str(), "txt"), nullptr);
    ASSERT_NE(OpenIOFiles(base_.c_str(), "txt"), nullptr);
    EXPECT_EQ(ReplaceInputFile(), 0);
    EXPECT_EQ(ReadFile(file_), "");
}

// A full file system: the edit runs inside the sandbox on a 64 KiB tmpfs
// that holds the file but not the file and its edited copy. The case runs
// this program again inside the sandbox with the small file system's path
// in VELKO_FILEEDIT_SMALL_FS; there it does the edit itself.
TEST(FileEditFullFileSystem, FailedWriteLeavesTheFileAndNoTemporary) {
    if (const char* fs = getenv("VELKO_FILEEDIT_SMALL_FS"); fs && sandbox::InsideRerun()) {
        my_name = "velko_fileedit_test";
        const std::string base = std::string(fs) + "/big";
        const std::string before(40 * 1024, 'x');
        WriteFile(base + ".txt", before);
        ASSERT_EQ(ReadFile(base + ".txt").size(), before.size());
        static char prefix[] = "prefix ";
        EXPECT_EQ(FileInsert(base.c_str(), "txt", prefix), 1);
        EXPECT_EQ(ReadFile(base + ".txt"), before);
        EXPECT_FALSE(Exists(base + ".txtout"));
        EXPECT_EQ(TemporariesOf(base + ".txtout"), 0);
        // The caller-driven pair fails the same way.
        ASSERT_NE(OpenIOFiles(base.c_str(), "txt"), nullptr);
        fputs(before.c_str(), pOut);
        EXPECT_EQ(ReplaceInputFile(), 1);
        EXPECT_EQ(ReadFile(base + ".txt"), before);
        EXPECT_FALSE(Exists(base + ".txtout"));
        EXPECT_EQ(TemporariesOf(base + ".txtout"), 0);
        return;
    }
    sandbox::Run run;
    run.tmpfs = {"/small:64k"};
    const sandbox::Result r = sandbox::RerunThisProgram("FileEditFullFileSystem.*", run,
                                                        {"VELKO_FILEEDIT_SMALL_FS=/small"});
    SKIP_WITHOUT_SANDBOX(r);
    EXPECT_RERUN_PASSED(r);
    EXPECT_NE(r.err.find("couldn't write"), std::string::npos) << r.out << r.err;
}


// Root edits a file in a directory that another user (nobody) owns, and that
// user has put something else in the file's place. Every edit refuses it at
// once with a message that says what stands there: nothing blocks (a FIFO
// would hold the open for ever, /dev/zero the read), nothing behind a link is
// read or replaced, what was planted stays as it was, and no temporary is
// left. Runs inside the sandbox, where root may make a device node.
TEST(FileEditPlantedTarget, EveryEditRefusesAnythingButARegularFileAtOnce) {
    if (!sandbox::InsideRerun()) {
        const sandbox::Result r = sandbox::RerunThisProgram("FileEditPlantedTarget.*");
        SKIP_WITHOUT_SANDBOX(r);
        EXPECT_RERUN_PASSED(r);
        return;
    }
    my_name = "velko_fileedit_test";
    ASSERT_EQ(geteuid(), 0u) << "the sandbox runs its command as root";
    constexpr uid_t kNobody = 65534;
    const std::string dir = "/tmp/attacker";
    const std::string root = "/tmp/root";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    const std::string victim = root + "/victim";
    WriteFile(victim, "root's own\n", 0600);
    const std::string base = dir + "/f";
    const std::string target = base + ".txt";
    const std::string made = dir + "/made";

    struct Plant {
        const char* what;
        bool byAttacker;  // made as nobody; else by root (no user may make a device)
        std::function<int(const char* path)> make;
        const char* says;
    } plants[] = {
        {"FIFO", true, [](const char* p) { return mkfifo(p, 0666); }, "a FIFO, not a regular file"},
        {"link to /dev/zero", true, [](const char* p) { return symlink("/dev/zero", p); },
         "a symbolic link"},
        {"device", false, [](const char* p) { return mknod(p, S_IFCHR | 0666, makedev(1, 5)); },
         "a character device, not a regular file"},
        {"directory", true, [](const char* p) { return mkdir(p, 0755); },
         "a directory, not a regular file"},
        {"dangling link", true, [&](const char* p) { return symlink(made.c_str(), p); },
         "a symbolic link"},
        {"link to root's file", true, [&](const char* p) { return symlink(victim.c_str(), p); },
         "a symbolic link"},
    };
    static char tmpl[] = "# ";
    struct Edit {
        const char* name;
        std::function<void(const char* base)> run;
    } edits[] = {
        {"FileChange", [](const char* b) { FileChange(b, "txt", "a", "b"); }},
        {"FileChangeChar", [](const char* b) { FileChangeChar(b, "txt", "97", "98"); }},
        {"FileDel", [](const char* b) { FileDel(b, "txt", 0, "a"); }},
        {"FileDelFormat", [](const char* b) { FileDelFormat(b, "txt", "l", "a"); }},
        {"FileInsert", [](const char* b) { FileInsert(b, "txt", tmpl); }},
        {"FileSearchInsert", [](const char* b) { FileSearchInsert(b, "txt", tmpl, "a"); }},
        {"FileDelLine", [](const char* b) { FileDelLine(b, "txt", 0, "a"); }},
        {"FileDelLinePair", [](const char* b) { FileDelLinePair(b, "txt", 0, "a", "b"); }},
        {"OpenIOFiles", [](const char* b) {
             if (OpenIOFiles(b, "txt")) ReplaceInputFile();
         }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        std::filesystem::remove_all(target);
        pid_t maker = fork();
        ASSERT_GE(maker, 0);
        if (maker == 0) {
            if (plant.byAttacker && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
            _exit(plant.make(target.c_str()) == 0 ? 0 : 4);
        }
        int status;
        ASSERT_EQ(waitpid(maker, &status, 0), maker);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cannot plant";
        struct stat planted;
        ASSERT_EQ(lstat(target.c_str(), &planted), 0);
        const std::string pointsTo =
            S_ISLNK(planted.st_mode) ? std::filesystem::read_symlink(target).string() : "";
        const std::string message = "can't open file, /tmp/attacker/f\\.txt: " + std::string(plant.says);
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.name);
            // An open or read that blocked would end the edit by the alarm.
            EXPECT_EXIT(
                {
                    alarm(10);
                    edit.run(base.c_str());
                    _exit(0);
                },
                ::testing::ExitedWithCode(1), message);
            struct stat after;
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, planted.st_mode);
            EXPECT_EQ(after.st_ino, planted.st_ino);
            if (S_ISLNK(after.st_mode)) {
                EXPECT_EQ(std::filesystem::read_symlink(target).string(), pointsTo);
            }
            EXPECT_EQ(ReadFile(victim), "root's own\n");
            EXPECT_FALSE(Exists(made));
            EXPECT_FALSE(Exists(base + ".txtout"));
            EXPECT_EQ(TemporariesOf(base + ".txtout"), 0);
        }
    }
}

}  // namespace
