// Tests of text file reading: the line readers, whole-file reads and the
// existence tests, on real files in a private temporary directory.
#include "support/textfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/tokens.h"
#include "tests/scratch_dir.h"

namespace {

// The current input file and its buffers are globals shared by the whole program, so the fixture
// closes that file after each test. Otherwise one test's open file and position would carry over
// into the next.
class TextFileTest : public scratch::DirTest {
  protected:
    TextFileTest() : DirTest("velko_textfile_") {}
    void SetUp() override {
        // The fatal report of OpenFile starts with this name, and a test below matches it.
        my_name = "velko_textfile_test";
        // A fatal failure inside the base method only returns from that method; the macro makes
        // this one return as well.
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
    }
    void TearDown() override {
        CloseInputFile();
        // The removal gives back every mode a test took away.
        DirTest::TearDown();
    }
    // The file is complete and closed when the path is returned. The name may contain directories,
    // but they must exist already.
    std::string Write(const std::string& name, const std::string& content) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // A directory whose path is 300 characters or more, holding the file
    // "f" with the content; its path.
    std::string MakeDeepFile(const std::string& content) {
        std::string deep = dir_;
        // Each level adds 41 characters, a slash and 40 letters, so the path ends up between 300
        // and 340 characters. One long name would not do, since file systems commonly limit a
        // single component to 255.
        while (deep.size() < 300) {
            deep += "/" + std::string(40, 'd');
            // EXPECT is needed because the ASSERT macros return without a value, which a function
            // returning a string does not allow.
            EXPECT_EQ(mkdir(deep.c_str(), 0755), 0);
        }
        // Write puts dir_ and a slash in front again, so both are cut off here.
        Write(deep.substr(dir_.size() + 1) + "/f", content);
        return deep;
    }
};

// --- The current input file and its line readers -------------------------

TEST_F(TextFileTest, GetFileLineJoinsContinuedLinesAsTheyStand) {
    ASSERT_TRUE(OpenInputFile(Write("in", "a b \\\nc\n").c_str(), ERRMSG_SILENT));
    // FileStatus follows the current file: 0 while it is open, 1 after it has been closed or
    // GetFileLine has met its end, 2 when it could not be opened.
    EXPECT_EQ(FileStatus, 0);
    ASSERT_TRUE(GetFileLine());
    EXPECT_STREQ(LineBuf, "a b \\\nc\n");
    // LineLen is not the length of the joined text, which is 8. The 6 characters are "a b ", the
    // backslash and its newline, the part before the continuation.
    EXPECT_EQ(LineLen, 6);
    // Meeting the end closes the file, hence the null pIn and status 1 below. Calling again after
    // that is allowed and fails again.
    EXPECT_FALSE(GetFileLine());
    EXPECT_EQ(FileStatus, 1);
    EXPECT_EQ(pIn, nullptr);
    EXPECT_FALSE(GetFileLine());
}

TEST_F(TextFileTest, GetFileLineKeepsAContinuationAtTheEndOfFile) {
    ASSERT_TRUE(OpenInputFile(Write("in", "last \\\n").c_str(), ERRMSG_SILENT));
    ASSERT_TRUE(GetFileLine());
    // With no next line to join, the backslash and newline are handed over as they stand, and the
    // line is not lost.
    EXPECT_STREQ(LineBuf, "last \\\n");
    EXPECT_FALSE(GetFileLine());
}

TEST_F(TextFileTest, GetFileLineReadsLongLinesInPiecesAndNeverOverflows) {
    std::string longLine(600, 'x');
    // Continued segments beyond the buffer: the logical line is cut at 4095.
    std::string continued;
    // Each segment is 302 characters with its backslash and newline. Twenty of them make 6040,
    // well past the 4095 that LineBuf holds, though each single segment fits one read.
    for (int i = 0; i < 20; ++i) continued += std::string(300, 'c') + "\\\n";
    continued += "end\n";
    ASSERT_TRUE(
        OpenInputFile(Write("in", longLine + "\n" + continued + "after\n").c_str(), ERRMSG_SILENT));
    ASSERT_TRUE(GetFileLine());
    // One read takes at most 510 characters, so the line of 600 arrives as 510 and then 90 with
    // the newline. A caller cannot take each successful call for a whole line.
    EXPECT_EQ(std::string(LineBuf), std::string(510, 'x'));
    ASSERT_TRUE(GetFileLine());
    EXPECT_EQ(std::string(LineBuf), std::string(90, 'x') + "\n");
    ASSERT_TRUE(GetFileLine());
    EXPECT_LE(strlen(LineBuf), 4095u);
    EXPECT_EQ(std::string(LineBuf).substr(0, 302), std::string(300, 'c') + "\\\n");
    // How the rest is divided is left open; the loop only demands that no piece exceeds the buffer
    // and that reading comes to an end.
    while (GetFileLine()) {
        EXPECT_LE(strlen(LineBuf), 4095u);
    }
}

// flLineCut marks a piece after which more of its physical line follows; the
// newline alone behind a piece that fills the reader exactly is no more of it.
TEST_F(TextFileTest, GetFileLineTellsWhenALineWasCut) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, bool>> pieces;  // LineBuf, flLineCut
    };
    // Exactly one full read. With it the cases sit on the boundary: 510 characters and a newline
    // are not cut, although the newline comes as a piece of its own, while one more letter makes
    // the first piece cut.
    const std::string x510(510, 'x');
    const Case cases[] = {
        {"short\nnext\n", {{"short\n", false}, {"next\n", false}}},
        {std::string(600, 'y') + "\nz\n",
         {{std::string(510, 'y'), true}, {std::string(90, 'y') + "\n", false}, {"z\n", false}}},
        {x510 + "\nz\n", {{x510, false}, {"\n", false}, {"z\n", false}}},
        {x510, {{x510, false}}},
        {x510 + "a", {{x510, true}, {"a", false}}},
    };
    for (const Case& c : cases) {
        // The length identifies the case, as the five texts are 11, 603, 513, 510 and 511
        // characters long, and it keeps the message short.
        SCOPED_TRACE(c.text.size());
        ASSERT_TRUE(OpenInputFile(Write("cut", c.text).c_str(), ERRMSG_SILENT));
        for (const auto& [piece, cut] : c.pieces) {
            ASSERT_TRUE(GetFileLine());
            EXPECT_EQ(std::string(LineBuf), piece);
            EXPECT_EQ(flLineCut, cut);
        }
        EXPECT_FALSE(GetFileLine());
        EXPECT_FALSE(flLineCut);
    }
}

