// Entry validation: the pattern language's items, alternatives and
// conjunctions with their result codes and messages, and the small checks.
#include <string>

#include "menus_testing.h"

namespace {

using menutest::MenuTest;

// One row for ValidateEntry. By the rows below, 0 accepts the entry, 1 is a number out of range or
// with a second '.', 2 a wrong length, 3 a character that does not fit, and 4 an excluded word.
struct EntryCase {
    const char* pattern;
    const char* entry;
    int code;
    // Holds the message without the closing prompt, which the loop appends. A refusal may be
    // silent: "xk" against "ok" gives 3 and prints nothing.
    const char* shown;  // what the user is told ("" for nothing)
};

// Must stay equal to text 25_1001 of the test catalogue, leading newline and trailing space
// included, since whole outputs are compared.
const std::string kReturn = "\nPress <Return> to continue ";

class ValidateTest : public MenuTest {
  protected:
    // Each case's code, and what the user is shown followed by the wait for
    // <Return> (nothing at all for a case that shows nothing).
    template <size_t N>
    void ExpectShown(const EntryCase (&cases)[N]) {
        for (const EntryCase& c : cases) {
            Input("\n");
            int code = -1;
            std::string out = Output([&] { code = ValidateEntry(c.entry, c.pattern); });
            std::string expected = *c.shown ? c.shown + kReturn : "";
            const char* pattern = c.pattern ? c.pattern : "none";
            EXPECT_EQ(code, c.code) << pattern << " / [" << c.entry << "]";
            EXPECT_EQ(out, expected) << pattern << " / [" << c.entry << "]";
            ExpectQuiet(c);
        }
    }

