// The console help menu as a person uses it: helpview in a real
// pseudo-terminal (tests/pty_harness.h), keys typed, the screen read back.
// The page text, the numbered link items, the letter items in one row,
// following links, back, contents, a named anchor's item, a link that
// cannot be loaded, the exit item; then the queue tool's shipped pages with
// the shipped catalogues in German, a help text named by a redirect among
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_harness.h"
#include "scratch_dir.h"
#include "test_files.h"

namespace {

// The terminal's text with the blanks at the ends of its lines cut.
std::string Trimmed(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// The menu shown last, with what was printed since the selection before it:
// from the last prompt before the last title line on.
std::string LastMenu(ptyharness::Terminal& term, const std::string& title, const std::string& prompt) {
    std::string all = Trimmed(term.Text());
    size_t at = all.rfind("\n" + std::string((80 - title.size()) / 2, ' ') + title + "\n");
    if (at == std::string::npos) return all;
    std::string shown = prompt.substr(0, prompt.find_last_not_of(' ') + 1);
    size_t from = all.rfind(shown, at);
    return all.substr(from == std::string::npos ? 0 : from);
}

class HelpviewPty : public scratch::DirTest {
  protected:
    HelpviewPty() : DirTest("velko-helpview-pty-") {}
    void SetUp() override {
        if (!ptyharness::Terminal::Available()) GTEST_FAIL() << "tmux is missing (Debian package tmux):\n  apt-get install -y tmux";
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
    }

    // Types a selection and waits for the menu shown after it.
    std::string Select(ptyharness::Terminal& term, const std::string& key, const std::string& title,
                       const std::string& prompt) {
        term.Line(key);
        EXPECT_TRUE(term.WaitFor(prompt)) << "no menu after " << key;
        return LastMenu(term, title, prompt);
    }

    const std::string& dir = dir_;
};

const char kPages[] =
    "<html><head><title>Queue help</title></head><body>\n"
    "<h1>Queues</h1>\n"
    "A queue holds jobs; see <a href=\"#names\">queue names</a> and <a href=\"other.html\">more</a>.\n"
    "<a name=\"top\">Top anchor</a> <a href=\"missing.html\">gone</a></body></html>\n"
    "<html page=\"names\"><body>Names have at most 14 letters.<br><a href=\"#contents\">home</a>"
    "</body></html>\n";

TEST_F(HelpviewPty, PagesLinksBackContentsAndExit) {
    testfiles::WriteFile(dir + "/help.html", kPages);
    testfiles::WriteFile(dir + "/other.html", "<html><body>The other file.</body></html>");
    ptyharness::Terminal term(132, 50);
    ASSERT_TRUE(term.Start({HELPVIEW, "--tooldir", CATALOGUES, "help.html"}, {"LANG=C", "TERM=xterm"}, dir));
    const std::string prompt = "Please enter your choice: ";
    ASSERT_TRUE(term.WaitFor(prompt));
    std::string menu = LastMenu(term, "Velko Help", prompt);
    for (const char* line :
         {"\n                                   Queue help\n", "\nQueues\n",
          "\nA queue holds jobs; see <queue names> and <more>.\n", "\n 1) queue names\n", "\n 2) more\n",
          "\n 3) Top anchor\n", "\n 4) gone\n",
          "\n e) Exit Help             c) Contents              b) Back\n"})
        EXPECT_NE(menu.find(line), std::string::npos) << line << "\nin:\n" << menu;

    menu = Select(term, "1", "Velko Help", prompt);
    EXPECT_NE(menu.find("\nNames have at most 14 letters.\n<home>\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("\n 1) home\n"), std::string::npos) << menu;
    menu = Select(term, "b", "Velko Help", prompt);
    EXPECT_NE(menu.find("\n 1) queue names\n"), std::string::npos) << menu;
    // Back with an empty history, and a named anchor's item: the page stays.
    for (const char* key : {"b", "3"}) {
        menu = Select(term, key, "Velko Help", prompt);
        EXPECT_NE(menu.find("\n 4) gone\n"), std::string::npos) << key << ":\n" << menu;
    }
    menu = Select(term, "4", "Velko Help", prompt);
    EXPECT_NE(menu.find("Error in reading file missing.html\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("\n 4) gone\n"), std::string::npos) << menu;
    menu = Select(term, "2", "Velko Help", prompt);
    EXPECT_NE(menu.find("\nThe other file.\n"), std::string::npos) << menu;
    // The change of file is a move: back returns from the other file, and
    // contents leads from it to the first file's first page.
    menu = Select(term, "b", "Velko Help", prompt);
    EXPECT_NE(menu.find("\n 2) more\n"), std::string::npos) << menu;
    menu = Select(term, "2", "Velko Help", prompt);
    EXPECT_NE(menu.find("\nThe other file.\n"), std::string::npos) << menu;
    menu = Select(term, "c", "Velko Help", prompt);
    EXPECT_NE(menu.find("\n 1) queue names\n"), std::string::npos) << menu;
    // Each page starts on a cleared screen: its title on the first row.
    const std::string screen = term.Screen();
    const size_t title = screen.find("Velko Help");
    ASSERT_NE(title, std::string::npos) << screen;
    EXPECT_EQ(screen.find_first_not_of(" \n"), title) << screen;
    // A choice that selects nothing says so in one line before the prompt.
    for (const char* key : {"9", "x", "0"}) {
        menu = Select(term, key, "Velko Help", prompt);
        EXPECT_NE(menu.find("\n\"" + std::string(key) + "\" is not one of the choices.\n" + prompt.substr(0, 25)),
                  std::string::npos)
            << key << ":\n" << menu;
        EXPECT_NE(menu.find("\n 1) queue names\n"), std::string::npos) << menu;
    }
    // The next page has no such line.
    menu = Select(term, "1", "Velko Help", prompt);
    EXPECT_EQ(menu.find("is not one of the choices"), std::string::npos) << menu;
    // "q" leaves as "e" does.
    term.Line("q");
    int status = -1;
    ASSERT_TRUE(term.WaitExit(&status));
    EXPECT_EQ(status, 0) << Trimmed(term.Text());
}

// A file named by its full path from elsewhere: its links to files beside it
// work. The end of input ends the viewer with the menus' message, which
// names the end of input and no stale system error.
TEST_F(HelpviewPty, LinksBesideTheFileFromElsewhereAndTheEndOfInput) {
    testfiles::WriteFile(dir + "/help.html", kPages);
    testfiles::WriteFile(dir + "/other.html", "<html><body>The other file.</body></html>");
    ptyharness::Terminal term(132, 50);
    ASSERT_TRUE(term.Start({HELPVIEW, "--tooldir", CATALOGUES, dir + "/help.html"}, {"LANG=C", "TERM=xterm"}, "/"));
    const std::string prompt = "Please enter your choice: ";
    ASSERT_TRUE(term.WaitFor(prompt));
    std::string menu = Select(term, "2", "Velko Help", prompt);
    EXPECT_NE(menu.find("\nThe other file.\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Error in reading file"), std::string::npos) << menu;
    term.Key("C-d");
    int status = -1;
    ASSERT_TRUE(term.WaitExit(&status));
    EXPECT_EQ(status, 1);
    const std::string text = Trimmed(term.Text());
    EXPECT_NE(text.find("\nhelpview: reading from standard input : end of input\n"), std::string::npos) << text;
    for (const char* stale : {"Inappropriate ioctl", "No such file", "Success"})
        EXPECT_EQ(text.find(stale), std::string::npos) << stale << "\n" << text;
}

TEST_F(HelpviewPty, ShippedPagesAndCataloguesInGerman) {
    ptyharness::Terminal term(132, 50);
    ASSERT_TRUE(term.Start({HELPVIEW, "--tooldir", CATALOGUES, SHIPPED_HELP}, {"LANG=de_DE.UTF-8", "TERM=xterm"}));
    const std::string prompt = "Bitte w\xC3\xA4hlen Sie: ";
    ASSERT_TRUE(term.WaitFor(prompt));
    std::string menu = LastMenu(term, "Velko Hilfe", prompt);
    for (const char* line : {"Velko vpzz queue administration\n", "\n 3) Queue names\n",
                             "\n 5) Settings files and batch mode\n", "\n b) Hilfe beenden         i) Inhalt"})
        EXPECT_NE(menu.find(line), std::string::npos) << line << "\nin:\n" << menu;
    menu = Select(term, "2", "Velko Hilfe", prompt);
    EXPECT_NE(menu.find("Adding and changing a queue\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("\n 1) queue names\n"), std::string::npos) << menu;
    // A help text of the help catalogue, its entities shown in UTF-8.
    menu = Select(term, "1", "Velko Hilfe", prompt);
    EXPECT_NE(menu.find("\nEin Name hat 1 bis 14 Zeichen: Buchstaben, Ziffern, \"-\" und \"_\".\n"),
              std::string::npos)
        << menu;
    EXPECT_NE(menu.find("\nNamen, die das Drucksystem f\xC3\xBCr sich selbst vorbeh\xC3\xA4lt, werden abgewiesen.\n"),
              std::string::npos)
        << menu;
    // Back from the help text to the page of its link, and contents.
    menu = Select(term, "z", "Velko Hilfe", prompt);
    EXPECT_NE(menu.find("Adding and changing a queue\n"), std::string::npos) << menu;
    menu = Select(term, "1", "Velko Hilfe", prompt);
    menu = Select(term, "i", "Velko Hilfe", prompt);
    EXPECT_NE(menu.find("\n 5) Settings files and batch mode\n"), std::string::npos) << menu;
    term.Line("b");
    int status = -1;
    ASSERT_TRUE(term.WaitExit(&status));
    EXPECT_EQ(status, 0) << Trimmed(term.Text());
}

}  // namespace
