// validate.cpp - the entry validation language and the small checks built
// around it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "menus/menuinternal.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/tokens.h"

// Only pErrIntRange is tested before the fetch, so it stands for all three: ValidateEntry fills
// them together, and setting this one alone would leave the others null. pErrFloatRange gets the
// message number that "x" items use.
char* pErrIntRange = nullptr;
char* pErrFloatRange = nullptr;
char* pErrLongRange = nullptr;

namespace {

// Longest matched text kept for message 25/1010, and plus and minus lists.
constexpr size_t kMatchedMax = 511;
constexpr size_t kListMax = 79;

using velko::IsAsciiAlpha;
using velko::IsAsciiDigit;
using velko::IsAsciiPrint;

bool IsHexDigit(unsigned char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
    return IsAsciiDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
bool IsDigitChar(char c) { return IsAsciiDigit(c); }
bool IsHexChar(char c) { return IsHexDigit(static_cast<unsigned char>(c)); }
bool IsDecimalChar(char c) { return IsAsciiDigit(c) || c == '.'; }
// White space as the "%x" conversion skips it (the C locale's isspace).
bool IsScanSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number the "%x" conversion reads at text: white space, a sign, a
// "0x" or "0X" before a hexadecimal digit, then the digits. The value stops
// growing past the int range, so a long run of digits is out of every
// range instead of overflowing.
long long ReadHexNumber(const char* text) {
    const char* s = text;
    while (IsScanSpace(*s)) ++s;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && IsHexChar(s[2])) s += 2;
    long long number = 0;
    for (; IsHexChar(*s); ++s)
        if (number <= 0x7fffffffLL) number = number * 16 + HexValue(*s);
    return negative ? -number : number;
}

// A short list of characters (plus or minus list of one item).
struct CharList {
    char text[kListMax + 1] = "";
    size_t len = 0;
    void Add(char c) {
        // Characters past kListMax are dropped without notice. The text stays terminated after
        // each addition because the plus list is also printed as a string in the character
        // messages.
        if (len < kListMax) {
            text[len++] = c;
            text[len] = '\0';
        }
    }
    bool Has(char c) const { return c && std::memchr(text, c, len); }
};

// One run of a pattern against an entry, and the message of its last
// failure (the caller's buffer).
struct Check {
    const char* entry;
    size_t entryLen;
    const char* p;   // pattern cursor
    const char* ec;  // entry cursor
    char matched[kMatchedMax + 1];
    size_t matchedLen;
    char* message;   // the text the user would be told, "" for nothing
    size_t messageSize;

    void StartPart() {
        ec = entry;
        matched[0] = '\0';
        matchedLen = 0;
    }
    void Match(char c) {
        if (matchedLen < kMatchedMax) {
            matched[matchedLen++] = c;
            matched[matchedLen] = '\0';
        }
    }
    // Adds the characters at the entry cursor that belong to a number to
    // the matched text, then moves past one more character when not at the
    // end.
    void MatchNumber(bool (*belongs)(char)) {
        while (belongs(*ec)) Match(*ec++);
        if (*ec) ++ec;
    }
    // Moves the pattern cursor to the next '|' or '&' or the end.
    void SkipToOperator() {
        while (*p && *p != '|' && *p != '&') ++p;
    }
    // Sets the message from a fixed format.
    void Say(const char* format, ...) VELKO_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, messageSize, format, args);
        va_end(args);
    }
    bool LengthOutside(int min, int max) const {
        return max != 0 && (entryLen < static_cast<size_t>(min < 0 ? 0 : min) ||
                            entryLen > static_cast<size_t>(max < 0 ? 0 : max));
    }
};

// What an item gives: go on with the next item, the alternative holds
// (code 0), a failure that may still find an alternative, or a failure that
// is told at once.
enum class Next { kGoOn, kHolds, kTryNext, kFinal };
struct Verdict {
    Next next;
    int code;
};
constexpr Verdict kGoOn{Next::kGoOn, TME_VALID};

// The bounds "(min,max)" after an item letter: the letter and "(", a number,
// its digits and one character, a second number, its digits and one more.
void ReadBounds(const char*& p, int& min, int& max) {
    // The cursor must be on the item letter. The bracket and the separators are stepped over
    // without looking at what they are, and each of those steps first tests for the end, so a
    // cut-off pattern leaves p on its terminator. For "A(1,255)+-" this gives 1 and 255 and leaves
    // p on the '+'.
    ++p;
    if (*p) ++p;
    const char* end = nullptr;
    min = LeadingInt(p, &end);
    for (p = end; IsAsciiDigit(*p);) ++p;
    if (*p) ++p;
    max = LeadingInt(p, &end);
    for (p = end; IsAsciiDigit(*p);) ++p;
    if (*p) ++p;
}

