// The menu and item model: preparation, keys, state lists, conditions and
// effects.
#include <string>

#include "menus_testing.h"

namespace {

using menutest::Item;
using menutest::MenuTest;

class ModelTest : public MenuTest {};

TEST_F(ModelTest, InitMenuSetsKeysLengthsAndDefaults) {
    char states[] = "_none,    ,_TTY";
    char multi[] = "_a,_b,_c";
    TextMenuItem items[] = {
        Item("A label", TMK_LABEL),           // 0
        Item("~e Exit Help", TMK_LEAVE_ALT),  // 1
        Item("First", TMK_ACTION),            // 2
        Item("Choice", TMK_CHOICE),           // 3
        Item("Many", TMK_MULTI),              // 4
        Item("Name", TMK_NAME),               // 5
        Item("Count", TMK_INTEGER),           // 6
        Item("~x", TMK_ACTION),               // 7: "~" alone makes a letter item
        Item("A longer item text", TMK_DECIMAL),  // 8
        Item(nullptr, 0),
    };
    items[3].pStateList = states;
    items[3].defValue.i = 1;  // unavailable: starts on the next available state
    items[4].pStateList = multi;
    char lp0[] = "lp0";
    items[5].defValue.text = lp0;
    items[6].defValue.i = 3;
    items[6].value.i = 99;
    items[8].defValue.f = 1.5f;
    TextMenu menu{"Title", 1, nullptr, nullptr, nullptr, nullptr, items, 0};

    EXPECT_EQ(InitMenu(&menu), 18);
    EXPECT_EQ(items[0].key, 0);
    EXPECT_EQ(items[1].key, 'e');
    EXPECT_EQ(items[2].key, 1);
    EXPECT_EQ(items[3].key, 2);
    EXPECT_EQ(items[7].key, 'x');
    EXPECT_EQ(items[8].key, 6);
    EXPECT_EQ(items[1].textLen, 12);
    EXPECT_EQ(items[3].stateCount, 3);
    EXPECT_EQ(items[3].value.i, 2);
    // The current state text lives in the token buffer: the last lookup.
    EXPECT_STREQ(items[4].pCurState, "_b");
    EXPECT_EQ(items[4].value.i, 1);
    EXPECT_EQ(items[4].defValue.i, 1);
    ASSERT_NE(items[5].value.text, nullptr);
    EXPECT_STREQ(items[5].value.text, "lp0");
    EXPECT_EQ(items[6].value.i, 3);
    EXPECT_FLOAT_EQ(items[8].value.f, 1.5f);

    // A second InitMenu resets the values; FreeMenu gives the texts back.
    items[6].value.i = 42;
    std::strcpy(items[5].value.text, "changed");
    InitMenu(&menu);
    EXPECT_EQ(items[6].value.i, 3);
    EXPECT_STREQ(items[5].value.text, "lp0");
    FreeMenu(&menu);
    EXPECT_EQ(items[5].value.text, nullptr);
}

TEST_F(ModelTest, StateListsMoveOffUnavailableStates) {
    char all_off[] = " a, b, c";
    char states[] = "_a,_b,_c";
    TextMenuItem items[] = {Item("One", TMK_CHOICE), Item("Two", TMK_CHOICE), Item(nullptr, 0)};
    items[0].pStateList = all_off;
    items[0].defValue.i = 1;
    items[1].pStateList = states;
    items[1].defValue.i = 1;
    TextMenu menu{"T", 9, nullptr, nullptr, nullptr, nullptr, items, 0};
    InitMenu(&menu);
    EXPECT_EQ(items[0].value.i, 1);  // none available: back on the default

    HideStateSelection(&items[1], 1);  // the current state: moves on
    EXPECT_STREQ(states, "_a, b,_c");
    EXPECT_EQ(items[1].value.i, 2);
    HideStateSelection(&items[1], 2);  // wraps to state 0
    EXPECT_EQ(items[1].value.i, 0);
    HideStateSelection(&items[1], 7);  // past the end: nothing
    HideStateSelection(&items[1], -1);
    EXPECT_STREQ(states, "_a, b, c");
    ShowStateSelection(&items[1], 2);
    EXPECT_STREQ(states, "_a, b,_c");
    EXPECT_EQ(items[1].value.i, 0);
}

TEST_F(ModelTest, TestNamesLooksUpToTheFirstHiddenItem) {
    TextMenuItem items[] = {Item("Set", TMK_NAME), Item("Hidden", TMK_LABEL), Item("Empty", TMK_NAME),
                            Item(nullptr, 0)};
    char x[] = "x";
    items[0].defValue.text = x;
    items[1].state = TMS_HIDDEN;
    TextMenu menu{"T", 9, nullptr, nullptr, nullptr, nullptr, items, 0};
    InitMenu(&menu);
    EXPECT_TRUE(TestNames(&menu));
    items[1].state = TMS_NORMAL;
    Input("\n");
    EXPECT_EQ(Output([&] { EXPECT_FALSE(TestNames(&menu)); }),
              "\nAll names must be set before applying setup.\nPress <Return> to continue");
    FreeMenu(&menu);
}

TEST_F(ModelTest, ConditionsChooseSubmenus) {
    TextMenuItem items[] = {Item("Type", TMK_CHOICE), Item("Mode", TMK_INTEGER),
                            Item("Sub", TMK_SUBMENU), Item(nullptr, 0)};
    char states[] = "_a,_b,_c";
    items[0].pStateList = states;
    items[0].defValue.i = 1;
    items[1].defValue.i = 5;
    TextMenu menu{"T", 9, nullptr, nullptr, nullptr, nullptr, items, 0};
    InitMenu(&menu);

    struct {
        const char* condition;
        bool value;
    } cases[] = {
        {"0.1", true},      {"0.2", false},      {"-2.1", true},      {"+-1.1", false},
        {"-1.5", true},     {"0.1A", false},     {"1.5&0.1", true},   {"1.5&0.2", false},
        {"0.2|1.5", true},  {"!0.2", true},      {"!(0.1&1.5)", false}, {"0.2|0.1&1.4", false},
        {"(0.2|0.1)&1.5", true}, {"", false},    {"A", false},        {"9.1", false},
        {"x.1", false},     {"((((0.1))))", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestStateCondition(&menu, c.condition, 2), c.value) << c.condition;

    // 'A' needs a state other than 0.
    items[1].state = TMS_DIMMED;
    EXPECT_TRUE(TestStateCondition(&menu, "1.5A", 2));
    EXPECT_EQ(TestState(&menu, "1.5", 2), 2);
    items[1].state = TMS_NORMAL;
    EXPECT_EQ(TestState(&menu, "1.5", 2), 1);
    EXPECT_EQ(TestState(&menu, "1.4", 2), 0);

    TextMenu a{"A", 9, nullptr, nullptr, nullptr, nullptr, items + 3, 0};
    TextMenu b{"B", 9, nullptr, nullptr, nullptr, nullptr, items + 3, 0};
    TextMenu* subs[] = {&a, &b};
    items[2].value.menus = subs;
    items[2].pControl = "-2.0 -2.1";
    EXPECT_EQ(ValidateMenu(&menu, 2), &b);
    items[0].value.i = 0;
    EXPECT_EQ(ValidateMenu(&menu, 2), &a);
    items[0].value.i = 2;
    EXPECT_EQ(ValidateMenu(&menu, 2), nullptr);
    items[2].state = TMS_DIMMED;
    items[0].value.i = 0;
    EXPECT_EQ(ValidateMenu(&menu, 2), nullptr);
    items[2].state = TMS_NORMAL;
    items[2].pControl = nullptr;
    items[2].value.menu = &a;
    EXPECT_EQ(ValidateMenu(&menu, 2), &a);
    EXPECT_EQ(ValidateMenu(&menu, 1), nullptr);  // not a submenu item
    EXPECT_EQ(ValidateMenu(&menu, 7), nullptr);
}

TEST_F(ModelTest, ValueListsOfEffects) {
    struct {
        const char* list;
        int value;
        bool match;
    } cases[] = {
        {"*", 5, true}, {"1", 1, true}, {"1", 2, false}, {"1;3;12", 12, true},
        {"1;3;12", 2, false}, {"0/2", 0, true}, {"", 0, false}, {"10", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TestFormatState(c.list, c.value), c.match) << c.list << " " << c.value;
}

int calls = 0;
int CountCall(TextMenu*, TextMenuItem*) {
    ++calls;
    return 0;
}

TEST_F(ModelTest, EffectsDimHideChainAndSet) {
    char states[] = "_local,_network";
    TextMenuItem items[] = {
        Item("Type", TMK_CHOICE),   // 0
        Item("Host", TMK_TEXT),     // 1
        Item("Port", TMK_INTEGER),  // 2
        Item("Device", TMK_TEXT),   // 3
        Item("Chained", TMK_CHOICE),  // 4
        Item("Extra", TMK_LABEL),     // 5
        Item(nullptr, 0),
    };
    char chained[] = "_x,_y";
    items[0].pStateList = states;
    items[0].pControl = "H0{1,2} H1{3} P1{4} S1{2.631}";
    items[2].defValue.i = 9100;
    items[4].pStateList = chained;
    items[4].pControl = "N1{5}";
    items[4].callback = CountCall;
    TextMenu menu{"T", 9, nullptr, nullptr, nullptr, nullptr, items, 0};
    calls = 0;
    InitMenu(&menu);  // local: host and port hidden, the device shown
    EXPECT_EQ(items[1].state, TMS_HIDDEN);
    EXPECT_EQ(items[2].state, TMS_HIDDEN);
    EXPECT_EQ(items[3].state, TMS_NORMAL);
    EXPECT_EQ(items[2].value.i, 9100);

    EXPECT_EQ(items[5].state, TMS_NORMAL);
    EXPECT_EQ(calls, 0);

    items[0].value.i = 1;  // network
    items[4].value.i = 1;
    ProcessStateFormat(&menu, 0);
    EXPECT_EQ(items[1].state, TMS_NORMAL);
    EXPECT_EQ(items[3].state, TMS_HIDDEN);
    EXPECT_EQ(items[5].state, TMS_DIMMED);  // P1 applied the chained item's N1
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(items[2].value.i, 631);
    EXPECT_EQ(items[2].savedValue, 9100);
    ProcessStateFormat(&menu, 0);  // matched twice: the set value is saved
    EXPECT_EQ(items[2].savedValue, 631);

    items[0].value.i = 0;
    ProcessStateFormat(&menu, 0);  // no longer matched: the saved value returns
    EXPECT_EQ(items[2].value.i, 631);
    EXPECT_EQ(items[2].savedValue, -1);
    items[2].value.i = 7;
    ProcessStateFormat(&menu, 0);  // still not matched: nothing changes
    EXPECT_EQ(items[2].value.i, 7);

    // An item in state 1 or 2 has no effects; targets outside the menu are
    // skipped; P effects that name each other end.
    items[0].state = TMS_DIMMED;
    items[0].value.i = 1;
    ProcessStateFormat(&menu, 0);
    EXPECT_EQ(items[2].value.i, 7);
    items[0].state = TMS_NORMAL;
    items[0].pControl = "H*{99,-3} P*{4}";
    items[4].pControl = "P*{0}";
    calls = 0;
    ProcessStateFormat(&menu, 0);
    EXPECT_EQ(calls, 1);
    // Many targets that lead back: their effects are left out, not applied
    // again and again (8 to the power of the nesting), while each target's
    // callback still runs: 8 times (item 4 through item 0) x (its two P
    // targets back to itself + its own callback).
    items[0].pControl = "P*{0,0,0,0,0,0,0,0} P*{4,4,4,4,4,4,4,4}";
    items[4].pControl = "P*{0,0,0,0,0,0,0,0,4,4}";
    calls = 0;
    ProcessStateFormat(&menu, 0);
    EXPECT_EQ(calls, 24);
    FreeMenu(&menu);
}

TEST_F(ModelTest, FindTextMenuItem) {
    TextMenuItem items[] = {Item("a", TMK_LABEL), Item("b", TMK_APPLY), Item("c", TMK_APPLY),
                            Item(nullptr, 0)};
    TextMenu menu{"T", 9, nullptr, nullptr, nullptr, nullptr, items, 0};
    EXPECT_EQ(FindTextMenuItem(&menu, TMK_APPLY), &items[1]);
    EXPECT_EQ(FindTextMenuItem(&menu, TMK_LEAVE), nullptr);
}

}  // namespace
