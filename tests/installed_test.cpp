// The library as an outside program meets it: the build installed into a
// scratch prefix with "cmake --install", then its programs run from there in
// a real pseudo-terminal (tests/pty_harness.h), with no option that points
// them at their data.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "scratch_dir.h"
#include "test_files.h"

namespace {

// One installation for all the cases of this program.
class Installed : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_.emplace("velko-installed-");
        if (!dir_->made()) return;
        scratch_ = dir_->path();
        int status = -1;
        installLog_ = ptyharness::RunCapture(
            {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", scratch_ + "/prefix"}, &status);
        installed_ = status == 0;
    }
    static void TearDownTestSuite() {
        dir_.reset();
        scratch_.clear();
    }
    void SetUp() override {
        if (!ptyharness::Terminal::Available()) GTEST_FAIL() << "tmux is not installed (apt-get install tmux)";
        ASSERT_FALSE(scratch_.empty()) << "no scratch directory below /tmp";
        ASSERT_TRUE(installed_) << "cmake --install failed:\n" << installLog_;
    }
    static std::string Prefix() { return scratch_ + "/prefix"; }
    // Runs argv, expecting status 0; its output.
    static std::string Run(const std::vector<std::string>& argv) {
        int status = -1;
        std::string out = ptyharness::RunCapture(argv, &status);
        EXPECT_EQ(status, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ":\n" << out;
        return out;
    }
    // The words pkg-config gives for the installed package.
    static std::vector<std::string> PkgConfig(const std::string& what) {
        std::istringstream words(Run({"env", "PKG_CONFIG_PATH=" + Prefix() + "/lib/pkgconfig", "pkg-config",
                                      what, "velko"}));
        std::vector<std::string> out;
        for (std::string w; words >> w;) out.push_back(w);
        return out;
    }

    static std::optional<scratch::Dir> dir_;
    static std::string scratch_;
    static std::string installLog_;
    static bool installed_;
};
std::optional<scratch::Dir> Installed::dir_;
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

// The example program of examples/queues, built as its README section says:
// with CMake and find_package alone. Driven once in a terminal the way a
// person would: a name given with its selection, the copies asked for, the
// queue added and listed, a refused name, its own help page on 'h', and the
// same menu in German; the command line uses the same checks quietly.
TEST_F(Installed, ExampleBuiltWithFindPackageRunsInATerminal) {
    const std::string build = scratch_ + "/queues-build", run = scratch_ + "/run-cmake";
    Run({CMAKE_COMMAND, "-S", EXAMPLE_DIR, "-B", build, "-DCMAKE_PREFIX_PATH=" + Prefix(),
         std::string("-DCMAKE_C_FLAGS=-Wall -Wextra -Wformat=2 -Werror ") + OUTSIDE_FLAGS,
         std::string("-DCMAKE_EXE_LINKER_FLAGS=") + OUTSIDE_FLAGS});
    Run({CMAKE_COMMAND, "--build", build});
    Run({"mkdir", "-p", run});
    const std::string program = build + "/bin/queues";
    const std::string prompt = "Please enter your choice or h for help or <Return> to exit: ";
    {
        ptyharness::Terminal term(80, 40);
        ASSERT_TRUE(term.Start({program}, {"LANG=C", "TERM=xterm"}, run));
        ASSERT_TRUE(term.WaitFor("Print queues")) << term.Text();
        ASSERT_TRUE(term.WaitFor(prompt)) << term.Text();
        term.Line("1 lp-main");
        ASSERT_TRUE(term.WaitFor("1) Queue name ..... [lp-main]")) << term.Text();
        term.Line("2");
        ASSERT_TRUE(term.WaitFor("Copies: ")) << term.Text();
        term.Line("3");
        ASSERT_TRUE(term.WaitFor("2) Copies ......... [3]")) << term.Text();
        term.Line("3");
        ASSERT_TRUE(term.WaitFor("Queue lp-main added with 3 copies.")) << term.Text();
        term.Line("");
        term.Line("4");
        ASSERT_TRUE(term.WaitFor("lp-main        3")) << term.Text();
        term.Line("");
        term.Line("1 bad name");
        ASSERT_TRUE(term.WaitFor("Invalid character ' '")) << term.Text();
        term.Line("");
        term.Line("h");
        ASSERT_TRUE(term.WaitFor("A queue has a name of 1 to 14")) << term.Text();
        ASSERT_TRUE(term.WaitFor("Please enter your choice: ")) << term.Text();
        term.Line("e");
        ASSERT_TRUE(term.WaitFor(prompt)) << term.Text();
        term.Line("q");
        int status = -1;
        ASSERT_TRUE(term.WaitExit(&status)) << term.Text();
        EXPECT_EQ(status, 0);
        std::string shown = term.Text();
        EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("40_"), std::string::npos) << shown;
    }
    {
        ptyharness::Terminal term(80, 40);
        ASSERT_TRUE(term.Start({program}, {"LANG=de_DE.UTF-8", "TERM=xterm"}, run));
        ASSERT_TRUE(term.WaitFor("Druckwarteschlangen")) << term.Text();
        ASSERT_TRUE(term.WaitFor("Warteschlange anlegen")) << term.Text();
        ASSERT_TRUE(term.WaitFor("Bitte w")) << term.Text();
        term.Line("q");
        int status = -1;
        ASSERT_TRUE(term.WaitExit(&status)) << term.Text();
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(Run({"env", "--chdir=" + run, program, "--list"}), "  lp-main        3\n");
    int status = -1;
    std::string out = ptyharness::RunCapture({"env", "--chdir=" + run, program, "--add", "all"}, &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_EQ(Run({"env", "--chdir=" + run, program, "--add", "lp-2", "7"}), "Queue lp-2 added with 7 copies.\n");
}

// The same program as a C developer builds it with pkg-config and the
// installed vcat, and as C++ too; its data put beside its bin/ by hand.
TEST_F(Installed, ExampleBuiltWithPkgConfigAsCAndCxx) {
    const std::string top = scratch_ + "/pc", run = scratch_ + "/run-pc";
    const std::string data = top + "/share/queues";
    Run({"mkdir", "-p", top + "/bin", data + "/help", data + "/db/en_US", data + "/db/de_DE", run});
    for (const char* lang : {"en_US", "de_DE"})
        Run({Prefix() + "/bin/vcat", "compile", std::string(EXAMPLE_DIR) + "/catalogues/" + lang + "/Queues.msg",
             data + "/db/" + lang + "/Queues.vdb"});
    Run({"cp", std::string(EXAMPLE_DIR) + "/help/queues.html", data + "/help/"});
    std::vector<std::string> cflags = PkgConfig("--cflags"), libs = PkgConfig("--libs");
    std::vector<std::string> datadir = PkgConfig("--variable=datadir");
    ASSERT_EQ(datadir.size(), 1u);
    struct Build {
        const char* compiler;
        const char* standard;
        const char* name;
    } builds[] = {{"gcc", "-std=c11", "queues"}, {"g++", "-std=c++20", "queues++"}};
    for (const Build& b : builds) {
        std::vector<std::string> argv = {b.compiler, b.standard, "-Wall", "-Wextra", "-Werror", "-o", top + "/bin/" + b.name};
        if (std::string(b.compiler) == "g++") argv.insert(argv.end(), {"-x", "c++"});
        argv.push_back(std::string(EXAMPLE_DIR) + "/queues.c");
        if (std::string(b.compiler) == "g++") argv.insert(argv.end(), {"-x", "none"});
        argv.push_back("-DVELKO_DATADIR=\"" + datadir[0] + "\"");
        if (*OUTSIDE_FLAGS) argv.push_back(OUTSIDE_FLAGS);
        argv.insert(argv.end(), cflags.begin(), cflags.end());
        argv.insert(argv.end(), libs.begin(), libs.end());
        Run(argv);

        ptyharness::Terminal term(80, 40);
        ASSERT_TRUE(term.Start({top + "/bin/" + b.name}, {"LANG=C", "TERM=xterm"}, run));
        ASSERT_TRUE(term.WaitFor("Please enter your choice or h for help")) << b.name << ":\n" << term.Text();
        term.Line(std::string("1 ") + (b.name[6] ? "cxx" : "c"));
        term.Line("3");
        ASSERT_TRUE(term.WaitFor("added with 1 copies.")) << b.name << ":\n" << term.Text();
        term.Line("");
        term.Line("q");
        int status = -1;
        ASSERT_TRUE(term.WaitExit(&status)) << term.Text();
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(Run({"env", "--chdir=" + run, top + "/bin/queues", "--list"}),
              "  c              1\n  cxx            1\n");
}

}  // namespace
