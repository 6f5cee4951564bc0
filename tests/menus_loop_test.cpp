// The menu loop: selections by number and letter with arguments, entry
// prompts, leave/return/exit questions, the 's' key, end of input, and the
// settings file written and read back.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "installer_sandbox.h"
#include "menus_testing.h"
#include "support/textfile.h"

namespace {

using menutest::Item;
using menutest::MenuTest;
using testfiles::ReadFile;
using testfiles::WriteFile;

// The callbacks are plain functions without a context argument of their own, so they report
// through these file-wide counters, which SetUp clears before each test.
int finished = 0;
void Finish(TextMenu*) { ++finished; }
int applied = 0;
int ApplyCallback(TextMenu*, TextMenuItem*) {
    ++applied;
    return 0;
}
int loadFailed = 0;
int LoadFailed(TextMenu*, TextMenuItem*) {
    ++loadFailed;
    return 0;
}
int SetExitFlag(TextMenu*, TextMenuItem*) {
    flExitTextMenu = true;
    return 1;
}

// A menu of every value kind with a submenu chosen by the type:
//   0 name (kind 11), 1 type (9), 2 options (10), 3 copies (13, 1..99),
//   4 margin (14), 5 remote settings (8, when the type is network),
//   6 hidden action, 7 apply, 8 "~q Quit" (kind 6).
struct TestMenus {
    // The third state is all blanks and so not available. It keeps its place, though, which makes
    // file the state with index 3.
    char type[32] = "_local,_network,    ,_file";
    char options[32] = "_a,_b,_c";
    char host[16] = "localhost";
    TextMenuItem subItems[4] = {Item("Host", TMK_TEXT), Item("Port", TMK_INTEGER),
                                Item("Done", TMK_APPLY), Item(nullptr, 0)};
    TextMenu sub{"Remote settings", 0, nullptr, nullptr, nullptr, nullptr, subItems, 0};
    TextMenu* subs[1] = {&sub};
    TextMenuItem items[10] = {
        Item("Name", TMK_NAME),       Item("Type", TMK_CHOICE),
        Item("Options", TMK_MULTI),   Item("Copies", TMK_INTEGER),
        Item("Margin", TMK_DECIMAL),  Item("Remote", TMK_SUBMENU),
        Item("Hidden", TMK_ACTION, TMS_HIDDEN), Item("Apply", TMK_APPLY),
        Item("~q Quit", TMK_LEAVE_ALT), Item(nullptr, 0),
    };
    TextMenu menu{"Queue", 0, nullptr, Finish, nullptr, nullptr, items, 0};
    // Ties the items to the arrays and the submenu inside this same object. Do not copy a
    // TestMenus: the copy's pointers would still lead into the original.
    TestMenus() {
        items[0].pControl = "A(1,14)+-+_";
        items[1].pStateList = type;
        items[2].pStateList = options;
        items[3].pControl = "d(1,99)";
        items[3].defValue.i = 1;
        items[3].pPrompt = "Copies";
        items[4].pControl = "f(0,5)";
        items[5].value.menus = subs;
        // Four items back from item 5 is item 1, the type; the submenu applies when that has the
        // value 1, network.
        items[5].pControl = "-4.1";
        items[7].callback = ApplyCallback;
        subItems[0].defValue.text = host;
        subItems[1].defValue.i = 9100;
        subItems[1].pControl = "d(1,65535)";
        subItems[2].callback = ApplyCallback;
    }
};

class LoopTest : public MenuTest {
  protected:
    void SetUp() override {
        // The base fixture is prepared first, then the counters this file adds.
        MenuTest::SetUp();
        finished = applied = loadFailed = 0;
    }
    // Runs the menu on the input; returns what it printed.
    std::string Run(TextMenu& menu, const std::string& input) {
        // The whole dialogue is supplied in advance. It has to lead out of the menu by its last
        // line, because a read past the end of the input ends the whole program with exit code 1.
        Input(input);
        return Output([&] { EXPECT_EQ(RunMenu(&menu, nullptr, 1), 0); });
    }
};

const char kExitQuestion[] = "\nDo you want to exit menutest? [y/n] ";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping occurrences would be counted
    // as well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(LoopTest, ReturnAsksToExitAndNoShowsTheMenuAgain) {
    TestMenus m;
    m.menu.finish = nullptr;
    // Return asks, n shows the menu again, Return asks a second time, Y is not accepted and
    // repeats the question, and y leaves. That makes three questions but only two displays of the
    // menu.
    std::string out = Run(m.menu, "\nn\n\nY\ny\n");
    EXPECT_EQ(Count(out, kExitQuestion), 3u);  // "Y" asks again
    EXPECT_EQ(Count(out, "\f\nQueue:"), 2u);
    EXPECT_EQ(out.substr(out.size() - std::string(kExitQuestion).size() - 1),
              std::string(kExitQuestion) + "\n");
}

