// Tests of the screen image and the pick screen, as a person uses them: the
// pick screen runs in a program on a real terminal of a chosen size
// (tests/pty_harness.h), keys are typed and the screen is read back
// (numbers, markers and texts at their columns, paging, toggling, cancel,
// the size messages, a resize between pages).
#include "menus/screen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "memory/pool.h"
#include "pty_harness.h"

namespace {

using ptyharness::Pause;
using ptyharness::Terminal;

// The cases run by tests/screen_driver (TERMINAL_DRIVER), each in a
// terminal of the size the test chooses.
class PickScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Terminal::Available()) GTEST_FAIL() << "tmux is missing (Debian package tmux):\n  apt-get install -y tmux";
    }

    // Starts the driver with the arguments in term: "pick KIND STATES
    // VALUE" runs the pick screen of one item "Paper size" of that kind
    // ("choice" or "multi"), which ends with "value V calls N" on the screen
    // and status 0.
    static bool Run(Terminal& term, std::vector<std::string> args) {
        args.insert(args.begin(), TERMINAL_DRIVER);
        return term.Start(args);
    }

    // Waits for the prompt of the next page the program draws, so that the
    // screen read back is that page (also when it looks as the one before).
    static bool Page(Terminal& term) {
        bool ok = term.WaitForOutput("Option: ");
        Pause(30);
        return ok;
    }

    static std::pair<int, int> Cursor(Terminal& term) {
        int row = -1, column = -1;
        term.Cursor(&row, &column);
        return {row, column};
    }
};