// The bounds of a decimal item, read as numbers of type T after the "("
// ("min,max"); the pattern cursor ends past the ")".
template <typename T, T (*Parse)(const char*, char**)>
void ReadRealBounds(const char*& p, T& min, T& max) {
    const char* b = p[1] ? p + 2 : p + 1;
    char* end = nullptr;
    min = Parse(b, &end);
    max = 0;
    if (end != b && *end == ',') max = Parse(end + 1, nullptr);
    const char* close = std::strchr(p, ')');
    p = close ? close + 1 : p + std::strlen(p);
}

// "+c" and "-c" pairs after an item; -c goes to the minus list when given.
void ReadPairs(const char*& p, CharList& plus, CharList* minus) {
    // The character after the sign is taken as it is, so "+-+_+/" adds '-', '_' and '/'. A lone
    // sign at the end of the pattern is not a pair and is left to be read as a literal.
    while ((*p == '+' || *p == '-') && p[1]) {
        if (*p == '+')
            plus.Add(p[1]);
        else if (minus)
            minus->Add(p[1]);
        p += 2;
    }
}

// The length message for a range, formatted into out.
void LengthMessage(char* out, size_t size, int min, int max) {
    if (min == max)
        Nlssnprintf(out, size, pDrvCoreDB, MSG_SET_ARGS, MSG_LENGTH_EXACT, min);
    else
        Nlssnprintf(out, size, pDrvCoreDB, MSG_SET_ARGS, MSG_LENGTH_RANGE, min, max);
}

// The first character of text that is not a digit or is in the minus list.
char BadDigit(const char* text, const CharList& minus) {
    // A minus list can forbid digits too: with "-0", the entry "10" fails on its '0'.
    for (const char* c = text; *c; ++c)
        if (!IsAsciiDigit(*c) || minus.Has(*c)) return *c;
    return 0;
}

// The fetch buffer ends with this call, so the text goes through SaveStr_ to outlive it.
char* KeepMessage(int number) {
    char text[MENU_MSG_SIZE];
    return SaveStr_(FetchMenuMsg(MSG_SET_MENU, number, text));
}

// A number within a range makes the alternative hold as far as the pattern
// goes to its next '|' or '&'; without a range the next item follows.
Verdict NumberInRange(Check& c, bool ranged) {
    if (ranged) c.SkipToOperator();
    return kGoOn;
}

// !(word), and a 't' without "(": the whole entry must not be the word;
// the items after it are never reached.
Verdict ExcludedItem(Check& c) {
    char word[TOKEN_BUF_SIZE];
    char* pos = nullptr;
    const char* start = c.p[1] ? c.p + 2 : c.p + 1;
    if (!GetTokenDSized(start, ")", &pos, word, sizeof word)) return {Next::kHolds, TME_VALID};
    if (std::strcmp(c.entry, word) != 0) return {Next::kHolds, TME_VALID};
    Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_EXCLUDED, c.entry);
    return {Next::kFinal, TME_EXCLUDED};
}

// A(..), a(..), p(..): the rest of the entry is of the class or in the
// plus list, and the whole entry is of the length.
Verdict ClassItem(Check& c, char item) {
    int min = 0, max = 0;
    CharList plus;
    ReadBounds(c.p, min, max);
    ReadPairs(c.p, plus, nullptr);
    for (; *c.ec; ++c.ec) {
        unsigned char ch = static_cast<unsigned char>(*c.ec);
        bool in = item == 'A'   ? IsAsciiAlpha(ch) || IsAsciiDigit(ch)
                  : item == 'a' ? IsAsciiAlpha(ch)
                                : IsAsciiPrint(ch);
        if (!in && !plus.Has(*c.ec)) break;
        c.Match(*c.ec);
    }
    if (*c.ec) {
        Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU,
                    item == 'a' ? MSG_ALPHA_CHAR : MSG_ALNUM_CHAR, *c.ec, plus.text);
        return {Next::kTryNext, TME_CHARACTER};
    }
    if (c.LengthOutside(min, max)) {
        LengthMessage(c.message, c.messageSize, min, max);
        return {Next::kTryNext, TME_LENGTH};
    }
    return kGoOn;
}

// L(..), t(..): the whole entry is of the length; the cursor stays.
Verdict LengthItem(Check& c) {
    int min = 0, max = 0;
    ReadBounds(c.p, min, max);
    if (!c.LengthOutside(min, max)) return kGoOn;
    LengthMessage(c.message, c.messageSize, min, max);
    return {Next::kTryNext, TME_LENGTH};
}