TEST_F(LoopTest, EndOfInputEndsTheProgram) {
    TestMenus m;
    // Each input runs out at another place: at the selection, at the exit question, at the prompt
    // for the name, and at the question repeated after the invalid answer x.
    const char* inputs[] = {"", "\n", "1\n", "\nx\n"};
    for (const char* input : inputs) {
        Input(input);
        // The statement runs in a child process, so the exit can be observed without ending the
        // test program. The last argument is matched against the child's standard error.
        EXPECT_EXIT(
            {
                testing::internal::CaptureStdout();
                RunMenu(&m.menu, nullptr, 1);
            },
            testing::ExitedWithCode(1), "menutest: reading from standard input")
            << input;
    }
    Input("");
    EXPECT_EXIT(Output([] { PromptUser("Name: ", nullptr); }), testing::ExitedWithCode(1),
                "reading from standard input");
    EXPECT_EXIT(Output([] { PromptYN("Go"); }), testing::ExitedWithCode(1),
                "reading from standard input");
}

// The end of input is named as such; a read that failed shows its error.
TEST_F(LoopTest, EndOfInputSaysSoAndOnlyAFailedReadShowsAnError) {
    TestMenus m;
    Input("");
    EXPECT_EXIT(
        {
            errno = ENOENT;  // left by an earlier call: says nothing about the input
            Output([&] { RunMenu(&m.menu, nullptr, 1); });
        },
        testing::ExitedWithCode(1), "^\nmenutest: reading from standard input : end of input\n$");
    EXPECT_EXIT(
        {
            errno = ENOTTY;
            Output([] { PromptUser("Name: ", nullptr); });
        },
        testing::ExitedWithCode(1), "^\nmenutest: reading from standard input : end of input\n$");
    EXPECT_EXIT(
        {
            close(STDIN_FILENO);
            Output([&] { RunMenu(&m.menu, nullptr, 1); });
        },
        testing::ExitedWithCode(1), "reading from standard input : Bad file descriptor\n$");
}

// The extensions a pager asks for: a line that selects nothing is told once,
// before the prompt of the next showing; "q" takes the first leave item.
TEST_F(LoopTest, NoChoiceIsToldAndQLeavesWhenTheMenuAsks) {
    TextMenuItem items[] = {Item("Page text", TMK_LABEL), Item("Next", TMK_ACTION),
                            Item("~e Exit", TMK_LEAVE_ALT), Item(nullptr, 0)};
    TextMenu menu{"Pager", 0, nullptr, nullptr, nullptr, nullptr, items,
                  TMF_EMPTY_SELECTS | TMF_TELL_NO_CHOICE | TMF_Q_LEAVES};
    std::string out = Run(menu, "9\nzz top\n0\n\n1\nq\n");
    EXPECT_EQ(Count(out, "\n\"9\" is not one of the choices.\nEnter a selection"), 1u) << out;
    EXPECT_EQ(Count(out, "\n\"zz\" is not one of the choices.\nEnter a selection"), 1u) << out;
    EXPECT_EQ(Count(out, "\n\"0\" is not one of the choices.\nEnter a selection"), 1u) << out;
    // Told once each: the empty line and the action after them tell nothing.
    EXPECT_EQ(Count(out, "is not one of the choices."), 3u) << out;
    EXPECT_EQ(Count(out, "\f\nPager:"), 6u) << out;

    // A word longer than a line's worth is cut in the notice.
    out = Run(menu, std::string(200, '7') + "\ne\n");
    EXPECT_NE(out.find("\"" + std::string(40, '7') + "...\" is not one of the choices."), std::string::npos)
        << out;

    // Without the flags: nothing is told, and "q" is no key.
    menu.flags = TMF_EMPTY_SELECTS;
    out = Run(menu, "9\nq\ne\n");
    EXPECT_EQ(Count(out, "is not one of the choices"), 0u) << out;
    EXPECT_EQ(Count(out, "\f\nPager:"), 3u) << out;
}

