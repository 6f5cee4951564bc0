// Tests of the screen image and the pick screen, as a person uses them: the
// pick screen runs on a pseudo-terminal of a chosen size, keys are typed
// and the screen is read back (numbers, markers and texts at their columns,
// paging, toggling, cancel, the size messages, a resize between pages).
#include "menus/screen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "memory/pool.h"
#include "menus/textmenu.h"
#include "menus_testing.h"
#include "pty_session.h"

namespace {

using ptytest::PtySession;

// The pick screen's texts, short enough for narrow test terminals.
const std::pair<const char*, const char*> kPickTexts[] = {
    {"25_201", "s=Save"},
    {"25_202", "c=Cancel"},
    {"25_203", "Selection: %s"},
    {"25_204", "Selection: %s..."},
    {"25_205", "Option: "},
    {"25_206", "The terminal is too small for this screen.\n"},
    {"25_207", "It has %d columns and %d rows;\n"},
    {"25_208", "at least %d columns and %d rows are needed.\n"},
};

int g_calls = 0;
int CountCall(TextMenu*, TextMenuItem*) {
    ++g_calls;
    return 0;
}

class PickScreenTest : public menutest::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        for (const auto& [key, text] : kPickTexts)
            ASSERT_EQ(DbmTPutRecord(pDrvCoreDB, key, text, static_cast<int>(strlen(text)) + 1), 1);
    }

    // A menu of one choice item of kind with the states and value, made
    // ready by InitMenu and then given the value.
    void Make(int kind, const char* states, int value) {
        snprintf(states_, sizeof states_, "%s", states);
        items_[0] = TextMenuItem{};
        items_[0].pText = "Paper size";
        items_[0].kind = kind;
        items_[0].pStateList = states_;
        items_[0].defValue.i = value;
        items_[0].value.i = value;
        items_[0].callback = CountCall;
        items_[1] = TextMenuItem{};
        menu_ = TextMenu{};
        menu_.pTitle = "Test";
        menu_.pItems = items_;
        InitMenu(&menu_);
        items_[0].value.i = value;
    }

    // Runs the pick screen on a terminal of rows x cols; the session ends
    // with "value V calls N" on the screen and status 0.
    void Run(PtySession& s, int rows, int cols) {
        g_calls = 0;
        ASSERT_TRUE(s.Start(rows, cols, [this] {
            ProcessStateValue(&menu_, 0, nullptr);
            printf("\nvalue %d calls %d\n", items_[0].value.i, g_calls);
            return 0;
        }));
    }

    // Waits for the prompt of a page drawn after the raw output was
    // cleared, so that the screen read back is the new page.
    static bool Page(PtySession& s) {
        bool ok = s.WaitFor("Option: ", 5000, true);
        s.Settle(30);
        s.ClearRaw();
        return ok;
    }

    char states_[512];
    TextMenuItem items_[2];
    TextMenu menu_;
};