    // The quiet check of the same case gives the same code and the text
    // ValidateEntry shows, and neither prints nor reads a line.
    void ExpectQuiet(const EntryCase& c) {
        Input("untouched\n");
        int code = -1;
        char message[TEXTMENU_ENTRY_MSG_SIZE];
        std::string out = Output([&] {
            code = ValidateEntryQuiet(c.entry, c.pattern, message, sizeof message);
        });
        const char* pattern = c.pattern ? c.pattern : "none";
        EXPECT_EQ(code, c.code) << "quiet: " << pattern << " / [" << c.entry << "]";
        EXPECT_STREQ(message, c.shown) << "quiet: " << pattern << " / [" << c.entry << "]";
        EXPECT_EQ(out, "") << "quiet: " << pattern;
        char line[32] = "";
        EXPECT_STREQ(std::fgets(line, sizeof line, stdin), "untouched\n") << "quiet: " << pattern;
    }
};

TEST_F(ValidateTest, PatternsGiveTheirCodesAndMessages) {
    const EntryCase cases[] = {
        {nullptr, "", 0, ""},
        {nullptr, "anything at all", 0, ""},
        // The settings-file pattern.
        {"/A(1,255)+-+_+/", "/tmp/my_settings", 0, ""},
        {"/A(1,255)+-+_+/", "settings", 3, ""},
        {"/A(1,255)+-+_+/", "/tmp/a.b", 3,
         "Invalid character '.'\nThis text may contain \"abc..zABC..Z012..9-_/\""},
        // Integers.
        {"d(1,12)", "7", 0, ""},
        {"d(1,12)", "12", 0, ""},
        {"d(1,12)", "13", 1, "This number must be between 1 to 12."},
        {"d(1,12)", "1a", 3, "Invalid digit:  a\n"},
        {"d(0,0)", "123456789012345678901234567890", 0, ""},
        {"d(1,99)-7", "17", 3, "Invalid digit:  7\n"},
        // Hexadecimal, decimals and long doubles.
        {"x(0,255)", "ff", 0, ""},
        {"x(0,255)", "100", 1, "This number must be between 0 to ff."},
        {"f(0,10)", "9.5", 0, ""},
        {"f(0,10)", "1.2.3", 1, "Only one '.' may be entered."},
        {"f(0,10)", "10.5", 1, "This number must be between 0.000000 to 10.000000."},
        {"f(0,10)", "1,5", 3, "Invalid character ','\nThis text may contain \"0123456789.\""},
        {"D(1,100)", "50", 0, ""},
        {"D(1,100)", "500", 1, "This number must be between 1 to 100."},
        {"D(1,100)", "5x", 3, "Invalid character 'x'\nThis text may contain \"0123456789.\""},
        // Alternatives: the second one holds, or both fail and the last
        // failure (a numeric one) is told.
        {"a(1,8)|d(1,99)", "abc", 0, ""},
        {"a(1,8)|d(1,99)", "42", 0, ""},
        {"a(1,8)|d(1,99)", "x1", 3, "Invalid digit:  x\n"},
        // Lengths.
        {"A(3,3)", "ab", 2, "This text must be 3 characters long."},
        {"A(1,4)", "abcde", 2, "This text length must be from 1 to 4 characters long."},
        {"L(2,3)", "a", 2, "This text length must be from 2 to 3 characters long."},
        {"t(2,3)", "abc", 0, ""},
        {"a(1,8)", "a b", 3, "Invalid character ' '\nThis text may contain \"abc..zABC..Z\""},
        {"p(1,8)", "a b", 0, ""},
        {"p(1,20)", "caf\xc3\xa9", 3,
         "Invalid character '\xc3'\nThis text may contain \"abc..zABC..Z012..9\""},
        // The excluded word and conjunctions.
        {"p(1,20)&!(root)", "root", 4, "Invalid entry \"root\""},
        {"p(1,20)&!(root)", "roots", 0, ""},
        {"p(1,20)&!(root)", "", 2, "This text length must be from 1 to 20 characters long."},
        {"!(x)d(1,2)", "9", 0, ""},
        {"A(1,14)+-+_&!(all)&!(none)", "none", 0, ""},
        {"A(1,14)+-+_&!(all)", "all", 4, "Invalid entry \"all\""},
        // Literals: told only after something matched.
        {"ok", "ok", 0, ""},
        {"ok", "ox", 3, "Invalid character x\nk was expected after \"o\""},
        {"ok", "xk", 3, ""},
        {"ok|A(1,5)", "xk", 0, ""},
        // An item letter always starts an item: "x" here is a hexadecimal
        // item, which the class item before it leaves at the entry's end.
        {"A(1,5)x", "abc", 0, ""},
        {" d(1,5) ", "3", 0, ""},
    };
    ExpectShown(cases);
}

// The x item reads its number as "%x" does: white space, a sign and a 0x
// or 0X prefix before the digits; a long run of digits stays out of range
// rather than overflowing. Its entry cursor still moves over the
// hexadecimal digits at the cursor only, which is what its neighbours in a
// compound pattern see.
TEST_F(ValidateTest, HexItemReadsNumbersAsScanfDoes) {
    const std::string range = "This number must be between 1 to 100.";
    const EntryCase cases[] = {
        {"x(0,255)", "0x100", 1, "This number must be between 0 to ff."},
        {"x(0,255)", "0xff", 0, ""},
        {"x(1,256)", " 8", 0, ""},
        {"x(1,256)", "\t8", 0, ""},
        {"x(1,256)", "\n\v\f\r8", 0, ""},
        {"x(1,256)", "+8", 0, ""},
        {"x(1,256)", "0x8", 0, ""},
        {"x(1,256)", "0X1f", 0, ""},
        {"x(1,256)", " +0x10", 0, ""},
        {"x(1,256)", "-8", 1, range.c_str()},
        {"x(1,256)", "0x", 1, range.c_str()},      // the 0 alone, as "%x" reads it
        {"x(1,256)", "0xg", 1, range.c_str()},
        {"x(1,256)", "x8", 1, range.c_str()},      // no number at all
        {"x(1,256)", "+ 8", 1, range.c_str()},     // no blank after the sign
        {"x(1,256)", "ffffffffffffffffffff", 1, range.c_str()},
        {"x(1,256)", "-ffffffffffffffffffff", 1, range.c_str()},
        {"x(0,0)", "-ffffffffffffffffffff", 0, ""},
        // Neighbours: the cursor moves over the hexadecimal digits at it
        // and one more character, so a leading blank is left for the next
        // part, and a 0x prefix leaves the digits after the x.
        {"x(1,256)p(3,3)A(0,12)+/+_&d(1,1)&", " 8 ~885__", 3, "Invalid digit:   \n"},
        {"x(1,256)&d(1,300)", "+8", 3, "Invalid digit:  +\n"},
        {"x(1,256)&A(1,9)", "0x8", 0, ""},
        {"x(0,0)A(1,9)", "0x8", 0, ""},
        {"x(0,0)d(1,9)", "0x8", 3, "Invalid digit:  x\n"},
        {"x(0,0)p(1,9)", " 8", 0, ""},
        {"x(0,0)a(1,9)", "0x8z", 3, "Invalid character '8'\nThis text may contain \"abc..zABC..Z\""},
        {"x(1,256)|a(1,9)", "-8", 1, range.c_str()},  // numeric failures take no alternative
        {"a(1,9)|x(1,256)", " 8", 0, ""},
    };
    ExpectShown(cases);
}

// A small buffer gets the message cut; no buffer gets just the code. Without
// a catalogue the quiet check gives "Error" as the message, as ValidateEntry
// shows it (followed by the "Press <Return>" message, "Error" too).
TEST_F(ValidateTest, QuietCheckBuffersAndMissingCatalogue) {
    char small[12];
    EXPECT_EQ(ValidateEntryQuiet("13", "d(1,12)", small, sizeof small), 1);
    EXPECT_STREQ(small, "This number");
    EXPECT_EQ(ValidateEntryQuiet("13", "d(1,12)", nullptr, 0), 1);
    EXPECT_EQ(ValidateEntryQuiet("7", "d(1,12)", small, 0), 0);
    EXPECT_EQ(ValidateEntryQuiet("7", nullptr, small, sizeof small), 0);
    EXPECT_STREQ(small, "");

    DbTHandle* catalogue = pDrvCoreDB;
    pDrvCoreDB = nullptr;
    char message[TEXTMENU_ENTRY_MSG_SIZE];
    EXPECT_EQ(ValidateEntryQuiet("13", "d(1,12)", message, sizeof message), 1);
    EXPECT_STREQ(message, "Error");
    EXPECT_EQ(ValidateEntryQuiet("1a", "d(1,12)", message, sizeof message), 3);
    EXPECT_STREQ(message, "Invalid digit:  a\n");  // a fixed text, not from the catalogue
    Input("\n");
    EXPECT_EQ(Output([] { EXPECT_EQ(ValidateEntry("13", "d(1,12)"), 1); }), "ErrorError");
    pDrvCoreDB = catalogue;
}

// Pairs each pattern with each entry, 17 x 5 = 85 calls, and asks only that the call returns a
// code in the known range, not which one.
TEST_F(ValidateTest, HostilePatternsAndEntriesEndCleanly) {
    // Bounds cut off, pairs without their character, huge numbers.
    const char* patterns[] = {"A", "A(", "A(1", "d(1,", "f(", "D(", "x(0,", "!(", "!", "t",
                              "A(1,2)+", "d(-5,-1)", "d(0,99999999999999999999)", "f(1e999,1e999)",
                              "&&&|||", "(", ")"};
    // The last entry has bytes above 127, which are negative where char is signed.
    const char* entries[] = {"", "1", "99999999999999999999999", "abc", "\xff\xfe"};
    for (const char* p : patterns)
        for (const char* e : entries) {
            Input("\n\n\n");
            // The captured text is dropped; capturing only keeps the messages out of the test's
            // own output.
            Output([&] {
                int code = ValidateEntry(e, p);
                EXPECT_GE(code, 0);
                EXPECT_LE(code, 4);
            });
        }
}

TEST_F(ValidateTest, KeptRangeMessagesAreFetchedOnce) {
    Input("");
    // The entry is in range, so no message is due, yet all three range texts must be present
    // afterwards.
    Output([] { ValidateEntry("1", "d(1,2)"); });
    ASSERT_NE(pErrIntRange, nullptr);
    // The text is kept as a template, with its %i still unfilled.
    EXPECT_STREQ(pErrIntRange, "This number must be between %i to %i.");
    EXPECT_STREQ(pErrFloatRange, "This number must be between %x to %x.");
    EXPECT_STREQ(pErrLongRange, "This number must be between %Lg to %Lg.");
}

TEST_F(ValidateTest, SmallChecks) {
    int min = -1;
    // The upper bound is returned and the lower one stored through the pointer. Parentheses are
    // optional, and ',' or '-' may separate the two.
    EXPECT_EQ(getMinMax("(3,10)", &min), 10);
    EXPECT_EQ(min, 3);
    EXPECT_EQ(getMinMax("5-7", &min), 7);
    EXPECT_EQ(min, 5);

    // Null means the length fits. Without bounds exactly 4 characters are required.
    EXPECT_EQ(ValidateEntryLen("abcd", nullptr), nullptr);
    EXPECT_STREQ(ValidateEntryLen("abc", nullptr), "This text must be 4 characters long.");
    // A null entry is refused as too short.
    EXPECT_STREQ(ValidateEntryLen(nullptr, "(1,3)"),
                 "This text length must be from 1 to 3 characters long.");
    // Returns the first character that is not a digit, or 0 when there is none.
    EXPECT_EQ(ValidateEntryDigit("123"), 0);
    EXPECT_EQ(ValidateEntryDigit("12x3"), 'x');

    Input("\n\n\n");
    // The bounds count characters, not the value: "12" passes (1,3) because it has two.
    EXPECT_EQ(Output([] { EXPECT_EQ(ValidateEntryTty("12", "(1,3)"), 0); }), "");
    EXPECT_EQ(Output([] { EXPECT_EQ(ValidateEntryTty("1234", "(1,3)"), 2); }),
              "This text length must be from 1 to 3 characters long." + kReturn);
    // Two characters satisfy the length, so the digit check decides and gives 3.
    EXPECT_EQ(Output([] { EXPECT_EQ(ValidateEntryTty("1y", "(1,3)"), 3); }),
              "Invalid digit:  y\n" + kReturn);
}

TEST_F(ValidateTest, TestNameStopsAtTheFirstBadCharacter) {
    Input("\n");
    EXPECT_EQ(Output([] { EXPECT_TRUE(TestName("good_name-2")); }), "");
    // Only characters are judged, so an empty name passes.
    EXPECT_EQ(Output([] { EXPECT_TRUE(TestName("")); }), "");
    // This prompt is text 25_1000, without the newline and space of kReturn. The space is reported
    // and "name" is not examined further.
    EXPECT_EQ(Output([] { EXPECT_FALSE(TestName("bad name")); }),
              "\n' ' is not a valid name character. \nOnly alphanumeric character, '-', and '_' "
              "are valid: \nPress <Return> to continue");
}

}  // namespace
