// zcompress: what it writes is read back by the system's own .Z readers
// (gzip -d and uncompress), on the edges of the format: no input, one byte,
// incompressible bytes, long repeats, more strings than 16-bit codes can
// number (the table fills and is started again) and narrow codes. Where
// ncompress is installed, its compress writes the same bytes whenever the
// table never fills.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Exit status of a shell line.
int Shell(const std::string& line) {
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Deterministic bytes: xorshift.
std::string Noise(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    for (char& c : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// Words of a small alphabet: compressible, with far more distinct strings
// than 65536 codes, so the table fills and the ratio check decides.
std::string Words(size_t n) {
    std::string out;
    uint32_t seed = 7;
    while (out.size() < n) {
        seed = seed * 1103515245u + 12345u;
        int len = 2 + static_cast<int>((seed >> 16) % 7);
        for (int i = 0; i < len; ++i) {
            seed = seed * 1103515245u + 12345u;
            out += static_cast<char>('a' + (seed >> 16) % 12);
        }
        out += (seed >> 8) % 9 == 0 ? '\n' : ' ';
    }
    out.resize(n);
    return out;
}

class ZcompressTest : public scratch::DirTest {
  protected:
    ZcompressTest() : DirTest("zcompress_test.") {}
};

struct Case {
    const char* name;
    std::string bytes;
    int bits;              // widest code
    bool sameAsNcompress;  // the table never fills: the bytes are fixed
};

TEST_F(ZcompressTest, SystemReadersGiveBackTheInput) {
    const std::string tool = Quoted(VELKO_ZCOMPRESS);
    const bool ncompress = Shell("compress -V 2>&1 | grep -qiE \"[(]?n[)]?compress\"") == 0;
    std::string repeats;
    for (int i = 0; i < 300000; ++i) repeats += "abcdefghij";
    const Case cases[] = {
        {"empty", "", 16, true},
        {"one-byte", "x", 16, true},
        {"incompressible", Noise(300000, 2463534242u), 16, false},
        {"repetitive", repeats, 16, true},
        {"beyond-16-bit-codes", Words(1500000), 16, false},
        {"nine-bit-codes", Words(200000) + Noise(50000, 99), 9, false},
        {"twelve-bit-codes", Words(300000), 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir_ + "/" + c.name;
        const std::string z = in + ".Z";
        WriteAll(in, c.bytes);
        ASSERT_EQ(
            Shell(tool + " -c -b " + std::to_string(c.bits) + " " + Quoted(in) + " > " + Quoted(z)),
            0);
        const std::string packed = ReadAll(z);
        ASSERT_GE(packed.size(), 3u);
        EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x9d") + char(0x80 | c.bits));
        for (const char* reader : {"gzip -dc", "uncompress -c"}) {
            SCOPED_TRACE(reader);
            const std::string back = in + ".back";
            ASSERT_EQ(Shell(std::string(reader) + " < " + Quoted(z) + " > " + Quoted(back)), 0);
            EXPECT_TRUE(ReadAll(back) == c.bytes) << "the read-back data differ";
        }
        if (ncompress && c.bits == 16) {
            ASSERT_EQ(Shell("compress -c " + Quoted(in) + " > " + Quoted(in + ".nc")), 0);
            const std::string theirs = ReadAll(in + ".nc");
            if (c.sameAsNcompress)
                EXPECT_TRUE(packed == theirs) << "differs from ncompress's output";
            else  // its own moments for a new table: about as small
                EXPECT_LT(packed.size(), theirs.size() * 11 / 10);
        }
    }
    if (!ncompress) std::printf("ncompress is not installed: its output is not compared\n");
}

TEST_F(ZcompressTest, AnswersHelpAndVersionAndRefusesBadArguments) {
    const std::string tool = Quoted(VELKO_ZCOMPRESS);
    const std::string out = dir_ + "/out";
    ASSERT_EQ(Shell(tool + " --help > " + Quoted(out)), 0);
    EXPECT_EQ(ReadAll(out).rfind("usage: zcompress", 0), 0u);
    ASSERT_EQ(Shell(tool + " --version > " + Quoted(out)), 0);
    EXPECT_EQ(ReadAll(out), std::string("zcompress (velko) ") + VELKO_VERSION + "\n");
    EXPECT_EQ(Shell(tool + " -b 17 /dev/null > /dev/null 2>&1"), 1);
    EXPECT_EQ(Shell(tool + " " + Quoted(dir_ + "/missing") + " > /dev/null 2>&1"), 1);
    // Closed standard input and error: it reads the file and still writes.
    ASSERT_EQ(Shell(tool + " /dev/null <&- 2>&- > " + Quoted(out)), 0);
    EXPECT_EQ(ReadAll(out), "\x1f\x9d\x90");
}

}  // namespace