TEST_F(TextFileTest, GetFileTextLineSkipsCommentsAndBlankLines) {
    ASSERT_TRUE(OpenInputFile(Write("in", "# note\n\n \t \n  first rest\nsecond\n").c_str(),
                              ERRMSG_SILENT));
    ASSERT_TRUE(GetFileTextLine(" \t\n"));
    // Only the first word of the line is left in LineBuf; " rest" is gone, as the given delimiters
    // include the blank.
    EXPECT_STREQ(LineBuf, "first");
    ASSERT_TRUE(GetFileTextLine(" \t\n"));
    EXPECT_STREQ(LineBuf, "second");
    EXPECT_FALSE(GetFileTextLine(" \t\n"));
    EXPECT_FALSE(GetFileTextLine(nullptr));
}

// The result is the number of physical lines used up, 0 at the end of the file. A comment over
// three lines therefore gives 3, and only the text behind its end remains.
struct GetLineCase {
    const char* input;
    bool filter;
    int result;
    const char* line;
};

// The filter works on characters and knows no strings, so "//" inside quotes starts a comment too.
// One block comment per line is removed, and a second one stays in the text. With the filter off,
// the line comes through untouched, newline included.
TEST_F(TextFileTest, GetLineStripsCommentsAndLeadingBlanks) {
    const GetLineCase cases[] = {
        {"  x = 1; // note\n", true, 1, "x = 1; "},
        {"a /* one\ntwo\nthree */ b\n", true, 3, "b"},
        {"p /* c */ q\n", true, 1, "p  q"},
        {"p /* c */ q /* d */ r\n", true, 1, "p  q /* d */ r"},
        {"\n", true, 1, ""},
        {"  // only a comment\n", true, 1, ""},
        {"url \"http://x\"\n", true, 1, "url \"http:"},
        {"kept\r\n", true, 1, "kept"},
        {"  raw // line\n", false, 1, "  raw // line\n"},
        {"", true, 0, ""},
        {"a /* never closed\nb\n", true, 0, ""},
    };
    for (const GetLineCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The filter switch is global, so every case sets it, and it is put back to true after the
        // loop for the tests that follow.
        flInputFilterState = c.filter;
        ASSERT_TRUE(OpenInputFile(Write("in", c.input).c_str(), ERRMSG_SILENT));
        // Filling the area with a visible character first shows whether GetLine clears it: a
        // leftover 'z' behind the text would fail the comparison with zeros below. For "b" that is
        // 511 zero bytes.
        memset(Line, 'z', 600);
        EXPECT_EQ(GetLine(), c.result);
        EXPECT_STREQ(Line, c.line);
        if (c.result > 0) {
            // The rest of the 512 bytes behind the text is zero.
            size_t len = strlen(Line);
            EXPECT_EQ(std::string(Line + len, 512 - len), std::string(512 - len, '\0'));
        }
        // GetLine does not close the file at its end, unlike GetFileLine, so the test does it.
        CloseInputFile();
    }
    flInputFilterState = true;
}