TEST_F(LoopTest, EntriesByArgumentOrPromptAndTheirChecks) {
    TestMenus m;
    // Number 4 without an argument prompts and takes the next line, 7, as its entry. The empty
    // lines after "4 100" and "1 bad name" answer the error messages; they are not selections, so
    // no exit question comes up.
    std::string out = Run(m.menu, "1 lp_0\n5 2.5\n4\n7\n4 100\n\n1 bad name\n\nq\n");
    EXPECT_EQ(Count(out, "Name: "), 0u);  // the argument is the entry
    EXPECT_EQ(Count(out, "Copies: "), 1u);
    EXPECT_NE(out.find("This number must be between 1 to 99."), std::string::npos);
    EXPECT_NE(out.find("Invalid character ' '"), std::string::npos);
    EXPECT_NE(out.find(" 1) Name ... [lp_0]"), std::string::npos);
    EXPECT_NE(out.find(" 4) Copies . [7]"), std::string::npos);
    EXPECT_NE(out.find(" 5) Margin . [2.500]"), std::string::npos);
    EXPECT_EQ(finished, 0);  // left by a leave action: no finish
}

// A menu made with the item builders, driven as the kind table in
// menutypes.h says: "1 lp-main" sets entry 1 without a prompt, "2" moves the
// choice to its next state and "2 3" to state 3, "3" prompts for the
// number, and a leave item without a callback leaves.
TEST_F(LoopTest, BuiltItemsBehaveAsTheKindTableSays) {
    char modes[] = "_draft,_final,_proof";
    TextMenuItem items[] = {
        TextMenuLabel("Queue"),
        TextMenuEntry("Name", TMK_NAME, "Name", "A(1,14)+-+_"),
        TextMenuChoice("Mode", TMK_CHOICE, modes, 0, nullptr),
        TextMenuIntEntry("Copies", "Copies", "d(1,99)", 1),
        TextMenuAction("~q Quit", TMK_LEAVE, nullptr),
        TextMenuEnd(),
    };
    for (const TextMenuItem& item : items) EXPECT_EQ(item.savedValue, -1);
    TextMenu menu{"Built", 0, nullptr, nullptr, nullptr, nullptr, items, TMF_KEEP_VALUES};
    std::string out = Run(menu, "1 lp-main\n2\n3\n7\nq\n");
    EXPECT_EQ(Count(out, "Name: "), 0u);
    EXPECT_EQ(Count(out, "Copies: "), 1u);
    EXPECT_NE(out.find(" 1) Name ... [lp-main]"), std::string::npos) << out;
    EXPECT_NE(out.find(" 2) Mode ... [2. final]"), std::string::npos) << out;
    EXPECT_NE(out.find(" 3) Copies . [7]"), std::string::npos) << out;
    EXPECT_EQ(Count(out, kExitQuestion), 0u);  // left by the leave item
    EXPECT_STREQ(items[1].value.text, "lp-main");
    EXPECT_EQ(items[2].value.i, 1);
    EXPECT_EQ(items[3].value.i, 7);
    out = Run(menu, "2 3\nq\n");
    EXPECT_NE(out.find(" 2) Mode ... [3. proof]"), std::string::npos) << out;
    FreeMenu(&menu);
}