// d(..): a decimal integer; every character of the entry a digit and not
// in the minus list.
Verdict DecimalItem(Check& c) {
    int number = LeadingInt(c.ec);
    c.MatchNumber(IsDigitChar);
    int min = 0, max = 0;
    CharList plus, minus;
    ReadBounds(c.p, min, max);
    ReadPairs(c.p, plus, &minus);
    if (char bad = BadDigit(c.entry, minus)) {
        c.Say("Invalid digit:  %c\n", bad);
        return {Next::kFinal, TME_CHARACTER};
    }
    if (max != 0 && (number < min || number > max)) {
        Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_INT_RANGE, min, max);
        return {Next::kFinal, TME_RANGE};
    }
    return NumberInRange(c, max != 0);
}

// x(..): a hexadecimal integer as "%x" reads it, decimal bounds, no
// character check.
Verdict HexItem(Check& c) {
    long long number = ReadHexNumber(c.ec);
    c.MatchNumber(IsHexChar);
    int min = 0, max = 0;
    ReadBounds(c.p, min, max);
    if (max != 0 && (number < min || number > max)) {
        Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_HEX_RANGE, min, max);
        return {Next::kFinal, TME_RANGE};
    }
    return NumberInRange(c, max != 0);
}

// f(..): digits and at most one point from the cursor on, float bounds.
Verdict FloatItem(Check& c) {
    int points = 0;
    for (const char* q = c.ec; *q; ++q) {
        if (*q == '.') {
            ++points;
        } else if (!IsAsciiDigit(*q)) {
            Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_DECIMAL_CHAR, *q);
            return {Next::kFinal, TME_CHARACTER};
        }
    }
    if (points > 1) {
        Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_ONE_POINT);
        return {Next::kFinal, TME_RANGE};
    }
    float number = std::strtof(c.ec, nullptr);
    c.MatchNumber(IsDecimalChar);
    float min = 0, max = 0;
    ReadRealBounds<float, std::strtof>(c.p, min, max);
    if (max != 0 && (number < min || number > max)) {
        c.Say("This number must be between %f to %f.", static_cast<double>(min),
              static_cast<double>(max));
        return {Next::kFinal, TME_RANGE};
    }
    return NumberInRange(c, max != 0);
}

// D(..): a long double; every character of the entry a digit and not in
// the minus list.
Verdict LongItem(Check& c) {
    long double number = std::strtold(c.ec, nullptr);
    c.MatchNumber(IsDigitChar);
    long double min = 0, max = 0;
    ReadRealBounds<long double, std::strtold>(c.p, min, max);
    CharList plus, minus;
    ReadPairs(c.p, plus, &minus);
    if (char bad = BadDigit(c.entry, minus)) {
        c.Say("Invalid character '%c'\nThis text may contain \"0123456789.\"", bad);
        return {Next::kFinal, TME_CHARACTER};
    }
    if (max != 0 && (number < min || number > max)) {
        Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_LONG_RANGE, min, max);
        return {Next::kFinal, TME_RANGE};
    }
    return NumberInRange(c, max != 0);
}

// Any other character: a literal at the entry cursor. A failure is told
// only when something had matched before.
Verdict LiteralItem(Check& c, char item) {
    if (item == *c.ec) {
        c.Match(item);
        ++c.ec;
        ++c.p;
        return kGoOn;
    }
    if (c.matchedLen > 0)
        Nlssnprintf(c.message, c.messageSize, pDrvCoreDB, MSG_SET_MENU, MSG_EXPECTED, *c.ec, item,
                    c.matched);
    ++c.p;
    return {Next::kTryNext, TME_CHARACTER};
}

Verdict CheckItem(Check& c, char item) {
    switch (item) {
        case '!':
            return ExcludedItem(c);
        case 'A':
        case 'a':
        case 'p':
            return ClassItem(c, item);
        case 't':
            return c.p[1] == '(' ? LengthItem(c) : ExcludedItem(c);
        case 'L':
            return LengthItem(c);
        case 'd':
            return DecimalItem(c);
        case 'x':
            return HexItem(c);
        case 'f':
            return FloatItem(c);
        case 'D':
            return LongItem(c);
        default:
            return LiteralItem(c, item);
    }
}