TEST_F(TextFileTest, GetLineMovesInPosToTheLineAfterAnOpenComment) {
    ASSERT_TRUE(
        OpenInputFile(Write("in", "first\na /* one\ntwo\nthree */ b\n").c_str(), ERRMSG_SILENT));
    EXPECT_EQ(GetLine(), 1);
    // After an ordinary line InPos is the offset where that line starts, not where the next one
    // does.
    EXPECT_EQ(InPos, 0);
    EXPECT_EQ(GetLine(), 3);
    EXPECT_STREQ(Line, "b");
    EXPECT_EQ(InPos, static_cast<long>(strlen("first\na /* one\n")));
    // The count is that of the last call, equal to its result. Four physical lines have been read
    // from the file by now.
    EXPECT_EQ(LineCnt, 3);
    EXPECT_EQ(GetLine(), 0);
    // GetLine leaves the file open at its end; GetLinePos goes back.
    EXPECT_EQ(FileStatus, 0);
    EXPECT_EQ(GetLinePos(0), 1);
    EXPECT_STREQ(Line, "first");
    EXPECT_EQ(GetLineN(0), 0);
    // Going back to the start also reads "first". The comment over three lines then counts as a
    // single read, so asking for two is one more than the file has left.
    EXPECT_EQ(GetLinePos(0), 1);
    EXPECT_EQ(GetLineN(2), 0);  // the second call meets the end of file
}

TEST_F(TextFileTest, FgetspReadsAtAnAbsolutePosition) {
    std::string path = Write("in", "one\ntwo\n");
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[16];
    // Offset 4 is the first byte after "one" and its newline. Offset 8 below is the size of the
    // file, where nothing is left to read, so the result is null.
    EXPECT_EQ(fgetsp(buf, sizeof buf, f, 4), buf);
    EXPECT_STREQ(buf, "two\n");
    EXPECT_EQ(fgetsp(buf, sizeof buf, f, 8), nullptr);
    fclose(f);
}

// --- Opening with the three error types ----------------------------------

TEST_F(TextFileTest, OpenInputFileReportsPerType) {
    std::string missing = dir_ + "/missing";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenInputFile(missing.c_str(), ERRMSG_SILENT));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(FileStatus, 2);
    // The name is recorded even when the open fails, so a caller can still report it.
    EXPECT_STREQ(InputFileName, missing.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenInputFile(missing.c_str(), ERRMSG_WARNING));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: can't open file, " + missing + "\n");
    EXPECT_EQ(FileStatus, 2);
    // A failed open also empties LineBuf, so text from an earlier file cannot be taken for content
    // of this one.
    EXPECT_STREQ(LineBuf, "");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program and
    // changes to the globals stay in the child. The exit code here is 0, whereas a fatal OpenFile
    // exits with 1.
    EXPECT_EXIT((void)OpenInputFile(missing.c_str(), ERRMSG_FATAL), testing::ExitedWithCode(0),
                "ERROR: can't open file, " + missing);
}

TEST_F(TextFileTest, OpeningAnotherFileClosesTheCurrentOne) {
    ASSERT_TRUE(OpenInputFile(Write("a", "a\n").c_str(), ERRMSG_SILENT));
    // No CloseInputFile stands between the two opens. The second has to drop the first file by
    // itself, and the next read must come from "b".
    ASSERT_TRUE(OpenInputFile(Write("b", "b\n").c_str(), ERRMSG_SILENT));
    ASSERT_TRUE(GetFileLine());
    EXPECT_STREQ(LineBuf, "b\n");
    CloseInputFile();
    EXPECT_EQ(FileStatus, 1);
}

