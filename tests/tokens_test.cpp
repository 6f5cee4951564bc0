// Tests of the token scanner and the delimited lists.
#include "support/tokens.h"

#include <gtest/gtest.h>

#include "memory/pool.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Token {
    std::string text;
    char delimiter;  // chTokenDel after the call
};

// Every token GetToken returns for text, with chTokenDel after each call; the
// final call that returns none is checked to leave the scan at its end.
std::vector<Token> Scan(const char* text, const char* delimiters) {
    std::vector<Token> tokens;
    for (char* t = GetToken(text, delimiters); t; t = GetToken(nullptr, delimiters)) {
        EXPECT_EQ(t, GetTokenBuf);
        tokens.push_back({t, chTokenDel});
        if (tokens.size() > 1000) break;
    }
    EXPECT_EQ(*szTokenIn, '\0');
    EXPECT_EQ(GetToken(nullptr, delimiters), nullptr);  // the ended scan stays ended
    return tokens;
}

bool operator==(const Token& a, const Token& b) {
    return a.text == b.text && a.delimiter == b.delimiter;
}
void PrintTo(const Token& t, std::ostream* os) {
    *os << "'" << t.text << "'/" << (t.delimiter ? std::string(1, t.delimiter) : "0");
}

TEST(GetToken, TokensEscapesAndDelimiters) {
    using V = std::vector<Token>;
    struct {
        const char* text;
        const char* delimiters;
        V tokens;
    } cases[] = {
        {",,a,,b,", ",", V{{"a", ','}, {"b", ','}}},
        {"a\\,b c", ", ", V{{"a,b", ' '}, {"c", 0}}},
        {"x\\ty", " ", V{{"x\ty", 0}}},
        {"\\n\\r\\q\\\\", " ", V{{"\n\rq\\", 0}}},
        {"\\ lead", " ", V{{" lead", 0}}},  // an escaped delimiter is never skipped
        {" ,a", ", ", V{{"a", ','}}},       // last delimiter skipped before the token
        {"a", ",", V{{"a", 0}}},
        {"ab\\", " ", V{{"ab\\", 0}}},  // a final backslash is kept, nothing read past it
        {"a \\", " ", V{{"a", ' '}, {"\\", 0}}},
        {",,,", ",", V{}},
        {"", ",", V{}},
        {"a b", "", V{{"a b", 0}}},
        {"a b", nullptr, V{{"a b", 0}}},
        {"one\ttwo\r\nthree", " \t\r\n", V{{"one", '\t'}, {"two", '\r'}, {"three", '\n'}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Scan(c.text, c.delimiters), c.tokens);
    }
}

TEST(GetToken, ScanStatePositions) {
    const char* text = "alpha  beta gamma";
    ASSERT_STREQ(GetToken(text, " "), "alpha");
    EXPECT_EQ(szTokenIn, text + 6);  // just after the delimiter that ended it
    EXPECT_EQ(GetTokenBufInput(), szTokenIn);
    ASSERT_STREQ(GetToken(nullptr, " "), "beta");
    EXPECT_STREQ(szTokenIn, "gamma");

    // Save the scan, run a nested one, put it back.
    char* saved = szTokenIn;
    EXPECT_STREQ(GetToken("x,y", ","), "x");
    EXPECT_EQ(SetTokenBuf(saved), saved);
    EXPECT_EQ(szIn, saved);
    EXPECT_STREQ(GetToken(nullptr, " "), "gamma");
    EXPECT_EQ(GetToken(nullptr, " "), nullptr);

    // No scan at all.
    SetTokenBuf(nullptr);
    EXPECT_EQ(GetToken(nullptr, " "), nullptr);
    EXPECT_EQ(GetTokenCount(nullptr, " "), 0);
}

TEST(GetToken, LongTokensAreCutAndTheScanGoesOn) {
    const std::string text = std::string(300, 'x') + " next " + std::string(127, 'y');
    ASSERT_NE(GetToken(text.c_str(), " "), nullptr);
    EXPECT_EQ(std::string(GetTokenBuf), std::string(127, 'x'));
    EXPECT_EQ(chTokenDel, ' ');
    EXPECT_STREQ(GetToken(nullptr, " "), "next");
    EXPECT_EQ(std::string(GetToken(nullptr, " ")), std::string(127, 'y'));
    EXPECT_EQ(GetToken(nullptr, " "), nullptr);
    EXPECT_EQ(GetTokenCount(text.c_str(), " "), 3);

    // A long run of escapes is cut the same way.
    std::string escapes;
    for (int i = 0; i < 200; ++i) escapes += "\\t";
    EXPECT_EQ(std::string(GetToken(escapes.c_str(), " ")), std::string(127, '\t'));
}

TEST(GetToken, GetTokenN) {
    EXPECT_EQ(GetTokenN("p q", " ", 3), nullptr);
    EXPECT_STREQ(GetTokenN("p q", " ", 0), "p");
    EXPECT_STREQ(GetTokenN("p q", " ", -5), "p");
    EXPECT_STREQ(GetTokenN("p q r", " ", 2), "q");
    EXPECT_STREQ(GetToken(nullptr, " "), "r");  // the scan is left after the n-th token
    EXPECT_EQ(GetTokenN(nullptr, " ", 1), nullptr);
}

TEST(GetToken, CountLeavesTheScanAlone) {
    const char* text = "a b c d";
    ASSERT_STREQ(GetToken(text, " "), "a");
    char* in = szIn;
    char* tokenIn = szTokenIn;
    EXPECT_EQ(GetTokenCount(nullptr, " "), 3);  // the rest of the scan in progress
    EXPECT_EQ(GetTokenCount("x,y,,z", ","), 3);
    EXPECT_EQ(szIn, in);
    EXPECT_EQ(szTokenIn, tokenIn);
    EXPECT_STREQ(GetTokenBuf, "a");
    EXPECT_STREQ(GetToken(nullptr, " "), "b");
}

// The four-argument call: the caller's buffer holds the longest token plus one.
TEST(GetTokenD, UsesTheCallersPositionAndBuffer) {
    const char* shared = "s1 s2";
    ASSERT_STREQ(GetToken(shared, " "), "s1");
    char* in = szIn;

    char* pos = nullptr;
    char out[TOKEN_BUF_SIZE];
    const char* text = ",a\\,b,,c";
    EXPECT_EQ(GetTokenD(text, ",", &pos, out), out);
    EXPECT_STREQ(out, "a,b");
    EXPECT_EQ(chTokenDel, ',');
    EXPECT_EQ(pos, text + 6);
    EXPECT_STREQ(GetTokenD(nullptr, ",", &pos, out), "c");
    EXPECT_EQ(chTokenDel, ',');  // the last one skipped before "c"
    EXPECT_EQ(GetTokenD(nullptr, ",", &pos, out), nullptr);
    EXPECT_STREQ(out, "");

    EXPECT_EQ(szIn, in);  // the shared scan is untouched
    EXPECT_STREQ(GetTokenBuf, "s1");
    EXPECT_STREQ(GetToken(nullptr, " "), "s2");

    EXPECT_EQ(GetTokenD("a", ",", nullptr, out), nullptr);
    pos = nullptr;
    EXPECT_EQ(GetTokenD(nullptr, ",", &pos, out), nullptr);
}

TEST(GetTokenDSized, OutputIsBounded) {
    const std::string text = std::string(200, 'z') + ",tail";
    char* pos = nullptr;
    char small[8];
    std::memset(small, '#', sizeof small);
    ASSERT_NE(GetTokenDSized(text.c_str(), ",", &pos, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "zzzzzzz");
    EXPECT_STREQ(GetTokenDSized(nullptr, ",", &pos, small, sizeof small), "tail");

    // A larger buffer still gets at most 127 characters, as GetToken does.
    char large[512];
    pos = nullptr;
    ASSERT_NE(GetTokenDSized(text.c_str(), ",", &pos, large, sizeof large), nullptr);
    EXPECT_EQ(std::strlen(large), 127u);
}

TEST(GetTokenParse, CutsInPlace) {
    char text[] = ",,one,\\,two\\ x three\\";
    EXPECT_EQ(GetTokenParse(text, ", "), text + 2);
    EXPECT_STREQ(text + 2, "one");
    EXPECT_EQ(text[0], '\0');  // leading delimiters are overwritten too
    EXPECT_EQ(text[1], '\0');
    EXPECT_EQ(chTokenDel, ',');
    EXPECT_STREQ(GetTokenParse(nullptr, ", "), "\\,two\\ x");  // escapes stay as they are
    EXPECT_EQ(chTokenDel, ' ');
    EXPECT_STREQ(GetTokenParse(nullptr, ", "), "three\\");  // ends at the final backslash
    EXPECT_EQ(chTokenDel, 0);
    EXPECT_EQ(GetTokenParse(nullptr, ", "), nullptr);

    // No length limit.
    std::string longText = std::string(500, 'w') + " v";
    EXPECT_EQ(std::string(GetTokenParse(longText.data(), " ")), std::string(500, 'w'));
    EXPECT_STREQ(szTokenIn, "v");
    EXPECT_STREQ(GetTokenParse(nullptr, " "), "v");
    EXPECT_EQ(GetTokenParse(nullptr, " "), nullptr);

    char onlyDelimiters[] = " , ";
    EXPECT_EQ(GetTokenParse(onlyDelimiters, ", "), nullptr);
}

// GetToken, GetTokenD and GetTokenCount agree on random texts full of
// delimiters and backslashes (the sanitizer run catches any read past the
// end).
TEST(GetToken, ScannersAgreeOnRandomTexts) {
    std::mt19937 rng(42);
    const char alphabet[] = "ab, \\\\";
    for (int round = 0; round < 2000; ++round) {
        std::string text(rng() % 40, ' ');
        for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
        std::vector<std::string> viaGetToken;
        for (char* t = GetToken(text.c_str(), ", "); t; t = GetToken(nullptr, ", "))
            viaGetToken.push_back(t);
        std::vector<std::string> viaGetTokenD;
        char* pos = nullptr;
        char out[TOKEN_BUF_SIZE];
        for (char* t = GetTokenDSized(text.c_str(), ", ", &pos, out, sizeof out); t;
             t = GetTokenDSized(nullptr, ", ", &pos, out, sizeof out))
            viaGetTokenD.push_back(t);
        ASSERT_EQ(viaGetToken, viaGetTokenD) << text;
        ASSERT_EQ(GetTokenCount(text.c_str(), ", "), int(viaGetToken.size())) << text;
        std::string copy = text;
        int parsed = 0;
        for (char* t = GetTokenParse(copy.data(), ", "); t; t = GetTokenParse(nullptr, ", "))
            ++parsed;
        ASSERT_EQ(parsed, int(viaGetToken.size())) << text;
    }
}

TEST(ParseStr, SplitsIntoSlots) {
    char text[] = "  one  two three";
    char* slots[2] = {text, text};
    EXPECT_EQ(ParseStr(text, " ", slots, 2), 2);
    EXPECT_STREQ(slots[0], "one");
    EXPECT_STREQ(slots[1], "two");
    EXPECT_STREQ(slots[1] + 4, "three");  // the rest is not split

    char more[] = "a:b\\:c";
    char* four[4];
    EXPECT_EQ(ParseStr(more, ":", four, 4), 3);  // no escapes
    EXPECT_STREQ(four[2], "c");
    EXPECT_EQ(four[3], nullptr);

    EXPECT_EQ(ParseStr(nullptr, " ", four, 4), 0);
    EXPECT_EQ(four[0], nullptr);
    char blank[] = "   ";
    EXPECT_EQ(ParseStr(blank, " ", four, 4), 0);
    EXPECT_EQ(ParseStr(more, ":", four, 0), 0);
    EXPECT_EQ(ParseStr(more, ":", nullptr, 4), 0);
}

TEST(StrChr, SkipsEscapedCharacters) {
    struct {
        const char* text;
        char ch;
        long offset;
    } cases[] = {
        {"a,b", ',', 1},   {"a\\,b,c", ',', 4}, {"\\\\,", ',', 2}, {"abc", ',', -1},
        {"a\\", '\\', -1}, {"", ',', -1},       {"x\\", 'y', -1},  {"\\", '\\', -1},
    };
    for (const auto& c : cases) {
        const char* found = StrChr(c.text, c.ch);
        EXPECT_EQ(found ? found - c.text : -1, c.offset) << c.text;
    }
    EXPECT_EQ(StrChr(nullptr, ','), nullptr);
}

TEST(FindToken, PositionsInLists) {
    struct {
        const char* word;
        const char* list;
        int exact, ignoringCase;
    } cases[] = {
        {"y", ",y,yes,n,no,", 1, 1},
        {"yes", ",y,yes,n,no,", 2, 2},
        {"no", ",y,yes,n,no,", 4, 4},
        {"ye", ",y,yes,n,no,", 0, 0},
        {"Y", ",y,yes,n,no,", 0, 1},
        {"YES", ",y,yes,n,no,", 0, 2},
        {"-v", ",install,-v", 2, 2},  // no trailing delimiter
        {"install", ",install,-v", 1, 1},
        {"", " a b ", 3, 3},  // the empty text after the trailing blank
        {"", ",a,,b,", 2, 2},
        {"", ",a,b", 0, 0},
        {"en", ",en_US,", 0, 0},
        {"b", " a b c ", 2, 2},
        {"fr_FR", ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR", 4, 4},
        {"pr_br", ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR", 0, 6},
        {"a", "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " in " + c.list);
        EXPECT_EQ(FindToken(c.word, c.list), c.exact);
        EXPECT_EQ(FindTokenC(c.word, c.list), c.ignoringCase);
    }
    EXPECT_EQ(FindToken(nullptr, ",a,"), 0);
    EXPECT_EQ(FindToken("a", nullptr), 0);
    EXPECT_EQ(FindTokenC(nullptr, ",a,"), 0);
    EXPECT_EQ(FindTokenC("a", nullptr), 0);
}

TEST(FindToken, LongWords) {
    for (size_t length : {509u, 510u, 2000u}) {
        const std::string word(length, 'w');
        const std::string list = ",x," + word + ",";
        const int expected = length < 510 ? 2 : 0;
        EXPECT_EQ(FindToken(word.c_str(), list.c_str()), expected) << length;
        EXPECT_EQ(FindTokenC(word.c_str(), list.c_str()), expected) << length;
        // As the last item without its trailing delimiter, too.
        const std::string open = ",x," + word;
        EXPECT_EQ(FindToken(word.c_str(), open.c_str()), expected) << length;
    }
}

TEST(FindTokenWithDelim, Pieces) {
    struct {
        const char* list;
        const char* word;
        char delimiter;
        int position;
    } cases[] = {
        {"a,b,,c", "c", ',', 4}, {"a,b,,c", "", ',', 3}, {"a,b,,c", "a", ',', 1},
        {"a,b,,c", "x", ',', 0}, {"a,b,", "", ',', 3},   {",a", "a", ',', 2},
        {",a", "", ',', 1},      {"abc", "abc", ',', 1}, {"abc", "ab", ',', 0},
        {"", "", ',', 1},        {"a:b", "b", ':', 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTokenWithDelim(c.list, c.word, c.delimiter), c.position)
            << c.list << " / " << c.word;
    EXPECT_EQ(FindTokenWithDelim(nullptr, "a", ','), 0);
    EXPECT_EQ(FindTokenWithDelim("a", nullptr, ','), 0);
}

// Blocks and free units of the memory pool, to see that a call gives back
// every area it took.
std::pair<int, long> PoolUsage() {
    std::pair<int, long> usage{0, 0};
    for (MemBlock* b = pMemB; b; b = b->next) ++usage.first, usage.second += b->freeUnits;
    return usage;
}

TEST(SortTokens, SortsInPlace) {
    const auto poolBefore = PoolUsage();
    struct {
        const char* list;
        char delimiter;
        bool ignoreCase;
        const char* sorted;
    } cases[] = {
        {",pear,apple,fig,", ',', false, ",apple,fig,pear,"},
        {"B,a,", ',', true, "a,B,"},
        {"B,a,", ',', false, "B,a,"},
        {"b,B,a,", ',', true, "a,b,B,"},  // equal items keep their order
        {",b,a", ',', false, ",a,b"},     // no trailing delimiter: length kept
        {",a,b", ',', false, ",a,b"},
        {",,c,a,", ',', false, ",,a,c,"},  // leading delimiters stay in front
        {",b,,a,", ',', false, ",,a,b,"},  // an empty item sorts as the delimiter alone
        {" z y x ", ' ', false, " x y z "},
        {",b\\,x,a,", ',', false, ",a,b\\,x,"},  // an escaped delimiter is part of the item
        {",ab,a,", ',', false, ",a,ab,"},
        {"", ',', false, ""},
        {",,,", ',', false, ",,,"},
        {"solo", ',', false, "solo"},
    };
    for (const auto& c : cases) {
        std::string list = c.list;
        SortTokens(list.data(), c.delimiter, c.ignoreCase);
        EXPECT_STREQ(list.c_str(), c.sorted) << c.list;
    }
    SortTokens(nullptr, ',', false);
    EXPECT_EQ(PoolUsage(), poolBefore);  // the working copy went back to the pool
}

// Against a model: the items with their delimiters, stably sorted bytewise.
TEST(SortTokens, AgreesWithAStableSort) {
    std::mt19937 rng(7);
    const char alphabet[] = "abAB";
    for (int round = 0; round < 500; ++round) {
        std::vector<std::string> items(1 + rng() % 8);
        std::string list = ",";
        for (auto& item : items) {
            item.resize(rng() % 4);
            for (char& c : item) c = alphabet[rng() % 4];
            item += ',';
            list += item;
        }
        std::stable_sort(items.begin(), items.end());
        std::string expected = ",";
        for (const auto& item : items) expected += item;
        const std::string original = list;
        SortTokens(list.data(), ',', false);
        ASSERT_EQ(list, expected) << original;
    }
}

}  // namespace