TEST_F(PickScreenTest, SingleChoiceShowsOnePageWithNumbersMarkerAndSelection) {
    Make(TMK_CHOICE, "_A4,_Letter,_Legal,_A3,_A5", 1);
    PtySession s;
    Run(s, 24, 80);
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(0), std::string(35, ' ') + "Paper size");
    EXPECT_EQ(s.Row(1), "");
    EXPECT_EQ(s.Row(2), "     1) A4");
    EXPECT_EQ(s.Row(3), " ->  2) Letter");
    EXPECT_EQ(s.Row(4), "     3) Legal");
    EXPECT_EQ(s.Row(6), "     5) A5");
    EXPECT_EQ(s.Row(7), "");
    EXPECT_EQ(s.Row(21), "s=Save" + std::string(34, ' ') + "c=Cancel");
    EXPECT_EQ(s.Row(22), "Selection: Letter");
    EXPECT_EQ(s.Row(23), "Option:");
    EXPECT_EQ(s.CursorRow(), 23);
    EXPECT_EQ(s.CursorCol(), 8);
    s.Send("3\r");
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(3), "     2) Letter");
    EXPECT_EQ(s.Row(4), " ->  3) Legal");
    EXPECT_EQ(s.Row(22), "Selection: Legal");
    s.Send("s\r");
    EXPECT_TRUE(s.WaitFor("value 2 calls 1")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

TEST_F(PickScreenTest, UnavailableStateHasNoNumberAndCannotBeChosen) {
    Make(TMK_CHOICE, "_A4, Letter,_Legal", 0);
    PtySession s;
    Run(s, 24, 80);
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(2), " ->  1) A4");
    EXPECT_EQ(s.Row(3), "        Letter");
    EXPECT_EQ(s.Row(4), "     3) Legal");
    s.Send("2\r");
    ASSERT_TRUE(Page(s));
    EXPECT_EQ(s.Row(2), " ->  1) A4");
    s.Send("s\r");
    EXPECT_TRUE(s.WaitFor("value 0 calls 0")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

TEST_F(PickScreenTest, MultipleChoiceTogglesTheStatesTyped) {
    Make(TMK_MULTI, "_Duplex,_Staple,_Punch,_Fold", 1);
    PtySession s;
    Run(s, 24, 80);
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(2), " ->  1) Duplex");
    EXPECT_EQ(s.Row(22), "Selection: Duplex");
    s.Send("2,3\r");  // comma: states 2 and 3 on
    ASSERT_TRUE(Page(s));
    EXPECT_EQ(s.Row(2), " ->  1) Duplex");
    EXPECT_EQ(s.Row(3), " ->  2) Staple");
    EXPECT_EQ(s.Row(4), " ->  3) Punch");
    EXPECT_EQ(s.Row(22), "Selection: Duplex Staple Punch");
    s.Send("1 3\r");  // blank: states 1 and 3 off again
    ASSERT_TRUE(Page(s));
    EXPECT_EQ(s.Row(2), "     1) Duplex");
    EXPECT_EQ(s.Row(3), " ->  2) Staple");
    EXPECT_EQ(s.Row(4), "     3) Punch");
    s.Send("1\r");
    ASSERT_TRUE(Page(s));
    EXPECT_EQ(s.Row(2), " ->  1) Duplex");
    s.Send("s\r");
    EXPECT_TRUE(s.WaitFor("value 3 calls 3")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

// Ten trays: 10 rows give 4 states per column, 28 columns hold one column.
constexpr const char* kTrays =
    "_Tray-01,_Tray-02,_Tray-03,_Tray-04,_Tray-05,_Tray-06,_Tray-07,_Tray-08,_Tray-09,_Tray-10";

TEST_F(PickScreenTest, ReturnPagesThroughTheStatesAndWrapsToTheFirstPage) {
    Make(TMK_CHOICE, kTrays, 0);
    PtySession s;
    Run(s, 10, 28);
    const char* pages[][4] = {
        {" ->  1) Tray-01", "     2) Tray-02", "     3) Tray-03", "     4) Tray-04"},
        {"     5) Tray-05", "     6) Tray-06", "     7) Tray-07", "     8) Tray-08"},
        {"     9) Tray-09", "    10) Tray-10", "", ""},
        {" ->  1) Tray-01", "     2) Tray-02", "     3) Tray-03", "     4) Tray-04"}};
    for (const auto& page : pages) {
        ASSERT_TRUE(Page(s)) << s.Screen();
        for (int r = 0; r < 4; ++r) EXPECT_EQ(s.Row(2 + r), page[r]) << s.Screen();
        EXPECT_EQ(s.Row(8), "Selection: Tray-01");
        s.Send("\r");
    }
    ASSERT_TRUE(Page(s));
    // A state of another page is chosen by its number all the same.
    s.Send("10\r");
    ASSERT_TRUE(Page(s));
    EXPECT_EQ(s.Row(8), "Selection: Tray-10") << s.Screen();
    s.Send("s\r");
    EXPECT_TRUE(s.WaitFor("value 9 calls 1")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

TEST_F(PickScreenTest, CancelPutsBackTheValueOfTheStartAfterSeveralChanges) {
    Make(TMK_CHOICE, "_A4,_Letter,_Legal", 0);
    PtySession s;
    Run(s, 24, 80);
    for (const char* key : {"2\r", "3\r", "2\r"}) {
        ASSERT_TRUE(Page(s));
        s.Send(key);
    }
    ASSERT_TRUE(Page(s));
    EXPECT_EQ(s.Row(3), " ->  2) Letter");
    s.Send("c\r");
    EXPECT_TRUE(s.WaitFor("value 0 calls 4")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

TEST_F(PickScreenTest, TerminalOfSixRowsGetsTheSizeMessages) {
    Make(TMK_CHOICE, "_A4,_Letter", 0);
    PtySession s;
    g_calls = 0;
    ASSERT_TRUE(s.Start(6, 80, [this] {
        uint32_t unavailable = 0;
        int shown = PrintPickOneManyScreen(&items_[0], &unavailable, 0);
        printf("shown %d\n", shown);
        ProcessStateValue(&menu_, 0, nullptr);
        printf("returned value %d\n", items_[0].value.i);
        return 0;
    }));
    ASSERT_TRUE(s.WaitFor("are needed.")) << s.Screen();
    // Fewer than 7 rows give no column widths: the width needed is that of
    // the frame texts or 20, whichever is more.
    EXPECT_NE(s.Screen().find("The terminal is too small for this screen.\n"
                              "It has 80 columns and 6 rows;\n"
                              "at least 20 columns and 7 rows are needed."),
              std::string::npos)
        << s.Screen();
    s.Send("\r");
    ASSERT_TRUE(s.WaitFor("shown -1")) << s.Screen();
    s.Send("\r");
    EXPECT_TRUE(s.WaitFor("returned value 0")) << s.Screen();
    EXPECT_EQ(s.Finish(), 0);
}

TEST_F(PickScreenTest, LongTextInTheFirstColumnIsCutBeforeTheRightEdge) {
    const std::string long_text(60, 'x');
    Make(TMK_CHOICE, ("_" + long_text + ",_short").c_str(), 1);
    PtySession s;
    Run(s, 24, 50);
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(2), "     1) " + std::string(39, 'x') + "...");
    EXPECT_EQ(s.Row(2).size(), 50u);
    EXPECT_EQ(s.Row(3), " ->  2) short");  // nothing ran over into the next row
    s.Send("s\r");
    EXPECT_EQ(s.Finish(), 0);
}

TEST_F(PickScreenTest, ResizedTerminalIsLaidOutAnewOnTheNextPage) {
    Make(TMK_CHOICE, kTrays, 0);
    PtySession s;
    Run(s, 24, 80);
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(11), "    10) Tray-10");  // one page holds them all
    s.Resize(10, 28);
    s.Send("\r");  // all states were shown: the first page again, at the new size
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(2), " ->  1) Tray-01");
    EXPECT_EQ(s.Row(5), "     4) Tray-04");
    EXPECT_EQ(s.Row(6), "");
    EXPECT_EQ(s.Row(9), "Option:");
    s.Send("\r");
    ASSERT_TRUE(Page(s)) << s.Screen();
    EXPECT_EQ(s.Row(2), "     5) Tray-05");
    s.Send("s\r");
    EXPECT_EQ(s.Finish(), 0);
}

// The image on its own: writing, filling, the box over it.
TEST_F(PickScreenTest, ImageWritesRunOnAndTheBoxIsFramed) {
    PtySession s;
    ASSERT_TRUE(s.Start(8, 20, [] {
        ScreenImage* image = GetTermInfo(nullptr);
        if (!image || image->width != 20 || image->height != 8) return 1;
        ClearScreen(image);
        SetPosition(image, 15, 1);
        WriteString(image, "%s-%d", "runs on", 7);  // past the row's end
        FillArea(image, 18, 6, 5, 5, '#');           // partly outside
        SetPosition(image, 99, 99);                  // outside: row 1, column 0
        WriteString(image, "top");
        Refresh(image);
        SetOvlInfo(image, 2, 2, 8, 1);
        Overlay(image, "one\ntwo", 0);
        NumberScreen(image);  // fewer than 80 x 24 cells: only those it has
        return image->cells[159] == '9' ? 0 : 2;
    }));
    EXPECT_EQ(s.Finish(), 0) << s.Screen();
    EXPECT_EQ(s.Row(0), "top            runs");
    EXPECT_EQ(s.Row(1), "on-7");
    EXPECT_EQ(s.Row(2), "  ************");
    EXPECT_EQ(s.Row(3), "  * one      *");
    EXPECT_EQ(s.Row(4), "  * two      *");
    EXPECT_EQ(s.Row(5), "  ************");
    EXPECT_EQ(s.Row(6), std::string(18, ' ') + "##");
    EXPECT_EQ(s.Row(7), std::string(18, ' ') + "#");  // the last cell is never written
}

TEST_F(PickScreenTest, BoxWithWaitAsksForEnterAndPutsTheCursorBack) {
    PtySession s;
    ASSERT_TRUE(s.Start(8, 30, [] {
        ScreenImage* image = GetTermInfo(nullptr);
        ClearScreen(image);
        SetPosition(image, 5, 6);
        SetOvlInfo(image, 1, 0, 14, 0);
        Overlay(image, "abc", 1);
        printf("done");
        return 0;
    }));
    ASSERT_TRUE(s.WaitFor("Press enter")) << s.Screen();
    s.Settle(50);
    EXPECT_EQ(s.Row(0), " " + std::string(18, '*'));
    EXPECT_EQ(s.Row(1), " * abc            *");
    EXPECT_EQ(s.Row(2), " * Press enter    *");
    EXPECT_EQ(s.Row(3), " " + std::string(18, '*'));
    EXPECT_EQ(s.CursorRow(), 2);
    EXPECT_EQ(s.CursorCol(), 16);
    s.Send("\r");
    ASSERT_TRUE(s.WaitFor("done")) << s.Screen();
    EXPECT_EQ(s.Row(6), "     done");  // back at the write position
    EXPECT_EQ(s.Finish(), 0);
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