TEST_F(TextFileTest, OpenFileReportsPerType) {
    std::string missing = dir_ + "/missing";
    // One capture spans both calls. The silent one must add nothing, so the text is exactly the
    // report of the second, which says ERROR even for the warning type.
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenFile(nullptr, missing.c_str(), "rt", ERRMSG_SILENT), nullptr);
    EXPECT_EQ(OpenFile(nullptr, missing.c_str(), "rt", ERRMSG_WARNING), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: can't open file, " + missing + "\n");
    // Only the fatal report carries the program name and the system's reason after the path.
    EXPECT_EXIT((void)OpenFile(nullptr, missing.c_str(), "rt", ERRMSG_FATAL),
                testing::ExitedWithCode(1),
                "\nvelko_textfile_test: can't open file, " + missing + " : No such file");
    FILE* f = OpenFile(nullptr, Write("x", "x").c_str(), "rt", ERRMSG_FATAL);
    ASSERT_NE(f, nullptr);
    fclose(f);
}

TEST_F(TextFileTest, FormattedOpensRefuseAPathThatDoesNotFit) {
    std::string path = Write("fmt", "f\n");
    FILE* f = OpenFileF(nullptr, "rt", ERRMSG_SILENT, "%s/%s", dir_.c_str(), "fmt");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(OpenInputFileF(ERRMSG_SILENT, "%s/fmt", dir_.c_str()));
    // A path cut to the 512-byte area would name another file.
    std::string longTail(600, 'a');
    // The directory, a slash and 600 letters exceed the 512 bytes, so the call must fail and not
    // open a shortened path.
    EXPECT_EQ(OpenFileF(nullptr, "rt", ERRMSG_SILENT, "%s/%s", dir_.c_str(), longTail.c_str()),
              nullptr);
    EXPECT_FALSE(OpenInputFileF(ERRMSG_SILENT, "%s/%s", dir_.c_str(), longTail.c_str()));
    EXPECT_EQ(FileStatus, 2);
    // The fatal report gives the reason, not a stale system error.
    errno = 0;
    EXPECT_EXIT(
        (void)OpenFileF(nullptr, "rt", ERRMSG_FATAL, "%s/%s", dir_.c_str(), longTail.c_str()),
        testing::ExitedWithCode(1), "can't open file, .* : File name too long");
}

TEST_F(TextFileTest, OpenRawFileReportsOnStandardOutput) {
    std::string missing = dir_ + "/missing";
    testing::internal::CaptureStdout();
    // Unlike the other opens, this one takes no error type and reports each failure, on standard
    // output and without a newline at the end.
    EXPECT_LT(OpenRawFile(missing.c_str(), O_RDONLY), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: can't open file, " + missing);
    int fd = OpenRawFile((dir_ + "/new").c_str(), O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    close(fd);
}

// --- Whole-file reads -------------------------------------------------

TEST_F(TextFileTest, GetFileContentReadsTheFirst4095Bytes) {
    std::string content;
    // The letters repeat every 26 bytes, so a read that started at a wrong offset would show; a
    // file of one repeated letter would hide it.
    for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
    Write("big", content);
    ASSERT_TRUE(GetFileContent(dir_.c_str(), "big"));
    EXPECT_EQ(std::string(LineBuf), content.substr(0, 4095));
    // Without a name, the first argument is the whole path. The reverse, a name without a
    // directory, is refused below.
    ASSERT_TRUE(GetFileContent((dir_ + "/big").c_str(), nullptr));
    EXPECT_EQ(strlen(LineBuf), 4095u);
    EXPECT_FALSE(GetFileContent(dir_.c_str(), "missing"));
    EXPECT_FALSE(GetFileContent(nullptr, "big"));

    char buf[8];
    // The size includes the terminating zero, so 8 bytes take seven letters. A file that is too
    // long is cut, and the call still succeeds.
    ASSERT_TRUE(GetFileContentR(dir_.c_str(), "big", buf, sizeof buf));
    EXPECT_STREQ(buf, "abcdefg");
    EXPECT_FALSE(GetFileContentR(dir_.c_str(), "missing", buf, sizeof buf));
}

TEST_F(TextFileTest, GetSavedFileContentReadsWholeFiles) {
    std::string content(100000, 'q');
    Write("whole", content);
    // The text comes from the pool and belongs to the caller, who gives it back with PutMem. It is
    // not bound to the size of LineBuf, and its length is left in the global SavedFileSize.
    char* text = GetSavedFileContent(dir_.c_str(), "whole");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), content);
    EXPECT_EQ(SavedFileSize, 100000);
    PutMem(text);

    EXPECT_EQ(GetSavedFileContent(dir_.c_str(), "missing"), nullptr);
    EXPECT_EQ(SavedFileSize, 0);
    Write("empty", "");
    // An empty file gives null and size 0, just like a missing one, so callers cannot tell the two
    // apart from this result.
    EXPECT_EQ(GetSavedFileContent((dir_ + "/empty").c_str(), nullptr), nullptr);
    EXPECT_EQ(SavedFileSize, 0);

    // A one-byte file keeps its byte.
    Write("one", "x");
    text = GetSavedFileContent(dir_.c_str(), "one");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "x");
    EXPECT_EQ(SavedFileSize, 1);
    PutMem(text);
}

