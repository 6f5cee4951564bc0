// The SVR4 formats shared by pkgadd and installf (platform/svr4.h): the
// System V checksum, path checks, pkginfo and pkgmap reading, and contents
// lines.
#include "svr4.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "scratch_dir.h"
namespace {

// A private directory for the files of one test, removed afterwards.
class TempDir {
  public:
    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file, so a command or reader given the returned path sees all the bytes. A name used twice
    // is overwritten, which lets loops reuse one name for many cases.
    std::string Write(const std::string& name, const std::string& text) const {
        std::string file = dir_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

  private:
    scratch::Dir dir_{"testbed_svr4."};
};

// The checksum is tested twice per size, once from the file and once from the bytes in memory,
// against what the system's own command prints. The generator has a fixed seed, so a failing run
// can be repeated with the same bytes.
TEST(Svr4Sum, MatchesTheSystemsSumCommand) {
    TempDir dir;
    std::mt19937 random(42);
    // The sizes run from the empty file to lengths whose byte sums no longer fit 16 bits: 300001
    // random bytes average about 127 each, some 38 million in all, so the folding of the high half
    // into the low one is exercised too.
    for (size_t size : {0u, 1u, 4u, 65535u, 300001u}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::string file = dir.Write("data", bytes);
        FILE* pipe = popen(("sum -s " + file).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        unsigned expected = 0;
        // Only the first number printed is the checksum; the block count behind it is left unread.
        ASSERT_EQ(fscanf(pipe, "%u", &expected), 1);
        pclose(pipe);
        // No file has size -1, so a call that succeeds without setting the size is noticed even
        // for the empty file.
        long long got_size = -1;
        uint32_t got_sum = 0;
        ASSERT_TRUE(svr4::SumFile(file, got_size, got_sum));
        EXPECT_EQ(got_size, static_cast<long long>(size));
        EXPECT_EQ(got_sum, expected) << size << " bytes";
        EXPECT_EQ(svr4::SysvSum(bytes), expected) << size << " bytes";
    }
    // A value worked out by hand, with no outside command involved: 97 + 98 + 99 + 10 = 304, too
    // small for any folding.
    EXPECT_EQ(svr4::SysvSum("abc\n"), 304u);
}

// Relative and absolute paths both pass. An empty component, a "." or ".." component, a blank or a
// '=' makes a path invalid; blanks separate the words of a pkgmap line, and '=' separates a link
// from its target.
TEST(Svr4Names, PathsPackagesAndClasses) {
    struct Case {
        const char* path;
        bool ok;
    } paths[] = {
        {"vpzz/bin/tool", true},
        {"/etc/Velko/vpzz.env", true},
        {"a", true},
        {"", false},
        {"/", false},
        {"a//b", false},
        {"a/./b", false},
        {"../etc/passwd", false},
        {"vpzz/..", false},
        {"a b", false},
        {"a=b", false},
        {"a\tb", false},
        {"a/", false},
    };
    for (const Case& c : paths) {
        std::string why;
        EXPECT_EQ(svr4::ValidPath(c.path, why), c.ok) << '"' << c.path << "\" " << why;
    }
    std::string why;
    // Each character is acceptable by itself here, so only the length, one past the limit, can
    // cause the refusal.
    EXPECT_FALSE(svr4::ValidPath(std::string(svr4::kMaxPath + 1, 'a'), why));
    EXPECT_TRUE(svr4::ValidPkgName("ARVTvpzz"));
    EXPECT_TRUE(svr4::ValidPkgName("SUNWa+b-c"));
    // Besides bad characters and a leading digit, the list holds whole words that are refused as
    // names although their letters are fine: "install", "new" and "all".
    for (const char* bad : {"", "1abc", "install", "new", "all", "a/b", "a.b"})
        EXPECT_FALSE(svr4::ValidPkgName(bad)) << bad;
    EXPECT_FALSE(svr4::ValidPkgName(std::string(33, 'a')));
    EXPECT_TRUE(svr4::ValidClass("none"));
    // Thirteen letters, so it fails on length alone. The next name fails on its hyphen, which a
    // package name may contain but a class may not.
    EXPECT_FALSE(svr4::ValidClass("thirteenchars"));
    EXPECT_FALSE(svr4::ValidClass("a-b"));
}

TEST(Svr4PkgInfo, ReadsParametersAndRefusesBadOnes) {
    TempDir dir;
    svr4::PkgInfo info;
    std::string error;
    ASSERT_TRUE(svr4::ReadPkgInfo(dir.Write("pkginfo",
                                            "# comment\nPKG=ARVTvpzz\nNAME=\"Velko printer\"\n"
                                            "ARCH=i386\nVERSION=4.30.33\nCATEGORY=application\n"
                                            "\nBASEDIR=/opt/Velko\n"),
                                  info, error))
        << error;
    // The quotes around the value belong to the file's syntax and are not part of what Get
    // returns.
    EXPECT_EQ(info.Get("NAME").value_or(""), "Velko printer");
    EXPECT_EQ(info.Get("BASEDIR").value_or(""), "/opt/Velko");
    // An absent optional parameter is no error; it comes back as an empty optional, which a caller
    // can tell from an empty value.
    EXPECT_FALSE(info.Get("CLASSES").has_value());
    // The comment and the empty line count as well: six parameters plus these two make 8, so the
    // lines member holds the text of the file and not just its parameters.
    EXPECT_EQ(info.lines.size(), 8u);

    // A minimal valid file with the five required parameters. The cases built on it add a single
    // line, so that line decides the result.
    const std::string good = "PKG=ARVTvpzz\nNAME=n\nARCH=a\nVERSION=1\nCATEGORY=c\n";
    // BASEDIR is one way of writing the directory.
    for (auto [text, base] : {std::pair{"/opt/Velko/", "/opt/Velko"},
                              {"/opt/Velko//", "/opt/Velko"},
                              {"/", "/"},
                              {"//", "/"}}) {
        svr4::PkgInfo slashes;
        ASSERT_TRUE(svr4::ReadPkgInfo(dir.Write("pkginfo", good + "BASEDIR=" + text + "\n"),
                                      slashes, error))
            << error;
        EXPECT_EQ(slashes.Get("BASEDIR").value_or(""), base) << text;
    }

    struct Case {
        std::string text, error;
    } cases[] = {
        {"PKG=ARVTvpzz\nNAME=n\nARCH=a\nVERSION=1\n", "CATEGORY is missing"},
        {good + "no equals sign\n", "not PARAM=value"},
        {good + "=x\n", "not PARAM=value"},
        {"PKG=9bad\nNAME=n\nARCH=a\nVERSION=1\nCATEGORY=c\n", "not a valid package name"},
        {good + "BASEDIR=opt\n", "BASEDIR=opt is not an absolute path"},
        {good + "BASEDIR=/opt/../etc\n", "BASEDIR=/opt/../etc is not an absolute path"},
        {good + "BASEDIR=/opt//Velko\n", "BASEDIR=/opt//Velko is not an absolute path"},
        {good + "CLASSES=none bad-class\n", "bad class 'bad-class'"},
    };
    // The expected text is searched for inside the message, so the wording around it is free. Note
    // the BASEDIR rule: slashes at the end are trimmed, as shown above, but a doubled slash in the
    // middle is refused, not repaired.
    for (const Case& c : cases) {
        svr4::PkgInfo bad;
        EXPECT_FALSE(svr4::ReadPkgInfo(dir.Write("pkginfo", c.text), bad, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(Svr4PkgMap, ReadsEveryObjectType) {
    TempDir dir;
    svr4::PkgMap map;
    std::string error;
    ASSERT_TRUE(svr4::ReadPkgMap(dir.Write("pkgmap",
                                           "# made by hand\n: 1 12\n"
                                           "1 d none vpzz ? ? ?\n"
                                           "1 f none vpzz/tool 4755 root bin 10 1234 1700000000\n"
                                           "1 s none vpzz/link=../tool\n"
                                           "1 l none vpzz/hard=vpzz/tool\n"
                                           "1 c none /dev/vp0 12 3 0600 root sys\n"
                                           "1 p none /tmp/fifo 0644 root root\n"
                                           "1 i pkginfo 100 200 1700000000\n"),
                                 map, error))
        << error;
    // Nine lines are written, but the comment and the ": 1 12" header are not objects, which
    // leaves seven entries in file order. The indexes below rely on that order.
    ASSERT_EQ(map.entries.size(), 7u);
    EXPECT_EQ(map.parts, 1);
    EXPECT_EQ(map.maxsize, 12);
    const svr4::MapEntry& f = map.entries[1];
    EXPECT_EQ(f.type, 'f');
    // The mode stays text, because a pkgmap may also give "?" here, as the directory line does,
    // and that has no numeric value.
    EXPECT_EQ(f.mode, "4755");
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(f.sum, 1234u);
    EXPECT_EQ(f.mtime, 1700000000);
    // For links the word "vpzz/link=../tool" is split at the '=' into path and target.
    EXPECT_EQ(map.entries[2].path, "vpzz/link");
    EXPECT_EQ(map.entries[2].target, "../tool");
    // A device line has its two numbers between the path and the mode, so the mode, owner and
    // group come two words later than on a file line.
    EXPECT_EQ(map.entries[4].major, 12);
    EXPECT_EQ(map.entries[4].minor, 3);
    // An 'i' line has no class, mode or owner: the name follows the type directly, then size,
    // checksum and time.
    EXPECT_EQ(map.entries[6].path, "pkginfo");
    EXPECT_EQ(map.entries[6].size, 100);
}

TEST(Svr4PkgMap, RefusesMalformedLinesNamingThem) {
    TempDir dir;
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"1 d none vpzz 0755 root bin\n", "line 1: the header"},
        {": 2 10\n", "more than one part"},
        {": 1 10\n1 f none a 0755 root bin 10 1234\n", "line 2: size, checksum"},
        {": 1 10\n1 f none a 0755 root bin x 1234 1\n", "size, checksum"},
        {": 1 10\n1 d none a 0755 root bin extra\n", "unexpected words"},
        {": 1 10\n1 d none a 0755 root\n", "mode, owner and group are missing"},
        {": 1 10\n1 d none a 0855 root bin\n", "bad mode 0855"},
        {": 1 10\n1 d none a 17777 root bin\n", "bad mode 17777"},
        {": 1 10\n1 d bad-class a 0755 root bin\n", "bad class"},
        {": 1 10\n1 s none a\n", "a link needs path=target"},
        {": 1 10\n1 l none a=../b\n", "bad link target"},
        {": 1 10\n1 c none /dev/x 0600 root sys\n", "major and minor"},
        {": 1 10\n1 z none a 0755 root bin\n", "unknown object type 'z'"},
        {": 1 10\n2 d none a 0755 root bin\n", "not \"part ftype"},
        {": 1 10\n1 d none /a/../b 0755 root bin\n", "component"},
        {": 1 10\n1 i dir/pkginfo 1 2 3\n", "not \"part i name"},
        {": 1 10\n1 d none\n", "no path"},
    };
    for (const Case& c : cases) {
        svr4::PkgMap map;
        std::string error;
        EXPECT_FALSE(svr4::ReadPkgMap(dir.Write("pkgmap", c.body), map, error)) << c.body;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " gave: " << error;
    }
}

// Parsing and formatting must be exact inverses, down to the leading zero of the mode and the
// order of the packages. The type letter decides the words after the class: a link has none but
// its packages, a device adds its two numbers before the mode, and a file adds size, checksum and
// time behind the group.
TEST(Svr4Contents, LinesReadBackAsWritten) {
    for (const char* line : {
             "/opt/Velko/vpzz d none 0755 root root ARVTvpzz OTHERpkg",
             "/opt/Velko/vpzz/vpqadmin f none 0755 root bin 93120 38827 1700000000 ARVTvpzz",
             "/opt/Velko/vpzz/bin/vpqadmin=../vpqadmin s none ARVTvpzz",
             "/dev/vp0 c none 12 3 0600 root sys ARVTvpzz",
             "/tmp/fifo p extra 0644 root root ARVTvpzz",
         }) {
        svr4::ContentsEntry entry;
        ASSERT_TRUE(svr4::ParseContentsLine(line, entry)) << line;
        EXPECT_EQ(entry.Format(), line);
    }
    svr4::ContentsEntry entry;
    EXPECT_FALSE(svr4::ParseContentsLine("/a f none 0644 root root 1 2", entry));  // no package
    EXPECT_FALSE(svr4::ParseContentsLine("/a s none ARVTvpzz", entry));            // no target
    ASSERT_TRUE(svr4::ParseContentsLine("/a d none 0755 root root P1", entry));
    // A package already on the line is not added again: P1 stays once and in first place, and P2
    // follows it.
    entry.AddPkg("P2");
    entry.AddPkg("P1");
    EXPECT_EQ(entry.Format(), "/a d none 0755 root root P1 P2");
}

TEST(Svr4Modes, OctalUpToSetIdAndSticky) {
    EXPECT_EQ(svr4::ParseMode("0755").value_or(0), 0755u);
    EXPECT_EQ(svr4::ParseMode("4711").value_or(0), 04711u);
    EXPECT_EQ(svr4::ParseMode("644").value_or(0), 0644u);
    // "?" is no mode to ParseMode, which must return a number, yet ValidModeText below accepts it
    // as text. Code that takes a mode from a pkgmap has to expect both.
    for (const char* bad : {"?", "", "0x55", "0855", "17777", "-1"})
        EXPECT_FALSE(svr4::ParseMode(bad).has_value()) << bad;
    EXPECT_TRUE(svr4::ValidModeText("?"));
    // The file type bits are dropped and the rest is padded to four digits: 0100755 is 0100000 for
    // a regular file plus 0755.
    EXPECT_EQ(svr4::ModeText(0100755), "0755");
}

}  // namespace
