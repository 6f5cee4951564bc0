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

// A short list of characters (plus or minus list of one item).
struct CharList {
    char text[kListMax + 1] = "";
    size_t len = 0;
    void Add(char c) {
        if (len < kListMax) {
            text[len++] = c;
            text[len] = '\0';
        }
    }
    bool Has(char c) const { return c && std::memchr(text, c, len); }
};

// One run of a pattern against an entry.
struct Check {
    const char* entry;
    size_t entryLen;
    const char* p;   // pattern cursor
    const char* ec;  // entry cursor
    char matched[kMatchedMax + 1];
    size_t matchedLen;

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
    // Moves the entry cursor past one more character when not at the end.
    void StepOver() {
        if (*ec) ++ec;
    }
    // Moves the pattern cursor to the next '|' or '&' or the end.
    void SkipToOperator() {
        while (*p && *p != '|' && *p != '&') ++p;
    }
};

// The bounds "(min,max)" after an item letter: the letter and "(", a number,
// its digits and one character, a second number, its digits and one more.
void ReadBounds(const char*& p, int& min, int& max) {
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

// "+c" and "-c" pairs after an item; -c goes to the minus list when given.
void ReadPairs(const char*& p, CharList& plus, CharList* minus) {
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
    for (const char* c = text; *c; ++c)
        if (!IsAsciiDigit(*c) || minus.Has(*c)) return *c;
    return 0;
}

char* KeepMessage(int number) {
    char text[MENU_MSG_SIZE];
    return SaveStr_(FetchMenuMsg(MSG_SET_MENU, number, text));
}

}  // namespace