TEST_F(LoopTest, TextValuesThatCouldNotBeStoredAreRefused) {
    TestMenus m;
    // Without a control string no character set or length range applies, which leaves only the
    // limits that hold for every text value.
    m.items[0].pControl = nullptr;
    std::string longText(256, 'x');
    // 256 letters are one too many, and substr(1) gives the longest text allowed, 255. The bracket
    // is refused because "]" closes the value in the settings file, so such a text could not be
    // read back.
    std::string out = Run(m.menu, "1 " + longText + "\n\n1 a]b\n\n1 " + longText.substr(1) + "\nq\n");
    EXPECT_NE(out.find("This text is longer than 255 characters."), std::string::npos);
    EXPECT_NE(out.find("This text may not contain ']'."), std::string::npos);
    EXPECT_NE(out.find(" 1) Name ... [" + longText.substr(1) + "]"), std::string::npos);
}

TEST_F(LoopTest, ChoicesMoveToTheNextAvailableState) {
    TestMenus m;
    // 2: local -> network; 2: -> file (state 3 unavailable); 2: wraps to local;
    // 2 3: state 3 unavailable -> the next available after it, file.
    std::string out = Run(m.menu, "2\n2\n2\n2 3\nq\n");
    EXPECT_NE(out.find("[2. network]"), std::string::npos);
    EXPECT_NE(out.find("[4. file]"), std::string::npos);
    EXPECT_EQ(m.items[1].value.i, 3);
    // The third selection wrapped to local, index 0, and this is the value the last selection
    // replaced.
    EXPECT_EQ(m.items[1].prevValue.i, 0);
}

TEST_F(LoopTest, HiddenItemsAndUnknownKeysSelectNothing) {
    TestMenus m;
    m.items[6].callback = SetExitFlag;  // would end the menu when selected
    std::string out = Run(m.menu, "7\nz\n99\nq\n");
    // The first display and one more after each of the three keys that select nothing; q then
    // leaves.
    EXPECT_EQ(Count(out, "\f\nQueue:"), 4u);
    EXPECT_FALSE(flExitTextMenu);
}

TEST_F(LoopTest, TheExitFlagLeavesAfterTheNextSelection) {
    TestMenus m;
    m.items[6].state = TMS_NORMAL;
    m.items[6].callback = SetExitFlag;
    // The input holds just this one selection. If the loop read again after the callback, it would
    // meet the end of input and exit.
    std::string out = Run(m.menu, "7\n");
    EXPECT_EQ(Count(out, "\f\nQueue:"), 1u);
    // The flag is still set from the run above, so RunMenu must return before it reads anything,
    // for no input is left.
    EXPECT_EQ(RunMenu(&m.menu, nullptr, 1), 0);  // returns at once now
}

TEST_F(LoopTest, LeaveQuestionOnlyAfterAChange) {
    TestMenus m;
    m.menu.pLeaveQuestion = "Apply the changes";
    std::string out = Run(m.menu, "\ny\n");
    EXPECT_EQ(Count(out, "Apply the changes? [y/n] "), 0u);
    EXPECT_EQ(Count(out, kExitQuestion), 1u);

    // Changed, but the name is empty: the names message, then the menu again.
    out = Run(m.menu, "4 1\n\ny\n\n1 q1\n\ny\n");
    EXPECT_EQ(Count(out, "Apply the changes? [y/n] "), 2u);
    EXPECT_EQ(Count(out, "All names must be set"), 1u);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Count(out, kExitQuestion), 0u);

    // Declined: the exit question follows.
    out = Run(m.menu, "4 1\n\nn\ny\n");
    EXPECT_EQ(Count(out, kExitQuestion), 1u);
    // Still 1 from the run before: declining the changes leaves the menu without calling finish.
    EXPECT_EQ(finished, 1);
}

TEST_F(LoopTest, SubmenusAskToReturnToTheirParent) {
    TestMenus m;
    const char* parent = "Queue";
    // The submenu holds a pointer to the caller's name pointer, so this local variable must stay
    // alive for as long as the menu runs.
    m.sub.ppParentName = &parent;
    // Network type shows the submenu (number 6); inside, 2 sets the port,
    // Return asks to return.
    std::string out = Run(m.menu, "2\n6\n2 631\n\ny\nq\n");
    EXPECT_NE(out.find("\f\nRemote settings:"), std::string::npos);
    EXPECT_NE(out.find(" 2) Port  [631]"), std::string::npos);
    EXPECT_NE(out.find("\nDo you want to return to Queue menu? [y/n] "), std::string::npos);
    EXPECT_NE(out.find(" 6) Remote settings "), std::string::npos);
}

