// Menu display: titles, numbered and letter items, leaders and values,
// grids and spacers, and the prompt hints, byte for byte.
#include <string>

#include "menus_testing.h"

namespace {

using menutest::Item;
using menutest::MenuTest;

std::string Blanks(size_t n) { return std::string(n, ' '); }

class DisplayTest : public MenuTest {
  protected:
    // InitMenu has to run first: it takes over the default values and returns the column that
    // PrintMenu lines the values up to. Calling Show again therefore picks up defaults changed in
    // between.
    std::string Show(TextMenu& menu, int titleLength) {
        int column = InitMenu(&menu);
        return Output([&] { PrintMenu(&menu, column, titleLength); });
    }
};

TEST_F(DisplayTest, ItemsValuesAndLeaders) {
    char type[] = "_local,_network";
    char none[] = " a, b";
    char lp0[] = "lp0";
    TextMenuItem items[] = {
        Item("Settings", TMK_LABEL),        Item("~e Exit", TMK_LEAVE_ALT),
        Item("Name", TMK_NAME),             Item("Type", TMK_CHOICE),
        Item("Options", TMK_MULTI),         Item("Copies", TMK_INTEGER),
        Item("Margin", TMK_DECIMAL),        Item("Dimmed", TMK_ACTION, TMS_DIMMED),
        Item("Hidden", TMK_ACTION, TMS_HIDDEN), Item("Last", TMK_LEAVE),
        Item("Off", TMK_CHOICE),            Item("Multi", TMK_MULTI),
        Item("Blank", TMK_BLANK),           Item(nullptr, 0),
    };
    items[2].defValue.text = lp0;
    items[3].pStateList = type;
    // The value of a choice counts from 0 and the display from 1, so 1 shows as "2. network". The
    // underscore in front of a state is not printed.
    items[3].defValue.i = 1;
    items[4].pStateList = type;
    // A multiple choice keeps one bit for each state: 5 is binary 101, bits 0 and 2, shown as 1,3.
    items[4].value.i = 5;
    items[5].defValue.i = 2;
    items[6].defValue.f = 0.5f;
    // No state of this list starts with an underscore, so none is available and the choice shows
    // as an empty pair of brackets.
    items[10].pStateList = none;
    items[11].pStateList = type;
    TextMenu menu{"Queue", 0, nullptr, nullptr, nullptr, nullptr, items, 0};
    // Names and dots together fill nine columns, one more than the eight letters of Settings: Name
    // gets four dots, Copies two. Labels and letter items take no number, while the dimmed and the
    // hidden item use up 6 and 7 although neither number is printed, so Last is 8.
    EXPECT_EQ(Show(menu, 5),
              "\f\nQueue:\n\n"
              "Settings \n\n"
              " e) Exit \n\n"
              " 1) Name .... [lp0]\n\n"
              " 2) Type .... [2. network]\n\n"
              " 3) Options . [1,3]\n\n"
              " 4) Copies .. [2]\n\n"
              " 5) Margin .. [0.500]\n\n"
              "    Dimmed \n\n"
              " 8) Last \n\n"
              " 9) Off ..... [ ]\n\n"
              "10) Multi ... [1 only]\n\n"
              "10) Blank \n\n"
              "Enter a selection or <Return> to exit: ");
    FreeMenu(&menu);
}

TEST_F(DisplayTest, TitleLayouts) {
    TextMenuItem items[] = {Item(nullptr, 0)};
    // The titles are placed on a line of 80 columns. Layout 1 centres, (80 - 4) / 2 = 38 blanks
    // before Help, and layout 2 aligns right, 80 - 4 = 76. A title of 80 or 82 letters gets no
    // blanks; the difference must not go below zero. Layout 7 prints no title at all.
    const std::string title80(80, 'T');
    struct {
        int layout;
        std::string title;
        std::string shown;
    } cases[] = {
        {1, "Help", "\f\n" + Blanks(38) + "Help\n\n"},
        {2, "Help", "\f\n" + Blanks(76) + "Help\n\n"},
        {1, title80, "\f\n" + title80 + "\n\n"},
        {2, title80, "\f\n" + title80 + "\n\n"},
        {1, title80 + "TT", "\f\n" + title80 + "TT\n\n"},
        {7, "Help", ""},
    };
    for (const auto& c : cases) {
        TextMenu menu{c.title.c_str(), c.layout, nullptr, nullptr, nullptr, nullptr, items,
                      TMF_EMPTY_SELECTS};
        EXPECT_EQ(Show(menu, static_cast<int>(c.title.size())), c.shown + "Enter a selection: ")
            << c.layout << " " << c.title.size();
    }
}

TEST_F(DisplayTest, PromptHintsFollowTheFlags) {
    TextMenuItem items[] = {Item(nullptr, 0)};
    struct {
        uint16_t flags;
        const char* prompt;
    } cases[] = {
        {0, "Enter a selection or <Return> to exit: "},
        {TMF_EMPTY_SELECTS, "Enter a selection: "},
        {TMF_HELP | TMF_STORE_ASK,
         "Enter a selection or s for store settings in a file or h for help or <Return> to exit: "},
        {TMF_STORE_SETTINGS | TMF_EMPTY_SELECTS, "Enter a selection or s for store settings in a file: "},
    };
    for (const auto& c : cases) {
        // Layout 9 prints no title and the menu has no items, so the output is the prompt alone.
        // The hints keep a fixed order: store, help, Return.
        TextMenu menu{"", 9, nullptr, nullptr, nullptr, nullptr, items, c.flags};
        EXPECT_EQ(Show(menu, 0), c.prompt);
    }
}

TEST_F(DisplayTest, TheHelpMenusGrid) {
    TextMenuItem items[] = {
        Item("Page text", TMK_LABEL),      Item("Printing", TMK_ACTION),
        Item("", TMK_GRID),                Item("", TMK_GRID),
        Item("~e Exit Help", TMK_LEAVE_ALT), Item("~c Contents", TMK_ACTION),
        Item("~b Back", TMK_ACTION),       Item(nullptr, 0),
    };
    items[2].value.i = 1;
    // The value of a grid item is the number of cells in a row. With three, each cell is padded to
    // 25 columns: " e) Exit Help" has 13 characters and gets 12 blanks, " b) Back" has 8 and gets
    // 17.
    items[3].value.i = 3;
    TextMenu menu{"Help", 1, nullptr, nullptr, nullptr, nullptr, items, 0x1c1};
    EXPECT_EQ(Show(menu, 4), "\f\n" + Blanks(38) + "Help\n\n" +
                                 "Page text \n"
                                 " 1) Printing \n"
                                 "\n"
                                 " e) Exit Help" + Blanks(12) + " c) Contents" + Blanks(13) +
                                 " b) Back" + Blanks(17) + "\n" + "Enter a selection: ");
}

TEST_F(DisplayTest, GridRowsWrapAndSpacersPrintLineBreaks) {
    TextMenuItem items[] = {
        Item("", TMK_SPACER), Item("gone", TMK_LABEL), Item("gone too", TMK_LABEL),
        Item("Top", TMK_ACTION), Item("", TMK_GRID), Item("One", TMK_ACTION),
        Item("Skipped", TMK_ACTION, TMS_HIDDEN), Item("Two", TMK_ACTION), Item("Three", TMK_ACTION),
        Item(nullptr, 0),
    };
    // Two cells to a row are 39 columns wide each: " 2) One" has 7 characters and gets 32 blanks.
    // The hidden item uses up number 3 but no cell, so Two follows One directly and Three wraps to
    // a second row.
    items[4].value.i = 2;
    TextMenu menu{"", 9, nullptr, nullptr, nullptr, nullptr, items, TMF_EMPTY_SELECTS};
    // The spacer and the two labels after it come out as line breaks only; the text of the labels
    // must not appear.
    EXPECT_EQ(Show(menu, 0), "\n\n\n\n"
                             " 1) Top \n\n"
                             " 2) One" + Blanks(32) + " 4) Two" + Blanks(32) + "\n" +
                             " 5) Three" + Blanks(30) + "\n\n" + "Enter a selection: ");
}

TEST_F(DisplayTest, SubmenusShowTheirTitleOnlyWhenOneApplies) {
    TextMenuItem sub_items[] = {Item(nullptr, 0)};
    TextMenu sub{"Network settings", 0, nullptr, nullptr, nullptr, nullptr, sub_items, 0};
    char type[] = "_local,_network";
    TextMenuItem items[] = {Item("Type", TMK_CHOICE), Item("Sub", TMK_SUBMENU), Item("Next", TMK_ACTION),
                            Item(nullptr, 0)};
    items[0].pStateList = type;
    TextMenu* subs[] = {&sub};
    items[1].value.menus = subs;
    // The condition names an item relative to this one and the value it must have: one item back,
    // the type, with the value 1, network.
    items[1].pControl = "-1.1";
    TextMenu menu{"", 9, nullptr, nullptr, nullptr, nullptr, items, TMF_EMPTY_SELECTS};
    // The type is local, so the submenu is left out, but it keeps its number 2 and Next stays 3.
    // Numbers do not shift when a submenu comes and goes.
    EXPECT_EQ(Show(menu, 0), " 1) Type  [1. local]\n\n 3) Next \n\nEnter a selection: ");
    items[0].defValue.i = 1;
    EXPECT_EQ(Show(menu, 0),
              " 1) Type  [2. network]\n\n 2) Network settings \n\n 3) Next \n\nEnter a selection: ");
}

}  // namespace