int ValidateEntry(const char* entry, const char* pattern) {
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
    c.StartPart();
    // The message of a failure that may still find an alternative.
    char message[MENU_MSG_SIZE + 1024];
    for (;;) {
        int code = TME_VALID;
        message[0] = '\0';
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
        if (item == '!' || (item == 't' && c.p[1] != '(')) {
            char word[TOKEN_BUF_SIZE];
            char* pos = nullptr;
            const char* start = c.p[1] ? c.p + 2 : c.p + 1;
            if (!GetTokenDSized(start, ")", &pos, word, sizeof word)) return TME_VALID;
            if (std::strcmp(entry, word) == 0) {
                Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU, MSG_EXCLUDED, entry);
                PostMsg("%s", message);
                return TME_EXCLUDED;
            }
            return TME_VALID;
        }
        CharList plus, minus;
        int min = 0, max = 0;
        switch (item) {
            case 'A':
            case 'a':
            case 'p': {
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
                    Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU,
                                item == 'a' ? MSG_ALPHA_CHAR : MSG_ALNUM_CHAR, *c.ec, plus.text);
                    code = TME_CHARACTER;
                } else if (max != 0 && (c.entryLen < static_cast<size_t>(min < 0 ? 0 : min) ||
                                        c.entryLen > static_cast<size_t>(max < 0 ? 0 : max))) {
                    LengthMessage(message, sizeof message, min, max);
                    code = TME_LENGTH;
                }
                break;
            }
            case 'L':
            case 't':
                ReadBounds(c.p, min, max);
                if (max != 0 && (c.entryLen < static_cast<size_t>(min < 0 ? 0 : min) ||
                                 c.entryLen > static_cast<size_t>(max < 0 ? 0 : max))) {
                    LengthMessage(message, sizeof message, min, max);
                    code = TME_LENGTH;
                }
                break;
            case 'd': {
                int number = LeadingInt(c.ec);
                while (IsAsciiDigit(*c.ec)) c.Match(*c.ec++);
                c.StepOver();
                ReadBounds(c.p, min, max);
                ReadPairs(c.p, plus, &minus);
                if (char bad = BadDigit(entry, minus)) {
                    PostMsg("Invalid digit:  %c\n", bad);
                    return TME_CHARACTER;
                }
                if (max != 0) {
                    if (number < min || number > max) {
                        Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU, MSG_INT_RANGE,
                                    min, max);
                        PostMsg("%s", message);
                        return TME_RANGE;
                    }
                    c.SkipToOperator();
                }
                continue;
            }
            case 'x': {
                long long number = 0;
                while (IsHexDigit(*c.ec)) {
                    if (number <= 0x7fffffffLL) number = number * 16 + HexValue(*c.ec);
                    c.Match(*c.ec++);
                }
                c.StepOver();
                ReadBounds(c.p, min, max);
                if (max != 0) {
                    if (number < min || number > max) {
                        Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU, MSG_HEX_RANGE,
                                    min, max);
                        PostMsg("%s", message);
                        return TME_RANGE;
                    }
                    c.SkipToOperator();
                }
                continue;
            }
            case 'f': {
                int points = 0;
                for (const char* q = c.ec; *q; ++q) {
                    if (*q == '.') {
                        ++points;
                    } else if (!IsAsciiDigit(*q)) {
                        Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU,
                                    MSG_DECIMAL_CHAR, *q);
                        PostMsg("%s", message);
                        return TME_CHARACTER;
                    }
                }
                if (points > 1) {
                    Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU, MSG_ONE_POINT);
                    PostMsg("%s", message);
                    return TME_RANGE;
                }
                float number = std::strtof(c.ec, nullptr);
                while (IsAsciiDigit(*c.ec) || *c.ec == '.') c.Match(*c.ec++);
                c.StepOver();
                const char* b = c.p[1] ? c.p + 2 : c.p + 1;
                char* end = nullptr;
                float fmin = std::strtof(b, &end);
                float fmax = 0;
                if (end != b && *end == ',') fmax = std::strtof(end + 1, nullptr);
                const char* close = std::strchr(c.p, ')');
                c.p = close ? close + 1 : c.p + std::strlen(c.p);
                if (fmax != 0) {
                    if (number < fmin || number > fmax) {
                        PostMsg("This number must be between %f to %f.", static_cast<double>(fmin),
                                static_cast<double>(fmax));
                        return TME_RANGE;
                    }
                    c.SkipToOperator();
                }
                continue;
            }
            case 'D': {
                long double number = std::strtold(c.ec, nullptr);
                while (IsAsciiDigit(*c.ec)) c.Match(*c.ec++);
                c.StepOver();
                const char* b = c.p[1] ? c.p + 2 : c.p + 1;
                char* end = nullptr;
                long double lmin = std::strtold(b, &end);
                long double lmax = 0;
                if (end != b && *end == ',') lmax = std::strtold(end + 1, nullptr);
                const char* close = std::strchr(c.p, ')');
                c.p = close ? close + 1 : c.p + std::strlen(c.p);
                ReadPairs(c.p, plus, &minus);
                if (char bad = BadDigit(entry, minus)) {
                    PostMsg("Invalid character '%c'\nThis text may contain \"0123456789.\"", bad);
                    return TME_CHARACTER;
                }
                if (lmax != 0) {
                    if (number < lmin || number > lmax) {
                        Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU, MSG_LONG_RANGE,
                                    lmin, lmax);
                        PostMsg("%s", message);
                        return TME_RANGE;
                    }
                    c.SkipToOperator();
                }
                continue;
            }
            default:
                if (item == *c.ec) {
                    c.Match(item);
                    ++c.ec;
                    ++c.p;
                    continue;
                }
                // Told only when something had matched before.
                if (c.matchedLen > 0)
                    Nlssnprintf(message, sizeof message, pDrvCoreDB, MSG_SET_MENU, MSG_EXPECTED,
                                *c.ec, item, c.matched);
                ++c.p;
                code = TME_CHARACTER;
                break;
        }
        if (code == TME_VALID) continue;
        // A failed literal, class or length item tries the next alternative.
        c.SkipToOperator();
        if (*c.p == '|') {
            ++c.p;
            c.StartPart();
            continue;
        }
        if (message[0]) PostMsg("%s", message);
        return code;
    }
}

void PostMsg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_RETURN_NL);
    std::fflush(stdout);
    WaitForReturn();
}

bool TestName(const char* text) {
    if (!text) return true;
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
    if (len >= min && len <= max) return nullptr;
    LengthMessage(NlsBuf, NLS_BUF_SIZE, min, max);
    return NlsBuf;
}

int ValidateEntryDigit(const char* entry) {
    if (!entry) return 0;
    for (const char* c = entry; *c; ++c)
        if (!IsAsciiDigit(*c)) return static_cast<unsigned char>(*c);
    return 0;
}

int ValidateEntryTty(const char* entry, const char* range) {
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