TEST_F(TextFileTest, WholeFileReadsKeepTheirPathLimits) {
    // A file whose path is past the 256-byte work areas but fits LineBuf.
    std::string deep = MakeDeepFile("deep");
    // The value only has to differ from 0: it proves that the refused call resets the size and
    // does not leave that of an earlier file.
    SavedFileSize = 7;
    EXPECT_EQ(GetSavedFileContent(deep.c_str(), "f"), nullptr);
    EXPECT_EQ(SavedFileSize, 0);
    char buf[8];
    EXPECT_FALSE(GetFileContentR(deep.c_str(), "f", buf, sizeof buf));
    // The same path succeeds here, which shows that the two refusals above come from the path
    // length and not from the file.
    ASSERT_TRUE(GetFileContent(deep.c_str(), "f"));
    EXPECT_STREQ(LineBuf, "deep");
}

// --- Existence -----------------------------------------------------------

// FindFile as the directory listing defines it: split the path, list the
// directory, look the name up in the listing.
bool FindFileByListing(const char* dir, const char* name) {
    if (!dir && (!name || !*name)) return false;
    if (!dir) {
        dir = name;
        name = nullptr;
    }
    std::string d = dir, n = name ? name : "";
    // Without a name, the last component of the directory is what gets looked up, in its parent.
    // Both parts are taken from dir, so assigning d first does no harm.
    if (n.empty()) {
        d = StripFn(dir);
        n = StripPath(dir);
    }
    // A name with slashes is joined and split again at the last one: "/t" and "sub/inner" become
    // directory "/t/sub" and name "inner". For "sub/" the name left over is empty.
    if (n.find('/') != std::string::npos) {
        std::string joined = d + "/" + n;
        size_t slash = joined.rfind('/');
        d = joined.substr(0, slash);
        n = joined.substr(slash + 1);
    }
    char* listing = GetDirFileList(d.c_str());
    // No listing, as for a missing or unreadable directory, means not found. The same answer is
    // expected of FindFile, even where the entry exists.
    if (!listing) return false;
    bool found = FindToken(n.c_str(), listing) > 0;
    PutMem(listing);
    return found;
}

struct ExistCase {
    std::string dir;  // "<none>" for none
    std::string name;
    bool exists;
};

// A std::string cannot hold a null pointer, so the marker stands for one and "" remains a case of
// its own. The result points into the argument and is valid only as long as that string lives.
const char* Arg(const std::string& s) {
    return s == "<none>" ? nullptr : s.c_str();
}