// Runs the pattern: the items of each alternative in turn. A failure that
// may look for an alternative moves on to the next '|', if there is one
// before the next '&'; the last failure's code is the result and its text
// stays in the message.
int RunPattern(Check& c) {
    for (;;) {
        c.message[0] = '\0';
        const char item = *c.p;
        if (item == '\0' || item == '|') return TME_VALID;
        if (item == ' ' || item == '\t' || item == '\n') {
            ++c.p;
            continue;
        }
        if (item == '&') {
            ++c.p;
            c.StartPart();
            continue;
        }
        const Verdict v = CheckItem(c, item);
        if (v.next == Next::kGoOn) continue;
        if (v.next == Next::kHolds) return TME_VALID;
        if (v.next == Next::kTryNext) {
            c.SkipToOperator();
            if (*c.p == '|') {
                ++c.p;
                c.StartPart();
                continue;
            }
        }
        return v.code;
    }
}

}  // namespace

int ValidateEntryQuiet(const char* entry, const char* pattern, char* message, size_t size) {
    char scratch[1];
    if (!message || size == 0) {
        message = scratch;
        size = sizeof scratch;
    }
    message[0] = '\0';
    if (!pattern) return TME_VALID;
    if (!pErrIntRange) {
        pErrIntRange = KeepMessage(MSG_INT_RANGE);
        pErrFloatRange = KeepMessage(MSG_HEX_RANGE);
        pErrLongRange = KeepMessage(MSG_LONG_RANGE);
    }
    if (!entry) entry = "";
    Check c;
    c.entry = entry;
    c.entryLen = std::strlen(entry);
    c.p = pattern;
    c.message = message;
    c.messageSize = size;
    c.StartPart();
    return RunPattern(c);
}

int ValidateEntry(const char* entry, const char* pattern) {
    char message[TEXTMENU_ENTRY_MSG_SIZE];
    int code = ValidateEntryQuiet(entry, pattern, message, sizeof message);
    if (code != TME_VALID && message[0]) PostMsg("%s", message);
    return code;
}

// Callers pass finished texts through "%s", since these can contain the user's entry and a '%' in
// it must not be read as a conversion.
void PostMsg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_RETURN_NL);
    // The prompt may still be buffered, so it is flushed before the program waits for input.
    std::fflush(stdout);
    WaitForReturn();
}

bool TestName(const char* text) {
    if (!text) return true;
    // Stops at the first character not allowed, so the user is told of one at a time.
    for (const char* c = text; *c; ++c) {
        unsigned char ch = static_cast<unsigned char>(*c);
        if (IsAsciiAlpha(ch) || IsAsciiDigit(ch) || ch == '_' || ch == '-') continue;
        Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_BAD_NAME_CHAR, *c);
        Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_RETURN);
        std::fflush(stdout);
        WaitForReturn();
        return false;
    }
    return true;
}

int getMinMax(const char* range, int* min) {
    int low = 0;
    int high = 0;
    if (range) {
        const char* p = range;
        // Makes the opening bracket optional: "(4,8)" and "4?8" both store 4 and return 8. Without
        // a range both bounds are 0.
        if (*p && !IsAsciiDigit(*p)) ++p;
        const char* end = nullptr;
        low = LeadingInt(p, &end);
        for (p = end; IsAsciiDigit(*p);) ++p;
        if (*p) ++p;
        high = LeadingInt(p);
    }
    if (min) *min = low;
    return high;
}

char* ValidateEntryLen(const char* entry, const char* range) {
    int min = 4;
    int max = 4;
    if (range) max = getMinMax(range, &min);
    long len = entry ? static_cast<long>(std::strlen(entry)) : 0;
    // Here a max of 0 is a real limit, unlike in ValidateEntry: the range "(0,0)" accepts only an
    // empty text. Signed lengths let a negative min compare correctly.
    if (len >= min && len <= max) return nullptr;
    LengthMessage(NlsBuf, NLS_BUF_SIZE, min, max);
    // The text lies in NlsBuf, so the caller must use it before that buffer is written again.
    return NlsBuf;
}

int ValidateEntryDigit(const char* entry) {
    if (!entry) return 0;
    // The cast keeps bytes above 127 from coming back as negative numbers.
    for (const char* c = entry; *c; ++c)
        if (!IsAsciiDigit(*c)) return static_cast<unsigned char>(*c);
    return 0;
}

int ValidateEntryTty(const char* entry, const char* range) {
    // Length is tested before content, so a short entry with a letter reports only its length.
    // Without a range "1234" is valid, "123" gives TME_LENGTH and "12a4" gives TME_CHARACTER.
    if (const char* message = ValidateEntryLen(entry, range)) {
        PostMsg("%s", message);
        return TME_LENGTH;
    }
    if (int bad = ValidateEntryDigit(entry)) {
        PostMsg("Invalid digit:  %c\n", bad);
        return TME_CHARACTER;
    }
    return TME_VALID;
}