TEST_F(PickScreenTest, SingleChoiceShowsOnePageWithNumbersMarkerAndSelection) {
    Terminal term(80, 24);
    ASSERT_TRUE(Run(term, {"pick", "choice", "_A4,_Letter,_Legal,_A3,_A5", "1"}));
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(0), std::string(35, ' ') + "Paper size");
    EXPECT_EQ(term.Row(1), "");
    EXPECT_EQ(term.Row(2), "     1) A4");
    EXPECT_EQ(term.Row(3), " ->  2) Letter");
    EXPECT_EQ(term.Row(4), "     3) Legal");
    EXPECT_EQ(term.Row(6), "     5) A5");
    EXPECT_EQ(term.Row(7), "");
    EXPECT_EQ(term.Row(21), "s=Save" + std::string(34, ' ') + "c=Cancel");
    EXPECT_EQ(term.Row(22), "Selection: Letter");
    EXPECT_EQ(term.Row(23), "Option:");
    EXPECT_EQ(Cursor(term), std::make_pair(23, 8));
    term.Line("3");
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(3), "     2) Letter");
    EXPECT_EQ(term.Row(4), " ->  3) Legal");
    EXPECT_EQ(term.Row(22), "Selection: Legal");
    term.Line("s");
    EXPECT_TRUE(term.WaitFor("value 2 calls 1")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST_F(PickScreenTest, UnavailableStateHasNoNumberAndCannotBeChosen) {
    Terminal term(80, 24);
    ASSERT_TRUE(Run(term, {"pick", "choice", "_A4, Letter,_Legal", "0"}));
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(2), " ->  1) A4");
    EXPECT_EQ(term.Row(3), "        Letter");
    EXPECT_EQ(term.Row(4), "     3) Legal");
    term.Line("2");
    ASSERT_TRUE(Page(term));
    EXPECT_EQ(term.Row(2), " ->  1) A4");
    term.Line("s");
    EXPECT_TRUE(term.WaitFor("value 0 calls 0")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST_F(PickScreenTest, MultipleChoiceTogglesTheStatesTyped) {
    Terminal term(80, 24);
    ASSERT_TRUE(Run(term, {"pick", "multi", "_Duplex,_Staple,_Punch,_Fold", "1"}));
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(2), " ->  1) Duplex");
    EXPECT_EQ(term.Row(22), "Selection: Duplex");
    term.Line("2,3");  // comma: states 2 and 3 on
    ASSERT_TRUE(Page(term));
    EXPECT_EQ(term.Row(2), " ->  1) Duplex");
    EXPECT_EQ(term.Row(3), " ->  2) Staple");
    EXPECT_EQ(term.Row(4), " ->  3) Punch");
    EXPECT_EQ(term.Row(22), "Selection: Duplex Staple Punch");
    term.Line("1 3");  // blank: states 1 and 3 off again
    ASSERT_TRUE(Page(term));
    EXPECT_EQ(term.Row(2), "     1) Duplex");
    EXPECT_EQ(term.Row(3), " ->  2) Staple");
    EXPECT_EQ(term.Row(4), "     3) Punch");
    term.Line("1");
    ASSERT_TRUE(Page(term));
    EXPECT_EQ(term.Row(2), " ->  1) Duplex");
    term.Line("s");
    EXPECT_TRUE(term.WaitFor("value 3 calls 3")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

// Ten trays: 10 rows give 4 states per column, 28 columns hold one column.
constexpr const char* kTrays =
    "_Tray-01,_Tray-02,_Tray-03,_Tray-04,_Tray-05,_Tray-06,_Tray-07,_Tray-08,_Tray-09,_Tray-10";

TEST_F(PickScreenTest, ReturnPagesThroughTheStatesAndWrapsToTheFirstPage) {
    Terminal term(28, 10);
    ASSERT_TRUE(Run(term, {"pick", "choice", kTrays, "0"}));
    const char* pages[][4] = {
        {" ->  1) Tray-01", "     2) Tray-02", "     3) Tray-03", "     4) Tray-04"},
        {"     5) Tray-05", "     6) Tray-06", "     7) Tray-07", "     8) Tray-08"},
        {"     9) Tray-09", "    10) Tray-10", "", ""},
        {" ->  1) Tray-01", "     2) Tray-02", "     3) Tray-03", "     4) Tray-04"}};
    for (const auto& page : pages) {
        ASSERT_TRUE(Page(term)) << term.Screen();
        for (int r = 0; r < 4; ++r) EXPECT_EQ(term.Row(2 + r), page[r]) << term.Screen();
        EXPECT_EQ(term.Row(8), "Selection: Tray-01");
        term.Key("Enter");
    }
    ASSERT_TRUE(Page(term));
    // A state of another page is chosen by its number all the same.
    term.Line("10");
    ASSERT_TRUE(Page(term));
    EXPECT_EQ(term.Row(8), "Selection: Tray-10") << term.Screen();
    term.Line("s");
    EXPECT_TRUE(term.WaitFor("value 9 calls 1")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST_F(PickScreenTest, CancelPutsBackTheValueOfTheStartAfterSeveralChanges) {
    Terminal term(80, 24);
    ASSERT_TRUE(Run(term, {"pick", "choice", "_A4,_Letter,_Legal", "0"}));
    for (const char* key : {"2", "3", "2"}) {
        ASSERT_TRUE(Page(term));
        term.Line(key);
    }
    ASSERT_TRUE(Page(term));
    EXPECT_EQ(term.Row(3), " ->  2) Letter");
    term.Line("c");
    EXPECT_TRUE(term.WaitFor("value 0 calls 4")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST_F(PickScreenTest, TerminalOfSixRowsGetsTheSizeMessages) {
    // The first page on its own ("shown R"), then the pick screen
    // ("returned value V").
    Terminal term(80, 6);
    ASSERT_TRUE(Run(term, {"too-small", "choice", "_A4,_Letter", "0"}));
    ASSERT_TRUE(term.WaitFor("are needed.")) << term.Screen();
    // Fewer than 7 rows give no column widths: the width needed is that of
    // the frame texts or 20, whichever is more.
    EXPECT_NE(term.Screen().find("The terminal is too small for this screen.\n"
                                 "It has 80 columns and 6 rows;\n"
                                 "at least 20 columns and 7 rows are needed."),
              std::string::npos)
        << term.Screen();
    term.Key("Enter");
    ASSERT_TRUE(term.WaitFor("shown -1")) << term.Screen();
    term.Key("Enter");
    EXPECT_TRUE(term.WaitFor("returned value 0")) << term.Screen();
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST_F(PickScreenTest, LongTextInTheFirstColumnIsCutBeforeTheRightEdge) {
    const std::string long_text(60, 'x');
    Terminal term(50, 24);
    ASSERT_TRUE(Run(term, {"pick", "choice", "_" + long_text + ",_short", "1"}));
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(2), "     1) " + std::string(39, 'x') + "...");
    EXPECT_EQ(term.Row(2).size(), 50u);
    EXPECT_EQ(term.Row(3), " ->  2) short");  // nothing ran over into the next row
    term.Line("s");
    EXPECT_EQ(term.ExitStatus(), 0);
}

TEST_F(PickScreenTest, ResizedTerminalIsLaidOutAnewOnTheNextPage) {
    Terminal term(80, 24);
    ASSERT_TRUE(Run(term, {"pick", "choice", kTrays, "0"}));
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(11), "    10) Tray-10");  // one page holds them all
    ASSERT_TRUE(term.Resize(28, 10));
    term.Key("Enter");  // all states were shown: the first page again, at the new size
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(2), " ->  1) Tray-01");
    EXPECT_EQ(term.Row(5), "     4) Tray-04");
    EXPECT_EQ(term.Row(6), "");
    EXPECT_EQ(term.Row(9), "Option:");
    term.Key("Enter");
    ASSERT_TRUE(Page(term)) << term.Screen();
    EXPECT_EQ(term.Row(2), "     5) Tray-05");
    term.Line("s");
    EXPECT_EQ(term.ExitStatus(), 0);
}

// The image on its own: writing, filling, the box over it.
TEST_F(PickScreenTest, ImageWritesRunOnAndTheBoxIsFramed) {
    Terminal term(20, 8);
    ASSERT_TRUE(Run(term, {"image"}));
    EXPECT_EQ(term.ExitStatus(), 0) << term.Screen();
    EXPECT_EQ(term.Row(0), "top            runs");
    EXPECT_EQ(term.Row(1), "on-7");
    EXPECT_EQ(term.Row(2), "  ************");
    EXPECT_EQ(term.Row(3), "  * one      *");
    EXPECT_EQ(term.Row(4), "  * two      *");
    EXPECT_EQ(term.Row(5), "  ************");
    EXPECT_EQ(term.Row(6), std::string(18, ' ') + "##");
    EXPECT_EQ(term.Row(7), std::string(18, ' ') + "#");  // the last cell is never written
}

TEST_F(PickScreenTest, BoxWithWaitAsksForEnterAndPutsTheCursorBack) {
    Terminal term(30, 8);
    ASSERT_TRUE(Run(term, {"box-wait"}));
    ASSERT_TRUE(term.WaitFor("Press enter")) << term.Screen();
    Pause(50);
    EXPECT_EQ(term.Row(0), " " + std::string(18, '*'));
    EXPECT_EQ(term.Row(1), " * abc            *");
    EXPECT_EQ(term.Row(2), " * Press enter    *");
    EXPECT_EQ(term.Row(3), " " + std::string(18, '*'));
    EXPECT_EQ(Cursor(term), std::make_pair(2, 16));
    term.Key("Enter");
    ASSERT_TRUE(term.WaitFor("done")) << term.Screen();
    EXPECT_EQ(term.Row(6), "     done");  // back at the write position
    EXPECT_EQ(term.ExitStatus(), 0);
}

// Without a terminal on standard output the size comes from LINES and
// COLUMNS, each on its own, and else is 80 x 24.
TEST(ScreenSize, WithoutATerminalTheEnvironmentOrTheDefault) {
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    FILE* null = fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    dup2(fileno(null), STDOUT_FILENO);
    struct Case {
        const char* columns;
        const char* lines;
        int width, height;
    } cases[] = {
        {"100", "30", 100, 30}, {nullptr, "30", 80, 30}, {"wide", nullptr, 80, 24},
        {"0", "-5", 80, 24},    {"99999", "2000", SCREEN_MAX_WIDTH, SCREEN_MAX_HEIGHT},
    };
    ScreenImage* image = nullptr;
    for (const Case& c : cases) {
        c.columns ? setenv("COLUMNS", c.columns, 1) : unsetenv("COLUMNS");
        c.lines ? setenv("LINES", c.lines, 1) : unsetenv("LINES");
        image = GetTermInfo(image);  // the same image brought up to date
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->cells[static_cast<size_t>(c.width) * c.height - 1], ' ');
    }
    unsetenv("COLUMNS");
    unsetenv("LINES");
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fclose(null);
    PutMem(image->cells);
    PutMem(image);
}

}  // namespace