// A submenu reached by a letter takes no number: the numbers shown after it
// are the keys that select their items, and the letter opens the submenu.
TEST_F(LoopTest, LetterSubmenusTakeNoNumber) {
    TextMenuItem subItems[] = {Item("Port", TMK_INTEGER), Item(nullptr, 0)};
    TextMenu sub{"Settings", 0, nullptr, nullptr, nullptr, nullptr, subItems, 0};
    TextMenuItem items[] = {Item("~s Settings", TMK_SUBMENU), Item("Apply", TMK_ACTION),
                            Item("Sub", TMK_SUBMENU), Item("Last", TMK_ACTION),
                            Item("~q Quit", TMK_LEAVE_ALT), Item(nullptr, 0)};
    items[0].value.menu = &sub;
    items[2].value.menu = &sub;
    items[1].callback = ApplyCallback;
    items[3].callback = ApplyCallback;
    TextMenu menu{"Queue", 0, nullptr, nullptr, nullptr, nullptr, items, 0};
    const char* parent = "Queue";
    sub.ppParentName = &parent;
    std::string out = Run(menu, "s\n\ny\n1\n3\nq\n");
    EXPECT_NE(out.find(" s) Settings \n\n 1) Apply \n\n 2) Settings \n\n 3) Last "),
              std::string::npos)
        << out;
    EXPECT_EQ(applied, 2);
    EXPECT_NE(out.find("\f\nSettings:"), std::string::npos);
}

TEST_F(LoopTest, ApplyNeedsTheNamesAndLeaves) {
    TestMenus m;
    // The first 8 is refused because the name is empty, and the empty line answers the message.
    // The second 8 runs the callback once and leaves; if it did not, the loop would hit the end of
    // input.
    std::string out = Run(m.menu, "8\n\n1 q1\n8\n");
    EXPECT_EQ(Count(out, "All names must be set"), 1u);
    EXPECT_EQ(applied, 1);
}

TEST_F(LoopTest, StoreKeyWritesANamedFileWhole) {
    TestMenus m;
    m.menu.flags = TMF_STORE_ASK;
    std::string good = dir_ + "/saved_1";
    std::string bad = dir_ + "/saved.1";
    WriteFile(good, "old\n");
    std::string out = Run(m.menu, "1 q1\ns\n" + bad + "\n\ns\nrelative\ns\n" + good + "\nq\n");
    EXPECT_NE(out.find("Enter the settings file name: "), std::string::npos);
    EXPECT_NE(out.find("Invalid character '.'"), std::string::npos);
    EXPECT_FALSE(testfiles::Exists(bad));
    EXPECT_EQ(ReadFile(good), "0[q1] 11 0\n1[0] 9 0\n3[1] 13 0\n4[0.000] 14 0\n");
    // Nothing is left beside it.
    std::string listing;
    Output([&] { (void)!std::system(("ls " + dir_ + " > " + dir_ + "/ls").c_str()); });
    EXPECT_EQ(ReadFile(dir_ + "/ls"), "CoreString.vdb\nls\nsaved_1\nstdin\n");

    // A directory that cannot be written: an error, the menu goes on.
    testing::internal::CaptureStderr();
    out = Run(m.menu, "s\n/nonexistent_dir/x\nq\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: can't open file, /nonexistent_dir/x: no new file can be made in "
              "/nonexistent_dir (No such file or directory)\n");
}