TEST_F(TextFileTest, FindFileAgreesWithTheDirectoryListing) {
    Write("f", "x");
    mkdir((dir_ + "/sub").c_str(), 0755);
    Write("sub/inner", "x");
    // A listing shows names and does not look at targets, so a link to nothing still counts as
    // found.
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangle").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir_ + "/lnk").c_str()), 0);
    Write("-dash", "x");
    Write("x.log", "x");
    const std::string none = "<none>", d = dir_;
    const ExistCase cases[] = {
        {d, "f", true},
        {d, "nope", false},
        {none, d + "/x.log", true},  // the entry 'x.log' in the directory part
        {none, d + "/y.log", false},
        {d, "dangle", true},
        {none, d + "/dangle", true},
        {none, d + "/sub/inner", true},
        {none, d + "/sub/missing", false},
        {d, "sub/inner", true},
        {d, "sub/", true},  // the empty name after the slash: the directory itself
        {d, "/sub", true},
        {d, "nosuch/", false},
        {d, "-dash", true},
        {none, "/", true},
        {"/", none, true},
        {"/", "", true},
        {none, "//", true},
        {none, ".", true},
        {none, "./", true},
        {".", ".", true},
        {d, ".", true},
        {d, "..", true},
        {d, "", true},
        {none, "", false},
        {none, none, false},
        {d + "/f", "x", false},  // a file is no directory
        {d + "/missing", "x", false},
        {d + "/lnk", "inner", true},  // a link to a directory is listed through
        {none, d + "/lnk", true},
        {none, d + "/sub/", false},  // 'dir/' looks for 'dir' inside 'dir'
        {"", "x", false},
        {none, "/tmp", true},
        {none, d, true},
    };
    for (const ExistCase& c : cases) {
        SCOPED_TRACE("dir '" + c.dir + "' name '" + c.name + "'");
        // The table is checked against the listing first and FindFile second. If both lines fail,
        // the expectation is in doubt; if only the second fails, FindFile differs.
        EXPECT_EQ(FindFileByListing(Arg(c.dir), Arg(c.name)), c.exists);
        EXPECT_EQ(FindFile(Arg(c.dir), Arg(c.name)), c.exists);
    }
}

