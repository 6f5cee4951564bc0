// Tests of the installer steps that need no system change: the path
// normaliser, the command-line forms (with work-area bases that exist, in a
// private temporary directory) and the script banner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/fsutil.h"
#include "installer/setup.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/strings.h"
#include "scratch_dir.h"

namespace {

// Checks path trimming, argument parsing and banner layout by calling the installer functions
// directly in the test process. The parsing tests share process-wide pointers and a flag, so their
// fixture resets these before each test and makes a real directory to serve as the work-area base.
// Each parse goes through one helper that builds an argv, and the tests then read the outcome from
// both the returned count and the globals.
struct BaseCase {
    const char* in;
    const char* out;
};

TEST(StripToBaseName, CutsAtThePackageAndMakerNames) {
    // A name is cut even inside a longer component: "/a/xvpzzy/b" keeps "/a/x", while
    // "/a/Velkoish" loses the slash too and gives "/a". Without a name only one trailing slash
    // goes, so "/opt//" becomes "/opt/", and "/" stays whole.
    const BaseCase cases[] = {
        {"/data/Velko/vpzz", "/data"},
        {"/opt/", "/opt"},
        {"/", "/"},
        {"/usr/local", "/usr/local"},
        {"/data/Velko", "/data"},
        {"/data/vpzz/Velko", "/data"},
        {"/a/xvpzzy/b", "/a/x"},
        {"/a/Velkoish", "/a"},
        {"", ""},
        {"/opt//", "/opt/"},
        {"relative/Velko/", "relative"},
    };
    for (const BaseCase& c : cases) {
        char* text = SaveStr_(c.in);
        EXPECT_STREQ(StripToBaseName(text), c.out) << c.in;
        PutMem(text);
    }
    EXPECT_EQ(StripToBaseName(nullptr), nullptr);
}

// A private directory that exists, as a work-area base.
class CommandLineTest : public scratch::DirTest {
  protected:
    CommandLineTest() : DirTest("velko-inst-cmdline.") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
        pVelkoInstallDir = SaveStr("/tmp/%sInstall", "Velko");
        pCmdLineInstallDir = nullptr;
        flCreatedTmpDir = false;
    }

    // The argv entries point into the by-value args, so they are valid only until this returns.
    // The closing null is not counted in argc: {"install", "/d"} gives argc 3 with four entries.
    int Parse(std::vector<std::string> args) {
        args.insert(args.begin(), "setup");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        return parseCommandLineOptions(static_cast<int>(args.size()), argv.data());
    }
};

TEST_F(CommandLineTest, NoArgumentKeepsTheDefaults) {
    EXPECT_EQ(Parse({}), 1);
    EXPECT_STREQ(pVelkoInstallDir, "/tmp/VelkoInstall");
    EXPECT_EQ(pCmdLineInstallDir, nullptr);
}

TEST_F(CommandLineTest, InstallKeywordInAnyPosition) {
    EXPECT_EQ(Parse({"install", "/data/Velko/vpzz"}), 3);
    EXPECT_STREQ(pCmdLineInstallDir, "/data");
    EXPECT_STREQ(pVelkoInstallDir, "/tmp/VelkoInstall");

    pCmdLineInstallDir = nullptr;
    EXPECT_EQ(Parse({dir_, "install", "/d/"}), 4);
    EXPECT_STREQ(pCmdLineInstallDir, "/d");
    EXPECT_EQ(std::string(pVelkoInstallDir), dir_ + "/VelkoInstall");
}

TEST_F(CommandLineTest, InstallAsTheLastArgumentDoesNothing) {
    EXPECT_EQ(Parse({dir_, "install"}), 3);
    EXPECT_EQ(pCmdLineInstallDir, nullptr);
    EXPECT_EQ(std::string(pVelkoInstallDir), dir_ + "/VelkoInstall");
}

TEST_F(CommandLineTest, WorkAreaThenInstallationDirectory) {
    EXPECT_EQ(Parse({dir_ + "/", "/d/Velko"}), 3);
    EXPECT_EQ(std::string(pVelkoInstallDir), dir_ + "/VelkoInstall");
    EXPECT_STREQ(pCmdLineInstallDir, "/d");
    EXPECT_FALSE(flCreatedTmpDir);
}

TEST_F(CommandLineTest, LaterWorkAreaReplacesAnEarlierOne) {
    const std::string second = dir_ + "/second";
    std::filesystem::create_directory(second);
    EXPECT_EQ(Parse({dir_, "/d", second}), 4);
    EXPECT_EQ(std::string(pVelkoInstallDir), second + "/VelkoInstall");
}

TEST_F(CommandLineTest, RootAsWorkArea) {
    Parse({"/"});
    EXPECT_STREQ(pVelkoInstallDir, "/VelkoInstall");
}

TEST_F(CommandLineTest, VersionEndsTheProgram) {
    my_name = "setup";
    EXPECT_EXIT(Parse({dir_, "-v", "/d"}), testing::ExitedWithCode(0), "^setup 4\\.30\\.33\n$");
}

TEST(ScriptBanner, FiveLinesOf63WithTheYear) {
    char* banner = GenScriptBanner(2031);
    const std::string text(banner);
    PutMem(banner);
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by a newline is collected. The sixth, empty entry therefore means that the
    // banner ends with two newlines.
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    ASSERT_EQ(lines.size(), 6u) << text;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i].size(), 63u) << lines[i];
    EXPECT_EQ(lines[0], std::string(63, '#'));
    // 2 + 59 + 2 gives the full width of 63.
    EXPECT_EQ(lines[1], "##" + std::string(59, ' ') + "##");
    EXPECT_NE(lines[2].find("2031 Velko"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], lines[1]);
    EXPECT_EQ(lines[4], lines[0]);
    EXPECT_EQ(lines[5], "");
}

}  // namespace