TEST_F(LoopTest, SettingsRoundTripWithSubmenusAndBlanks) {
    TestMenus m;
    std::string path = dir_ + "/settings";
    Input("");
    InitMenu(&m.menu);
    std::strcpy(m.items[0].value.text, "my queue name");
    m.items[1].value.i = 1;  // network: the submenu applies
    m.items[2].value.i = 5;
    m.items[2].state = TMS_DIMMED;
    m.items[3].value.i = 12;
    m.items[4].value.f = 1.25f;
    InitMenu(&m.sub);
    std::strcpy(m.subItems[0].value.text, "print server");
    m.subItems[1].value.i = 631;
    pOut = std::fopen(path.c_str(), "w");
    StoreMenu(&m.menu);
    std::fclose(pOut);
    pOut = nullptr;
    const std::string stored =
        "0[my queue name] 11 0\n1[1] 9 0\n3[12] 13 0\n4[1.250] 14 0\n"
        "5{\n0[print server] 12 0\n1[631] 13 0\n}\n";
    EXPECT_EQ(ReadFile(path), stored);

    // A line for the multiple choice gives its state only.
    WriteFile(path, stored + "2[7] 10 1\n");
    InitMenu(&m.menu);
    InitMenu(&m.sub);
    m.items[2].value.i = 5;
    applied = 0;
    ASSERT_TRUE(OpenInputFile(path.c_str(), ERRMSG_WARNING));
    LoadMenu(&m.menu);
    CloseInputFile();
    EXPECT_TRUE(flLoadedSettings);
    EXPECT_STREQ(m.items[0].value.text, "my queue name");
    EXPECT_EQ(m.items[1].value.i, 1);
    EXPECT_EQ(m.items[2].value.i, 5);
    EXPECT_EQ(m.items[2].state, TMS_DIMMED);
    EXPECT_EQ(m.items[3].value.i, 12);
    EXPECT_FLOAT_EQ(m.items[4].value.f, 1.25f);
    EXPECT_STREQ(m.subItems[0].value.text, "print server");
    EXPECT_EQ(m.subItems[1].value.i, 631);
    EXPECT_EQ(applied, 1);  // the submenu's "}" ran its apply callback
    FreeMenu(&m.menu);
    FreeMenu(&m.sub);
}

TEST_F(LoopTest, SettingsLinesThatCannotBeTakenAreSkipped) {
    TestMenus m;
    std::string path = dir_ + "/settings";
    std::string overlong = "3[" + std::string(600, '9') + "] 13 0\n";
    // The type is local when the file is read, so the block of the remote
    // submenu is skipped whole (its "3[..." line must not reach the copies).
    WriteFile(path, "5{\n3[50] 13 0\n0[x] 12 0\n}\n"
                    "0[" + std::string(256, 'n') + "] 11 0\n" +
                    overlong + "3[" + std::string(508, ' ') + "3[5] 13 0\n" +
                    "0[kept] 12 0\n"
                    "1[3] 11 0\n"
                    "99[1] 13 0\n"
                    "garbage\n"
                    "4[2.5]\n");
    Input("");
    InitMenu(&m.menu);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(OpenInputFile(path.c_str(), ERRMSG_WARNING));
    LoadMenu(&m.menu);
    CloseInputFile();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the text of item 0 is longer than 255 characters"), std::string::npos);
    EXPECT_NE(err.find("a line too long to be a setting is skipped"), std::string::npos);
    EXPECT_EQ(m.items[3].value.i, 1);                // untouched
    EXPECT_STREQ(m.items[0].value.text, "kept");     // the second line for it
    EXPECT_EQ(m.items[0].kind, TMK_TEXT);            // 11 -> 12: same value form
    EXPECT_EQ(m.items[1].kind, TMK_CHOICE);          // 9 -> 11 refused
    EXPECT_EQ(m.items[1].value.i, 3);
    EXPECT_FLOAT_EQ(m.items[4].value.f, 0.0f);
    FreeMenu(&m.menu);
}