TEST_F(TextFileTest, FindFileAgreesOnUnreadableDirectoriesForAnOrdinaryUser) {
    // Directories that cannot be read, cannot be searched, or neither; the
    // answers are computed by an unprivileged child.
    chmod(dir_.c_str(), 0755);
    struct Dir {
        const char* name;
        mode_t mode;
    };
    // The owner's and the others' bits agree in what matters: 0311 allows searching but not
    // reading, 0644 reading but not searching. The cases thus mean the same whether the child owns
    // the directories or has given up root.
    const Dir dirs[] = {{"noread", 0311}, {"nosearch", 0644}, {"none", 0}, {"open", 0755}};
    for (const Dir& x : dirs) {
        std::string p = dir_ + "/" + x.name;
        ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
        Write(std::string(x.name) + "/entry", "x");
        ASSERT_EQ(symlink("nowhere", (p + "/dangle").c_str()), 0);
        // The mode comes last, because an ordinary user could not create the entries once it is
        // set.
        chmod(p.c_str(), x.mode);
    }
    std::vector<std::pair<std::string, std::string>> asks;
    // Nine questions for each of the four directories, 36 in all, covering a separate name, a full
    // path, the directory itself and a name ending in a slash.
    for (const Dir& x : dirs) {
        std::string p = dir_ + "/" + x.name;
        for (const char* n : {"entry", "dangle", "missing", ".", "..", ""}) asks.push_back({p, n});
        asks.push_back({"<none>", p + "/entry"});
        asks.push_back({"<none>", p});
        asks.push_back({p, "entry/"});
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to go first: once the user id is given up, the process no longer has the
        // right to change its group. The change cannot be undone, which is why a child does it and
        // the parent keeps its rights for the cleanup.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        int wrong = 0;
        // Records whether the listing found anything at all. If every answer were "no", the two
        // functions would agree without proving anything.
        bool any = false;
        for (auto& [dir, name] : asks) {
            bool byListing = FindFileByListing(Arg(dir), Arg(name));
            any |= byListing;
            if (FindFile(Arg(dir), Arg(name)) != byListing) {
                fprintf(stderr, "differs: dir '%s' name '%s'\n", dir.c_str(), name.c_str());
                ++wrong;
            }
        }
        // The exit code tells the parent what happened: 0 for agreement, 1 for a difference, 2
        // when nothing was ever found, and 3 above when the rights could not be dropped. _exit
        // skips the exit handlers, which belong to the parent.
        _exit(wrong ? 1 : any ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The same directories as root, who may read them all.
    if (geteuid() == 0) {
        EXPECT_TRUE(FindFile((dir_ + "/none").c_str(), "entry"));
        EXPECT_TRUE(FindFile((dir_ + "/noread").c_str(), "dangle"));
    }
}

TEST_F(TextFileTest, FindFileOfAnEntryWithABlankIsExact) {
    // The listing cannot tell "a b" from the two entries "a" and "b"; the
    // existence test answers for the one entry asked about.
    Write("a b", "x");
    EXPECT_TRUE(FindFile(dir_.c_str(), "a b"));
    EXPECT_FALSE(FindFile(dir_.c_str(), "a"));
    EXPECT_FALSE(FindFile(dir_.c_str(), "b"));
}

TEST_F(TextFileTest, FindFileRefusesToSplitAPathOf256OrMore) {
    std::string deep = MakeDeepFile("x");
    EXPECT_TRUE(FindFile(deep.c_str(), "f"));  // nothing to split
    // The file exists, as the line before shows, but here the path has to be split into directory
    // and name, and at over 300 characters that is refused.
    EXPECT_FALSE(FindFile(nullptr, (deep + "/f").c_str()));
    // A slash in the name forces a split of the joined path, so the limit applies here too,
    // although the directory argument is short.
    EXPECT_FALSE(FindFile(dir_.c_str(), (deep.substr(dir_.size() + 1) + "/f").c_str()));
}

TEST_F(TextFileTest, FindFileUnderscoreFollowsLinks) {
    Write("f", "x");
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangle").c_str()), 0);
    EXPECT_TRUE(FindFile_(dir_.c_str(), "f"));
    EXPECT_TRUE(FindFile_((dir_ + "/f").c_str(), nullptr));
    EXPECT_TRUE(FindFile_(nullptr, (dir_ + "/f").c_str()));
    // FindFile_ asks about the target, so a link to nothing does not exist for it, while FindFile
    // on the next line sees the link itself.
    EXPECT_FALSE(FindFile_(dir_.c_str(), "dangle"));
    EXPECT_TRUE(FindFile(dir_.c_str(), "dangle"));
    EXPECT_FALSE(FindFile_(nullptr, nullptr));
}

TEST_F(TextFileTest, FileSearchReturnsTheFirstMatchingLine) {
    std::string path = Write("s", "alpha\nbeta gamma\ndelta gamma\n");
    // The whole line comes back with its newline, not just the match. The later line with the same
    // word is not reached.
    EXPECT_STREQ(FileSearch(path.c_str(), "gamma", ERRMSG_SILENT), "beta gamma\n");
    // Without a search text the first line counts as a match.
    EXPECT_STREQ(FileSearch(path.c_str(), nullptr, ERRMSG_SILENT), "alpha\n");
    EXPECT_EQ(FileSearch(path.c_str(), "omega", ERRMSG_SILENT), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileSearch((dir_ + "/missing").c_str(), "x", ERRMSG_WARNING), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: can't open file"),
              std::string::npos);
}

TEST_F(TextFileTest, SizeTimeAndType) {
    std::string f = Write("f", "12345");
    // utimes takes the access time first and the modification time second. Both are equal here,
    // and the modification time is thus known exactly.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(f.c_str(), times), 0);
    ASSERT_EQ(symlink("nowhere", (dir_ + "/dangle").c_str()), 0);
    ASSERT_EQ(symlink("f", (dir_ + "/lnk").c_str()), 0);
    EXPECT_EQ(GetFileSize(f.c_str()), 5);
    // Size follows links: 5 is the length of the target's content, while the link's own text "f"
    // would be 1. A dangling link gives 0, the same as an empty file.
    EXPECT_EQ(GetFileSize((dir_ + "/lnk").c_str()), 5);
    EXPECT_EQ(GetFileSize((dir_ + "/dangle").c_str()), 0);
    EXPECT_EQ(GetFileTime(f.c_str()), 1000000000);
    EXPECT_EQ(GetFileTime((dir_ + "/missing").c_str()), 0);
    // The type does not follow links: 1 is a directory, 2 a link whether or not its target exists,
    // 3 anything else present, a device included, and 0 nothing there.
    EXPECT_EQ(GetFileType(dir_.c_str()), 1);
    EXPECT_EQ(GetFileType((dir_ + "/dangle").c_str()), 2);
    EXPECT_EQ(GetFileType((dir_ + "/lnk").c_str()), 2);
    EXPECT_EQ(GetFileType(f.c_str()), 3);
    EXPECT_EQ(GetFileType("/dev/null"), 3);
    EXPECT_EQ(GetFileType((dir_ + "/missing").c_str()), 0);
}

TEST(PathDirPart, SplitsAsStripFn) {
    for (const char* p : {"/", "/x", "a/b/c", "dir/", "a//b", "file", "", "//x", "./setup"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(velko::PathDirPart(p), StripFn(p));
    }
    // A directory part of 300 characters comes back whole, without the limit of 256 at which
    // FindFile refuses to split.
    EXPECT_EQ(velko::PathDirPart(std::string(300, 'a') + "/b"), std::string(300, 'a'));
}

}  // namespace
