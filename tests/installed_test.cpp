// The library as an outside program meets it: the build installed into a
// scratch prefix with "cmake --install", then its programs run from there in
// a real pseudo-terminal (tests/pty_harness.h), with no option that points
// them at their data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "test_files.h"

namespace {

// One installation for all the cases of this program.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/velko-installed-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        scratch_ = tmpl;
        int status = -1;
        installLog_ = ptyharness::RunCapture(
            {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", scratch_ + "/prefix"}, &status);
        installed_ = status == 0;
    }
    static void TearDownTestSuite() {
        if (!scratch_.empty()) ptyharness::RunCapture({"rm", "-rf", scratch_});
    }
    void SetUp() override {
        if (!ptyharness::Terminal::Available()) GTEST_FAIL() << "tmux is not installed (apt-get install tmux)";
        ASSERT_FALSE(scratch_.empty()) << "no scratch directory below /tmp";
        ASSERT_TRUE(installed_) << "cmake --install failed:\n" << installLog_;
    }
    static std::string Prefix() { return scratch_ + "/prefix"; }

    static std::string scratch_;
    static std::string installLog_;
    static bool installed_;
};
std::string Installed::scratch_;
std::string Installed::installLog_;
bool Installed::installed_ = false;

// The installed viewer, started by its path with no option, finds the menu
// texts in <prefix>/share/velko: the prompt and the items are the
// catalogue's, in English and in German, never "Error" or a message key.
TEST_F(Installed, HelpViewerFindsItsCataloguesWithoutOptions) {
    const std::string page = scratch_ + "/page.html";
    testfiles::WriteFile(page, "<html><body><h1>Queues</h1>A queue holds jobs.</body></html>\n");
    struct Case {
        const char* lang;
        const char* prompt;
        const char* exitItem;
        const char* exitKey;
    } cases[] = {
        {"LANG=C", "Please enter your choice: ", "Exit Help", "e"},
        {"LANG=de_DE.UTF-8", "Bitte w", "Hilfe beenden", "b"},
    };
    for (const Case& c : cases) {
        ptyharness::Terminal term(132, 40);
        ASSERT_TRUE(term.Start({Prefix() + "/bin/helpview", page}, {c.lang, "TERM=xterm"}, scratch_));
        ASSERT_TRUE(term.WaitFor(c.prompt)) << c.lang << ":\n" << term.Text();
        std::string shown = term.Text();
        EXPECT_NE(shown.find("A queue holds jobs."), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.exitItem), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("25_"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("20_"), std::string::npos) << shown;
        term.Line(c.exitKey);
        int status = -1;
        ASSERT_TRUE(term.WaitExit(&status)) << term.Text();
        EXPECT_EQ(status, 0);
    }
}

// The CMake package names the data directory and offers the catalogue
// compiler as velko::vcat, so a project compiles its catalogues in its own
// build; velko.pc names the same directory as "datadir".
TEST_F(Installed, PackageNamesTheDataDirectoryAndTheCatalogueCompiler) {
    const std::string project = scratch_ + "/uses-vcat";
    ptyharness::RunCapture({"mkdir", "-p", project});
    testfiles::WriteFile(project + "/texts.msg", "$set 40\n1 \"from my own build\"\n");
    testfiles::WriteFile(project + "/CMakeLists.txt",
                         "cmake_minimum_required(VERSION 3.25)\n"
                         "project(uses_vcat NONE)\n"
                         "find_package(velko CONFIG REQUIRED)\n"
                         "file(WRITE ${CMAKE_BINARY_DIR}/datadir.txt \"${velko_DATADIR}\")\n"
                         "add_custom_command(OUTPUT texts.vdb\n"
                         "  COMMAND velko::vcat compile ${CMAKE_SOURCE_DIR}/texts.msg texts.vdb\n"
                         "  DEPENDS texts.msg)\n"
                         "add_custom_target(texts ALL DEPENDS texts.vdb)\n");
    int status = -1;
    std::string log = ptyharness::RunCapture({CMAKE_COMMAND, "-S", project, "-B", project + "/build",
                                              "-DCMAKE_PREFIX_PATH=" + Prefix()},
                                             &status);
    ASSERT_EQ(status, 0) << log;
    log = ptyharness::RunCapture({CMAKE_COMMAND, "--build", project + "/build"}, &status);
    ASSERT_EQ(status, 0) << log;
    std::string datadir = testfiles::ReadFile(project + "/build/datadir.txt");
    EXPECT_EQ(datadir, Prefix() + "/share/velko");
    EXPECT_TRUE(testfiles::Exists(datadir + "/db/en_US/CoreString.vdb")) << datadir;
    std::string dump = ptyharness::RunCapture({Prefix() + "/bin/vcat", "dump", project + "/build/texts.vdb"});
    EXPECT_NE(dump.find("from my own build"), std::string::npos) << dump;

    std::string pc = ptyharness::RunCapture(
        {"env", "PKG_CONFIG_PATH=" + Prefix() + "/lib/pkgconfig", "pkg-config", "--variable=datadir", "velko"},
        &status);
    ASSERT_EQ(status, 0) << "pkg-config --variable=datadir velko";
    ASSERT_FALSE(pc.empty());
    pc.erase(pc.find_last_not_of('\n') + 1);
    EXPECT_TRUE(testfiles::Exists(pc + "/db/en_US/CoreString.vdb")) << pc;
}

}  // namespace