TEST_F(LoopTest, BatchModeLoadsAndFinishes) {
    TestMenus m;
    std::string path = dir_ + "/settings";
    WriteFile(path, "3[42] 13 0\n");
    m.menu.finish = Finish;
    // A last argument of 0 selects batch mode: the settings are loaded and finish is called
    // without any dialogue, so the test supplies no input.
    EXPECT_EQ(RunMenu(&m.menu, path.c_str(), 0), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(m.items[3].value.i, 42);

    // A file that cannot be opened: a warning and the first kind-5 callback.
    m.items[8].kind = TMK_LEAVE;
    m.items[8].callback = LoadFailed;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunMenu(&m.menu, (dir_ + "/missing").c_str(), 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("WARNING: "), std::string::npos);
    EXPECT_EQ(loadFailed, 1);
    // Unchanged since the first run: when the settings cannot be opened, the leave item's callback
    // runs in place of finish.
    EXPECT_EQ(finished, 1);
    FreeMenu(&m.menu);
}

// A settings file path that another user (nobody) controls, with something
// else than a settings file put at it: the batch load refuses it at once
// with a warning that names the path and says what stands there, and takes
// the way of a file that cannot be opened (the kind-5 callback). Nothing
// blocks: a FIFO would hold the open for ever, /dev/zero the reading. Runs
// inside the sandbox, as root, the plants made as nobody.
TEST_F(LoopTest, SettingsFilesPutInPlaceByAnotherUserAreRefusedAtOnce) {
    if (!sandbox::InsideRerun()) {
        const sandbox::Result r =
            sandbox::RerunThisProgram("LoopTest.SettingsFilesPutInPlaceByAnotherUserAreRefusedAtOnce");
        SKIP_WITHOUT_SANDBOX(r);
        EXPECT_RERUN_PASSED(r);
        return;
    }
    ASSERT_EQ(geteuid(), 0u) << "the sandbox runs its command as root";
    constexpr uid_t kNobody = 65534;
    const std::string dir = "/tmp/attacker";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
    const std::string planted = dir + "/settings";
    struct Plant {
        const char* what;
        std::string path;  // the settings path given
        std::function<int(const char* path)> make;  // run as nobody, or none
        const char* says;  // the warning's end
    } plants[] = {
        {"FIFO", planted, [](const char* p) { return mkfifo(p, 0666); },
         "settings: a FIFO, not a regular file"},
        {"link to /dev/zero", planted, [](const char* p) { return symlink("/dev/zero", p); },
         "settings: a character device, not a regular file"},
        {"/dev/zero named", "/dev/zero", nullptr, "/dev/zero: a character device, not a regular file"},
        {"directory", planted, [](const char* p) { return mkdir(p, 0755); },
         "settings: a directory, not a regular file"},
        {"dangling link", planted, [&](const char* p) { return symlink((dir + "/x").c_str(), p); },
         "settings\n"},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        std::filesystem::remove_all(planted);
        if (plant.make) {
            pid_t maker = fork();
            ASSERT_GE(maker, 0);
            if (maker == 0) {
                if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
                _exit(plant.make(plant.path.c_str()) == 0 ? 0 : 4);
            }
            int status;
            ASSERT_EQ(waitpid(maker, &status, 0), maker);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "cannot plant";
        }
        EXPECT_EXIT(
            {
                alarm(10);  // an open or read that blocked ends here
                TestMenus m;
                m.items[8].kind = TMK_LEAVE;
                m.items[8].callback = LoadFailed;
                RunMenu(&m.menu, plant.path.c_str(), 0);
                _exit(loadFailed == 1 && finished == 0 ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), std::string("WARNING: can't open file, .*") + plant.says);
        EXPECT_FALSE(testfiles::Exists(dir + "/x"));
    }
}

// Storing over an existing settings file: it keeps its owner, group and
// mode; a link at the name is replaced by the new file, and what it leads to
// is left alone; a directory that takes no new file is named in the error,
// though the file itself could be written, and the file stays as it was.
TEST_F(LoopTest, StoreKeepsTheSettingsFilesOwnerAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    constexpr uid_t kNobody = 65534;
    chmod(dir_.c_str(), 0755);
    TestMenus m;
    m.menu.flags = TMF_STORE_ASK;
    const std::string kept = dir_ + "/kept";
    WriteFile(kept, "old\n", 0604);
    ASSERT_EQ(chown(kept.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(kept.c_str(), 0604), 0);
    const std::string target = dir_ + "/target";
    const std::string linked = dir_ + "/linked";
    WriteFile(target, "target\n", 0600);
    ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
    Run(m.menu, "1 q1\ns\n" + kept + "\ns\n" + linked + "\nq\n");
    const std::string stored = "0[q1] 11 0\n1[0] 9 0\n3[1] 13 0\n4[0.000] 14 0\n";
    EXPECT_EQ(ReadFile(kept), stored);
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ASSERT_EQ(lstat(linked.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(linked), stored);
    EXPECT_EQ(ReadFile(target), "target\n");

    // A directory the user may not write to, holding a file the user may.
    const std::string locked = dir_ + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    const std::string file = locked + "/settings";
    WriteFile(file, "old\n", 0644);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    Input("s\n" + file + "\nq\n");
    EXPECT_EXIT(
        {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
            RunMenu(&m.menu, nullptr, 1);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "ERROR: can't open file, " + file + ": no new file can be made in " + locked +
            " \\(Permission denied\\)");
    EXPECT_EQ(ReadFile(file), "old\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked),
                            std::filesystem::directory_iterator()),
              1);
}

std::string helpCalls;
void Help(const char* name, const char* data, const char* title) {
    // Writes each call as one text, with "none" for missing data, so a single comparison checks
    // both the arguments and the number of calls.
    helpCalls += std::string(name) + "|" + (data ? data : "none") + "|" + title + ";";
}

TEST_F(LoopTest, TheHelpKeyCallsTheViewerOnlyWhenOneIsSet) {
    TestMenus m;
    m.menu.flags = TMF_HELP;
    helpCalls.clear();
    // No viewer: 'h' does nothing; a viewer but no name: nothing either.
    std::string out = Run(m.menu, "h\nq\n");
    EXPECT_NE(out.find(" or h for help or <Return> to exit: "), std::string::npos);
    pTtyHtmlHelp = Help;
    Run(m.menu, "h\nq\n");
    EXPECT_EQ(helpCalls, "");
    pTtyHtmlName = "queues.html";
    // The capital letter works like the small one. The viewer gets the name set above, no data and
    // the title Help.
    Run(m.menu, "H\nq\n");
    EXPECT_EQ(helpCalls, "queues.html|none|Help;");
    // Without the help flag 'h' is an ordinary letter key.
    m.menu.flags = 0;
    helpCalls.clear();
    Run(m.menu, "h\nq\n");
    EXPECT_EQ(helpCalls, "");
    // These are globals that outlive the test, so they are cleared for the tests that follow.
    pTtyHtmlHelp = nullptr;
    pTtyHtmlName = nullptr;
}

TEST_F(LoopTest, MenusThatLeadBackToEachOtherAreStoredOnce) {
    TextMenuItem aItems[] = {Item("n", TMK_INTEGER), Item("to b", TMK_SUBMENU), Item(nullptr, 0)};
    TextMenuItem bItems[] = {Item("m", TMK_INTEGER), Item("to a", TMK_SUBMENU), Item(nullptr, 0)};
    TextMenu a{"A", 0, nullptr, nullptr, nullptr, nullptr, aItems, 0};
    TextMenu b{"B", 0, nullptr, nullptr, nullptr, nullptr, bItems, 0};
    aItems[1].value.menu = &b;
    bItems[1].value.menu = &a;
    aItems[0].defValue.i = 1;
    bItems[0].defValue.i = 2;
    InitMenu(&a);
    InitMenu(&b);
    std::string path = dir_ + "/settings";
    pOut = std::fopen(path.c_str(), "w");
    StoreMenu(&a);
    std::fclose(pOut);
    pOut = nullptr;
    EXPECT_EQ(ReadFile(path), "0[1] 13 0\n1{\n0[2] 13 0\n}\n");
    WriteFile(path, "1{\n0[5] 13 0\n1{\n0[9] 13 0\n}\n}\n0[7] 13 0\n");
    ASSERT_TRUE(OpenInputFile(path.c_str(), ERRMSG_WARNING));
    LoadMenu(&a);
    CloseInputFile();
    EXPECT_EQ(bItems[0].value.i, 5);
    EXPECT_EQ(aItems[0].value.i, 7);  // the block back into A was skipped
}

TEST_F(LoopTest, PromptUserWithAndWithoutBuffer) {
    Input("first line\nsecond\n");
    char buffer[4096];
    std::string out = Output([&] {
        // The line comes back without its line end, and the next call goes on with the following
        // line, whether or not a buffer was passed.
        EXPECT_STREQ(PromptUser("Q1: ", buffer), "first line");
        EXPECT_EQ(testfiles::Take(PromptUser("Q2: ", nullptr)), "second");
    });
    EXPECT_EQ(out, "Q1: Q2: ");
}

}  // namespace
