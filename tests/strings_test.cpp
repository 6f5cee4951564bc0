// Tests of the string, path and conversion functions.
#include "support/strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

// Offset of a search result in its text, -1 for none.
long Offset(const char* text, const char* found) {
    // The subtraction holds because a search returns a pointer into the text it was given, so both
    // pointers belong to one array.
    return found ? found - text : -1;
}

// One row drives three searches. In the loop only StrNStr receives n, so {"aaa", "aa", 2} still
// expects offset 0 from the other two and offset 1, the second overlapping match, from StrNStr.
struct SearchCase {
    const char* text;
    const char* pattern;
    int n;  // occurrence for StrNStr / StrNChr
    long strStr, strCaseStr, strNStr;
};

TEST(StringSearch, SubstringSearches) {
    // Occurrences count from 1: "abab" with n = 0 finds nothing, while n = 2 finds the "ab" at
    // offset 2.
    const SearchCase cases[] = {
        {"hello", "", 1, -1, -1, -1},  // an empty pattern never matches
        {"", "", 1, -1, -1, -1},
        {"", "a", 1, -1, -1, -1},
        {"hello", "ll", 1, 2, 2, 2},
        {"hello", "LL", 1, -1, 2, -1},
        {"hello", "hello!", 1, -1, -1, -1},  // the text ends first
        {"aaa", "aa", 2, 0, 0, 1},           // overlapping occurrences count
        {"aaa", "aa", 3, 0, 0, -1},
        {"abab", "ab", 2, 0, 0, 2},
        {"abab", "ab", 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        // Without the trace a failure would show only the differing offsets, not which row they
        // came from.
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(Offset(c.text, StrStr(c.text, c.pattern)), c.strStr);
        EXPECT_EQ(Offset(c.text, StrCaseStr(c.text, c.pattern)), c.strCaseStr);
        EXPECT_EQ(Offset(c.text, StrNStr(c.text, c.pattern, c.n)), c.strNStr);
    }
    // A null text or pattern gives null, the same answer as no match.
    EXPECT_EQ(StrStr(nullptr, "a"), nullptr);
    EXPECT_EQ(StrStr("a", nullptr), nullptr);
    EXPECT_EQ(StrCaseStr(nullptr, "a"), nullptr);
    EXPECT_EQ(StrNStr(nullptr, "a", 1), nullptr);
}

TEST(StringSearch, CharactersSpaceAndLength) {
    const char* text = "a/b/c";
    // The slashes of "a/b/c" stand at offsets 1 and 3, so there is no third one to find.
    EXPECT_EQ(Offset(text, StrNChr(text, '/', 1)), 1);
    EXPECT_EQ(Offset(text, StrNChr(text, '/', 2)), 3);
    EXPECT_EQ(StrNChr(text, '/', 3), nullptr);
    // Zero and negative occurrences are answered with null rather than treated as the first one.
    EXPECT_EQ(StrNChr(text, '/', 0), nullptr);
    EXPECT_EQ(StrNChr(text, '/', -1), nullptr);
    // This differs from strchr, which finds the terminator: here a search for '\0' has no match.
    EXPECT_EQ(StrNChr(text, '\0', 1), nullptr);
    EXPECT_EQ(StrNChr(nullptr, '/', 1), nullptr);

    // These are the six characters isspace accepts in the C locale, so x stands at offset 6. The
    // blank after it must survive, since only leading space is skipped.
    const char* spaced = " \t\n\v\f\rx ";
    EXPECT_EQ(Offset(spaced, SkipSpace(spaced)), 6);
    // A text of blanks alone ends at its terminator, an empty text and not null. Null is returned
    // only for null.
    EXPECT_STREQ(SkipSpace("   "), "");
    EXPECT_EQ(SkipSpace(nullptr), nullptr);

    EXPECT_EQ(StrLen("abc"), 3);
    EXPECT_EQ(StrLen(""), 0);
    EXPECT_EQ(StrLen(nullptr), 0);  // a missing text measures 0 rather than crashing
}

// One path with the result expected from each of the four splitters, so a row shows how they
// differ on the same input.
struct PathCase {
    const char* path;
    const char* stripPath;
    const char* stripFn;
    const char* stripExt;
    const char* stripPathExt;
};

TEST(Paths, Splitters) {
    // StripFn cuts at the last slash, keeps "/" for the root and gives "." without a slash. The
    // extension starts at the first dot after any leading dots: "file.tar.Z" becomes "file" and
    // "..x.y" becomes "..x". StripExt spares leading dots only at the start of the whole text, so
    // "/home/u/.profile" becomes "/home/u/", whereas StripPathExt looks at the bare name and keeps
    // ".profile".
    const PathCase cases[] = {
        {"/opt/x/setup", "setup", "/opt/x", "/opt/x/setup", "setup"},
        {"dir/", "dir", "dir", "dir/", "dir"},
        {"/", "/", "/", "/", "/"},
        {"///", "///", "//", "///", "///"},
        {"/x", "x", "/", "/x", "x"},
        {"a/b/c", "c", "a/b", "a/b/c", "c"},
        {"a//b", "b", "a/", "a//b", "b"},
        {"file", "file", ".", "file", "file"},
        {"", "", ".", "", ""},
        {"/a/b/file.tar.Z", "file.tar.Z", "/a/b", "/a/b/file", "file"},
        {".profile", ".profile", ".", ".profile", ".profile"},
        {"..x.y", "..x.y", ".", "..x", "..x"},
        {"x.", "x.", ".", "x", "x"},
        {"a.b.c", "a.b.c", ".", "a", "a"},
        {"/home/u/.profile", ".profile", "/home/u", "/home/u/", ".profile"},
        {"/d/a.b/", "a.b", "/d/a.b", "/d/a", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(StripPath(c.path), c.stripPath);
        EXPECT_STREQ(StripFn(c.path), c.stripFn);
        EXPECT_STREQ(StripExt(c.path), c.stripExt);
        EXPECT_STREQ(StripPathExt(c.path), c.stripPathExt);
    }
    // Null is handled like the empty text, which is why StripFn answers "." and the others "".
    EXPECT_STREQ(StripPath(nullptr), "");
    EXPECT_STREQ(StripFn(nullptr), ".");
    EXPECT_STREQ(StripExt(nullptr), "");
    EXPECT_STREQ(StripPathExt(nullptr), "");
}

TEST(Paths, ResultBufferIsReusedByTheNextCall) {
    char* first = StripPath("/a/one");
    char* second = StripPath("/b/two");
    // Both calls return the same address, so first now reads "two". A caller that needs a result
    // beyond the next call of the same splitter has to copy it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "two");
    // Each splitter has its own buffer.
    EXPECT_NE(static_cast<void*>(StripFn("/a/b")), static_cast<void*>(StripPath("/a/b")));
}

// A splitter applied to its own last result reads and writes the same buffer.
TEST(Paths, SplitterOfItsOwnResult) {
    // Each call removes one component, and the third stops at the root instead of going on to an
    // empty text.
    EXPECT_STREQ(StripFn(StripFn("/opt/Velko/vpzz")), "/opt");
    EXPECT_STREQ(StripFn(StripFn(StripFn("/opt/Velko/vpzz"))), "/");
    EXPECT_STREQ(StripPath(StripPath("/opt/Velko/vpzz")), "vpzz");
    EXPECT_STREQ(StripExt(StripExt("a.b.c")), "a");
    EXPECT_STREQ(StripPathExt(StripPathExt("/d/file.tar.Z")), "file");
    // The first call gives "HelloWorld2x". With the separators gone, the second sees a single word
    // and lowers the W in its middle.
    EXPECT_STREQ(GenName(GenName("hello world-2x")), "Helloworld2x");  // one run now
}

// A path far longer than every result buffer gives correct results where they
// fit and results cut to the buffer where they do not.
TEST(Paths, ThousandCharacterPath) {
    // Pieces of 8 characters are added until 980 is reached, which gives 984. With the 11 of
    // "/name.tar.Z" the path has 995 characters.
    std::string dir;
    while (dir.size() < 980) dir += "/segment";
    const std::string path = dir + "/name.tar.Z";
    ASSERT_GE(path.size(), 990u);
    EXPECT_STREQ(StripPath(path.c_str()), "name.tar.Z");
    EXPECT_STREQ(StripPathExt(path.c_str()), "name");
    // StripFn keeps up to 255 characters, the other functions 127. The first 127 characters of
    // this path hold no dot, so StripExt's result is simply the start of the path.
    EXPECT_EQ(std::string(StripFn(path.c_str())), dir.substr(0, 255));
    EXPECT_EQ(std::string(StripExt(path.c_str())), path.substr(0, 127));

    // One component of 1,000 characters.
    const std::string longName = std::string(1000, 'n') + ".ext";
    EXPECT_EQ(std::string(StripPath(("/d/" + longName).c_str())), longName.substr(0, 127));
    EXPECT_EQ(std::string(StripPathExt(("/d/" + longName).c_str())), std::string(127, 'n'));
    EXPECT_EQ(std::string(StripFn((longName + "/x").c_str())), longName.substr(0, 255));
    // A path of slashes alone comes back as it is, like "///" in the table above, but cut to the
    // 127 characters that fit.
    EXPECT_EQ(std::string(StripPath(std::string(1000, '/').c_str())), std::string(127, '/'));
    EXPECT_EQ(std::string(GenName(std::string(1000, 'a').c_str())), "A" + std::string(126, 'a'));
}

TEST(Cleaners, StripAllBackslashes) {
    // The text is edited in place, so it has to be a writable array. It holds four backslashes:
    // one, a pair and one at the very end.
    char text[] = "a\\b\\\\c\\";
    EXPECT_EQ(StripAllBackslashes(text), text);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(StripAllBackslashes(nullptr), nullptr);
}

TEST(Cleaners, StripNonPrint) {
    // The tab goes even when line ends are kept: keepLineEnds spares only \r and \n. Bytes 0x01,
    // 0x7f and 0xff are dropped too.
    struct {
        const char* in;
        bool keepLineEnds;
        const char* out;
    } cases[] = {
        {"a\tb\r\nc", false, "abc"},
        {"a\tb\r\nc", true, "ab\r\nc"},
        {"x\x01\x7f\xff y~", false, "x y~"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        // The function shortens its argument in place, so each row works on a copy. The string's
        // size() doesn't follow, so the check reads the returned pointer up to its terminator.
        std::string buf = c.in;
        EXPECT_STREQ(StripNonPrint(buf.data(), c.keepLineEnds), c.out) << c.in;
    }
    EXPECT_EQ(StripNonPrint(nullptr, true), nullptr);
}

TEST(Converters, SetVarContent) {
    const unsigned char src[4] = {1, 2, 3, 4};
    unsigned char dst[4] = {};
    SetVarContent(dst, src, 4, false);
    EXPECT_EQ(std::memcmp(dst, "\x01\x02\x03\x04", 4), 0);
    SetVarContent(dst, src, 4, true);
    EXPECT_EQ(std::memcmp(dst, "\x04\x03\x02\x01", 4), 0);
    // In place and overlapping.
    SetVarContent(dst, dst, 4, true);
    EXPECT_EQ(std::memcmp(dst, "\x01\x02\x03\x04", 4), 0);
    unsigned char overlap[6] = {1, 2, 3, 4, 5, 6};
    // Source bytes 0 to 3 and target bytes 1 to 4 share three places. The reversed 4 3 2 1 comes
    // out right only if no source byte is overwritten before it is read, and the 1 and 6 at the
    // ends stay untouched.
    SetVarContent(overlap + 1, overlap, 4, true);
    EXPECT_EQ(std::memcmp(overlap, "\x01\x04\x03\x02\x01\x06", 6), 0);
}

TEST(Converters, CvtFloatFormat) {
    // The rows rest on 1 inch = 72 points = 2.54 cm. A unit outside the known ones, on either
    // side, returns the value unchanged: 5.0 from inch to 7 stays 5.0.
    struct {
        float value;
        int from, to;
        float expected;
    } cases[] = {
        {1.0f, UNIT_INCH, UNIT_POINT, 72.0f},
        {2.54f, UNIT_CM, UNIT_INCH, 1.0f},
        {10.0f, UNIT_POINT, UNIT_POINT, 10.0f},
        {72.0f, UNIT_POINT, UNIT_INCH, 1.0f},
        {1.0f, UNIT_INCH, UNIT_CM, 2.54f},
        {72.0f, UNIT_POINT, UNIT_CM, 2.54f},
        {2.54f, UNIT_CM, UNIT_POINT, 72.0f},
        {5.0f, UNIT_INCH, 7, 5.0f},
        {5.0f, -1, UNIT_CM, 5.0f},
        {5.0f, UNIT_CM, 5, 5.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CvtFloatFormat(c.value, c.from, c.to), c.expected)
            << c.value << " " << c.from << "->" << c.to;
}

TEST(Converters, GenName) {
    // Letters and digits form words, and everything else separates them. Each word gets a capital
    // first letter and lower case after it. Digits before the first letter are dropped, so "123
    // abc" gives "Abc" and "--- 42 ---" gives nothing, but later ones stay, as in "2x".
    const char* cases[][2] = {
        {"hello world-2x", "HelloWorld2x"},
        {"123 abc", "Abc"},
        {"  ALL CAPS  ", "AllCaps"},
        {"a1b2 c", "A1b2C"},
        {"--- 42 ---", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(GenName(c[0]), c[1]) << c[0];
    EXPECT_STREQ(GenName(nullptr), "");
}

// Feeds a fixed input to Gets through stdin, from a file in a private
// temporary directory.
class GetsTest : public scratch::DirTest {
  protected:
    GetsTest() : DirTest("strings_test.") {}
    // Returns void because the ASSERT macros leave the function with a plain return.
    void Feed(const std::string& input) {
        const std::string file = dir_ + "/input";
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
        // freopen also clears the end-of-file state and the buffered input of the previous case,
        // so each case starts reading at its own first byte.
        ASSERT_NE(std::freopen(file.c_str(), "rb", stdin), nullptr);
    }
    // Reads lines with the given buffer size until Gets returns none.
    std::vector<std::string> ReadAll(int size) {
        std::vector<std::string> lines;
        std::vector<char> buf(size);
        while (char* line = Gets(buf.data(), size)) {
            EXPECT_EQ(line, buf.data());
            lines.emplace_back(line, std::strlen(line));
            if (lines.size() > 100) break;  // a loop that never ends is a fault
        }
        // At the end of input Gets returns null and also leaves an empty text in the buffer.
        EXPECT_STREQ(buf.data(), "");
        return lines;
    }
};

TEST_F(GetsTest, LinesAndEndOfInput) {
    using V = std::vector<std::string>;
    // A size of 4 leaves room for three characters, so "abcdefg" arrives as abc, def and g. A last
    // line without a newline still counts, and \r is ordinary text.
    struct {
        std::string input;
        int size;
        V lines;
    } cases[] = {
        {"abcdefg\n", 4, V{"abc", "def", "g"}},
        {"abcdef", 4, V{"abc", "def"}},
        {"abc\n", 4, V{"abc", ""}},  // the newline after a full buffer stays unread
        {"one\ntwo", 4096, V{"one", "two"}},
        {"\n\nx\n", 16, V{"", "", "x"}},
        {"", 16, V{}},
        {"a\rb\x01\xff\n", 16, V{"a\rb\x01\xff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        EXPECT_EQ(ReadAll(c.size), c.lines);
    }
}

TEST_F(GetsTest, RestOfLineStaysForTheNextRead) {
    Feed("yes please\nnext\n");
    char buf[4];
    ASSERT_NE(Gets(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "yes");
    // The next character comes from stdin itself, which shows that Gets took no more than the
    // three characters it returned.
    EXPECT_EQ(std::getc(stdin), ' ');
    char line[64];
    ASSERT_NE(Gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "please");
    ASSERT_NE(Gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "next");
    EXPECT_EQ(Gets(line, sizeof line), nullptr);
    EXPECT_EQ(Gets(line, sizeof line), nullptr);  // and stays at the end
}

TEST_F(GetsTest, DegenerateBuffers) {
    Feed("x\n");
    char one[1] = {'?'};
    EXPECT_EQ(Gets(one, 1), one);  // no room: nothing consumed
    EXPECT_STREQ(one, "");
    EXPECT_EQ(Gets(nullptr, 8), nullptr);
    EXPECT_EQ(Gets(one, 0), nullptr);
    char buf[8];
    // The whole line is still there, so none of the three calls above consumed input.
    ASSERT_NE(Gets(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(Gets(one, 1), nullptr);  // at the end even without room
}

}  // namespace
