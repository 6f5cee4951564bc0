// Tests of the installer's language choice, message catalogue and agreement
// prompt (installer/nls.h).
#include "installer/nls.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_dir.h"
#include "support/strings.h"

namespace {

// The alias text, byte for byte.
constexpr std::string_view kAliasText =
    "en_US = en_US en english en_AU en_BW en_CA\n"
    "en_DK en_GB en_IE en_NZ en_SE en_ZA en_ZW\n"
    "pr_BR = pr_BR pt portuguese pt_BR pt_PT\n"
    "fr_FR = fr_FR fr fran\xc3\xa7"
    "ais french fr_BE fr_CA fr_CH fr\n"
    "it_IT = it_IT it italian\n"
    "ge_GE = ge_GE ge german de de_AT de_CH De_DE de_DE\n"
    "es_ES = es_ES es spanish espa\xc3\xb1"
    "ol es_AR es_BO es_CL es_CO es_CR es_EC es_GT es_MX es_NI es_PA es_PE es_PY es_SV "
    "es_UY es_VE\n"
    "cs_CZ = cs_CZ\n"
    "fi_FI = fi_FI finnish sv_FI\n"
    "hu_HU = hu_HU hungarian\n"
    "nl_NL = nl_NL nl_BE\n"
    "no_NO = nb_NO nn_NO no_NO norwegian nynorsk se_NO\n"
    "pl_PL = pl_PL\n"
    "ru_RU = ru_RU russian ru_UA\n"
    "sv_SE = sv_FI sv_SE\n"
    "tr_TR = tr_TR\n"
    "da_DK = da_DK danish dansk\n";

// Holds the address of the module's text pointer, not the text itself, so the string is fetched
// through *text when a test runs and not when the table is initialised.
struct Agreement {
    const char* key;
    const char* const* text;
};

// In the order of the agreement key list.
const Agreement kAgreements[NLS_EULA_COUNT] = {
    {"en_US", &pEnglishEULA}, {"es_ES", &pSpanishEULA},   {"it_IT", &pItalianEULA},
    {"fr_FR", &pFrenchEULA},  {"ge_GE", &pGermanEULA},    {"pr_BR", &pPortugueseEULA},
    {"cs_CZ", &pCzechEULA},   {"fi_FI", &pFinnishEULA},   {"hu_HU", &pHungarianEULA},
    {"nl_NL", &pDutchEULA},   {"no_NO", &pNorwegianEULA}, {"pl_PL", &pPolishEULA},
    {"ru_RU", &pRussianEULA}, {"sv_SE", &pSwedishEULA},   {"tr_TR", &pTurkishEULA},
    {"da_DK", &pDanishEULA}};

// The catalogue numbers that must have text; every other number in the catalogue must be empty.
// Three tests walk this list or look it up, so a number that gains or loses its text has to change
// here too.
const int kPrinted[] = {3, 21, 35, 49, 55, 56, 60, 62, 63, 65, 66, 67, 68, 69, 70};

bool IsPrinted(int number) {
    for (int printed : kPrinted)
        if (printed == number) return true;
    return false;
}

// Sets "LANG" (unset for nullptr) and forgets the module's cached choices for
// the test; the environment and the caches are restored afterwards.
class NlsTest : public testing::Test {
  protected:
    // LANG is copied into a string because a pointer from getenv may no longer hold after setenv.
    // The reset comes first as well as last, since another test in the same process may have left
    // choices behind.
    void SetUp() override {
        if (const char* lang = getenv("LANG")) saved_ = lang;
        NlsSetupResetCache();
    }
    void TearDown() override {
        if (saved_) {
            setenv("LANG", saved_->c_str(), 1);
        } else {
            unsetenv("LANG");
        }
        // Without this reset the next user of the module would still get the language chosen under
        // this test's LANG.
        NlsSetupResetCache();
    }
    // Changing the environment alone has no effect once a choice is cached, so each change is
    // followed by a reset. nullptr removes the variable, while "" leaves it set but empty; the two
    // are separate cases.
    static void SetLang(const char* lang) {
        if (lang) {
            setenv("LANG", lang, 1);
        } else {
            unsetenv("LANG");
        }
        NlsSetupResetCache();
    }

  private:
    // Empty means LANG was not set at all, which TearDown restores with unsetenv; a LANG set to
    // the empty string is kept as an empty string.
    std::optional<std::string> saved_;
};

// Standard input read from the given bytes for the lifetime of the object;
// the earlier standard input comes back afterwards.
class StdinFrom {
  public:
    // Only descriptor 0 is exchanged; the stdin stream object stays the same, so the code under
    // test reads it as usual. The stream's own state therefore has to be cleaned by hand, both
    // here and in the destructor.
    explicit StdinFrom(std::string_view input) : dir_("nls_test.") {
        // ASSERT macros return from the function and cannot be used in a constructor, so the
        // failure is only recorded and the construction goes on.
        if (!dir_.made()) ADD_FAILURE() << "mkdtemp: " << strerror(dir_.error());
        path_ = dir_ / "stdin";
        if (FILE* f = fopen(path_.c_str(), "wb")) {
            fwrite(input.data(), 1, input.size(), f);
            fclose(f);
        }
        // A second descriptor for the old input, kept so that the destructor can put it back on
        // descriptor 0.
        saved_ = dup(STDIN_FILENO);
        const int fd = open(path_.c_str(), O_RDONLY);
        // Drops bytes stdio has already buffered from the old input; otherwise the next read would
        // deliver them ahead of the new file's content.
        __fpurge(stdin);
        dup2(fd, STDIN_FILENO);
        close(fd);
        // An end of file met on the earlier input stays marked on the stream and could make the
        // next read fail at once.
        clearerr(stdin);
    }
    ~StdinFrom() {
        // Input the test left unread must not turn up as if it came from the restored standard
        // input.
        __fpurge(stdin);
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        clearerr(stdin);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

  private:
    scratch::Dir dir_;
    std::string path_;
    int saved_ = -1;
};

// Runs the agreement prompt on the given input; returns the answer and
// leaves the printed text in *printed.
bool Prompt(std::string_view input, std::string* printed = nullptr) {
    // Each call gets its own input, and what the prompt leaves unread is purged when this object
    // goes. A test that looks at the rest of the input must hold its own StdinFrom instead.
    StdinFrom in(input);
    testing::internal::CaptureStdout();
    const bool accepted = UserAcceptedEULA(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return accepted;
}

// The lookup searches this text for the value of LANG, so the order of lines and words decides
// results, not just their presence. In the lists below, the agreement list has a comma at both
// ends, the shorter one only at its start.
TEST_F(NlsTest, AliasTextIsExact) {
    EXPECT_EQ(std::string_view(pTransBuf), kAliasText);
    EXPECT_STREQ(pEULALangList,
                 ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR,cs_CZ,fi_FI,hu_HU,nl_NL,no_NO,pl_PL,ru_RU,"
                 "sv_SE,tr_TR,da_DK,");
    EXPECT_STREQ(pSetupLangList, ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR");
}

// The agreement follows the alias text, but the catalogue needs the exact key. So
// "de_DE.ISO8859-1" gives the key ge_GE and the German agreement together with English messages,
// while "ge_GE" gives German for both.
TEST_F(NlsTest, LangChoosesKeyAgreementAndCatalogue) {
    struct Case {
        const char* lang;  // nullptr: unset
        const char* key;
        const char* const* agreement;
        const NlsSetupTable* catalogue;
    };
    const Case cases[] = {
        {nullptr, "en_US", &pEnglishEULA, &NLS_ENGLISH},
        {"es_ES.ISO8859-1", "es_ES", &pSpanishEULA, &NLS_SPANISH},
        {"de_DE.ISO8859-1", "ge_GE", &pGermanEULA, &NLS_ENGLISH},
        {"ge_GE", "ge_GE", &pGermanEULA, &NLS_GERMAN},
        {"pt_BR", "pr_BR", &pPortugueseEULA, &NLS_ENGLISH},
        {"sv_FI", "fi_FI", &pFinnishEULA, &NLS_ENGLISH},
        {"en_ZA", "en_US", &pEnglishEULA, &NLS_ENGLISH},
        {"C", "en_US", &pEnglishEULA, &NLS_ENGLISH},
        {"ja_JP", "en_US", &pEnglishEULA, &NLS_ENGLISH},
        {"it_IT.UTF-8", "it_IT", &pItalianEULA, &NLS_ITALIAN},
        {"fr_FR", "fr_FR", &pFrenchEULA, &NLS_FRENCH},
        {"pr_BR", "pr_BR", &pPortugueseEULA, &NLS_PORTUGUESE},
        {"ru_RU.KOI8-R", "ru_RU", &pRussianEULA, &NLS_ENGLISH},
        {"da_DK", "da_DK", &pDanishEULA, &NLS_ENGLISH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        SetLang(c.lang);
        EXPECT_STREQ(GetTargetNLSLang(), c.key);
        // Compares pointers, not characters: the returned text must be the entry of the expected
        // table itself, so an equal text from another table would not pass.
        for (int number : kPrinted) EXPECT_EQ(nlsSetupStrCvt(number), (*c.catalogue)[number]);
        std::string printed;
        EXPECT_TRUE(Prompt("y\n", &printed));
        // The prompt prints the agreement and one blank, nothing more.
        EXPECT_EQ(printed, std::string(*c.agreement) + " ");
    }
}

TEST_F(NlsTest, EveryKeyShowsItsOwnAgreement) {
    for (const Agreement& a : kAgreements) {
        SetLang(a.key);
        std::string printed;
        EXPECT_FALSE(Prompt("n\n", &printed));
        EXPECT_EQ(printed, std::string(*a.text) + " ") << a.key;
    }
}

TEST_F(NlsTest, EveryKeyAndAliasWord) {
    // A word maps to the key of its keyed line, a continuation line counting
    // with the line above, unless it occurs earlier in the text: "es" lies
    // inside "portuguese", "sv_FI" is first named on the Finnish line.
    std::istringstream lines{std::string(kAliasText)};
    std::string line, key;
    int keys = 0, words = 0;
    // The key outlives the loop's turn: a line without " = " keeps the key of the line before it,
    // so "en_DK" on the second line is expected to give en_US.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        if (line.find(" = ") != std::string::npos) {
            in >> key >> word;  // the key and the "="
            ++keys;
            SetLang(key.c_str());
            EXPECT_STREQ(GetTargetNLSLang(), key.c_str()) << "key " << key;
        }
        // The words after the "=" include the key itself again, and repeated words such as "fr"
        // are tested and counted at each place.
        while (in >> word) {
            std::string want = word == "es" ? "pr_BR" : word == "sv_FI" ? "fi_FI" : key;
            SetLang(word.c_str());
            EXPECT_STREQ(GetTargetNLSLang(), want.c_str()) << "word " << word;
            ++words;
        }
    }
    // The totals show that the loop really read the whole text: 16 keyed lines and the one
    // continuation line make the 17 line ends.
    EXPECT_EQ(keys, NLS_LANG_KEY_COUNT);
    EXPECT_EQ(std::count(kAliasText.begin(), kAliasText.end(), '\n'), 17);
    EXPECT_EQ(words, 80);
}

// With the final newline, "dansk" starts six characters before the end and "h dansk" exactly
// eight. "ansk" shows that the search matches inside a word, and ".utf8" is cut at its dot, which
// leaves the empty value.
TEST_F(NlsTest, OccurrenceNearTheEndOfTheText) {
    // "dansk" ends the text: the walk starts from the end and still finds the
    // Danish line. An occurrence exactly eight characters before the end, and
    // the empty value (found at the very start), fall back to en_US.
    const std::pair<const char*, const char*> cases[] = {{"dansk", "da_DK"},
                                                         {"ansk", "da_DK"},
                                                         {"h dansk", "en_US"},
                                                         {"", "en_US"},
                                                         {".utf8", "en_US"}};
    for (const auto& [lang, key] : cases) {
        SetLang(lang);
        EXPECT_STREQ(GetTargetNLSLang(), key) << "LANG " << lang;
    }
}

// Asking for the language has a side effect on the whole process: the value of LANG is shortened
// in place, not merely in a local copy.
TEST_F(NlsTest, CodesetIsCutInTheEnvironment) {
    SetLang("es_ES.ISO8859-1");
    EXPECT_STREQ(GetTargetNLSLang(), "es_ES");
    EXPECT_STREQ(getenv("LANG"), "es_ES");
    // A command started afterwards inherits the shortened value.
    FILE* child = popen("printf '%s' \"$LANG\"", "r");
    ASSERT_NE(child, nullptr);
    char seen[64] = "";
    // fgets gives null when the command prints nothing, so an empty or missing LANG in the child
    // already fails here.
    ASSERT_NE(fgets(seen, sizeof seen, child), nullptr);
    pclose(child);
    EXPECT_STREQ(seen, "es_ES");

    SetLang(nullptr);
    EXPECT_STREQ(GetTargetNLSLang(), "en_US");
    EXPECT_EQ(getenv("LANG"), nullptr) << "an unset LANG stays unset";
}

TEST_F(NlsTest, ChoicesAreCachedForTheRun) {
    SetLang("fr_FR");
    EXPECT_STREQ(GetTargetNLSLang(), "fr_FR");
    EXPECT_EQ(nlsSetupStrCvt(SETUP_MSG_CONTINUE), NLS_FRENCH[SETUP_MSG_CONTINUE]);
    // setenv is called directly because SetLang would also drop the cached choices, which are what
    // is being tested.
    setenv("LANG", "it_IT", 1);
    EXPECT_STREQ(GetTargetNLSLang(), "fr_FR");
    EXPECT_EQ(nlsSetupStrCvt(SETUP_MSG_CONTINUE), NLS_FRENCH[SETUP_MSG_CONTINUE]);
    NlsSetupResetCache();
    EXPECT_STREQ(GetTargetNLSLang(), "it_IT");
    EXPECT_EQ(nlsSetupStrCvt(SETUP_MSG_CONTINUE), NLS_ITALIAN[SETUP_MSG_CONTINUE]);
}

TEST_F(NlsTest, CatalogueListIsExact) {
    // Only the six exact keys choose a translation; aliases, other case and
    // longer or shorter values stay English.
    const std::pair<const char*, const NlsSetupTable*> cases[] = {
        {"en_US", &NLS_ENGLISH},     {"es_ES", &NLS_SPANISH}, {"it_IT", &NLS_ITALIAN},
        {"fr_FR", &NLS_FRENCH},      {"ge_GE", &NLS_GERMAN},  {"pr_BR", &NLS_PORTUGUESE},
        {"es", &NLS_ENGLISH},        {"ES_ES", &NLS_ENGLISH}, {"es_ES_x", &NLS_ENGLISH},
        {"de_DE", &NLS_ENGLISH},     {"", &NLS_ENGLISH},      {".ISO8859-1", &NLS_ENGLISH},
        {"fr_FR.UTF-8", &NLS_FRENCH}};
    // nlsSetupStrCvt is called here without GetTargetNLSLang before it, so "fr_FR.UTF-8" shows
    // that the codeset is ignored on this path too.
    for (const auto& [lang, table] : cases) {
        SetLang(lang);
        EXPECT_EQ(nlsSetupStrCvt(SETUP_MSG_CANT_OPEN), (*table)[SETUP_MSG_CANT_OPEN])
            << "LANG " << lang;
    }
}

TEST_F(NlsTest, NumbersOutsideTheCatalogueGiveTheEmptyText) {
    SetLang("ge_GE");
    // Valid numbers run from 0 to NLS_SETUP_MSG_COUNT - 1, so the count itself is the first number
    // past the end.
    for (int number : {-1, NLS_SETUP_MSG_COUNT, 1000}) EXPECT_STREQ(nlsSetupStrCvt(number), "");
    // Zero lies inside the catalogue but is a reserved entry, so its text is empty for a different
    // reason than the numbers above.
    EXPECT_STREQ(nlsSetupStrCvt(0), "");
    EXPECT_STREQ(nlsSetupStrCvt(SETUP_MSG_SELECT), NLS_GERMAN[SETUP_MSG_SELECT]);
}

// In these cases the first character decides: "y" or "Y" accepts, whatever follows. A leading
// blank, an empty line and the end of input all refuse, and an accepting answer needs no newline.
TEST_F(NlsTest, Answers) {
    SetLang(nullptr);
    const std::pair<const char*, bool> cases[] = {{"y\n", true},   {"Y\n", true},  {"yes\n", true},
                                                  {"Yes\n", true}, {"y", true},    {"n\n", false},
                                                  {"N\n", false},  {"\n", false},  {"", false},
                                                  {"no\n", false}, {" y\n", false}};
    for (const auto& [input, accepted] : cases) {
        EXPECT_EQ(Prompt(input), accepted) << "answer \"" << input << "\"";
    }
}

TEST_F(NlsTest, AnswerReadsAtMostThreeCharacters) {
    SetLang(nullptr);
    // Prompt() is not used because it would purge the unread input on return. Of "yesno" the
    // prompt takes "yes", which leaves "no" and the next line to be read below.
    StdinFrom in("yesno\nnext\n");
    testing::internal::CaptureStdout();
    const bool accepted = UserAcceptedEULA(nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(printed, std::string(pEnglishEULA) + " ");
    char rest[16];
    ASSERT_NE(Gets(rest, sizeof rest), nullptr);
    EXPECT_STREQ(rest, "no");
    ASSERT_NE(Gets(rest, sizeof rest), nullptr);
    EXPECT_STREQ(rest, "next");
}

// The conversions of a printf format, in order ("%-10.3s" stays whole; "%%"
// is text, not a conversion). Returns nothing for a malformed format.
std::optional<std::vector<std::string>> Conversions(std::string_view format) {
    // Walks the format in the order printf defines: flags, width, precision, length, then the
    // conversion letter. An empty list means a format without conversions, which is different from
    // no result.
    std::vector<std::string> found;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        const size_t start = i++;
        // i stands on the second percent sign here, and the loop's own step passes it, so it
        // cannot start a conversion.
        if (i < format.size() && format[i] == '%') continue;
        // Moves i past a run of characters from the set and may stop at the end of the format, so
        // i has to be checked before format[i] is read again.
        auto skip = [&](std::string_view set) {
            while (i < format.size() && set.find(format[i]) != std::string_view::npos) ++i;
        };
        skip("-+ #0");
        skip("0123456789*");
        if (i < format.size() && format[i] == '.') {
            ++i;
            skip("0123456789*");
        }
        // Takes a run of length letters, so "ll" and "hh" pass; whether the length suits the
        // conversion letter is not checked.
        skip("hlLqjzt");
        if (i >= format.size() ||
            std::string_view("diouxXeEfFgGaAcspn").find(format[i]) == std::string_view::npos)
            return std::nullopt;
        // i is on the conversion letter, hence the + 1: for "%-10.3e" it is 6 past the start, and
        // 7 characters are kept.
        found.emplace_back(format.substr(start, i - start + 1));
    }
    return found;
}

// In "100% sure" the blank counts as a flag and the "s" as the conversion letter, while "50%" ends
// before any letter and gives no result.
TEST(NlsFormatParser, FindsConversionsInOrder) {
    EXPECT_EQ(Conversions("a %s b %-10.3e c %% d %ld"),
              (std::vector<std::string>{"%s", "%-10.3e", "%ld"}));
    EXPECT_EQ(Conversions("none"), std::vector<std::string>{});
    EXPECT_EQ(Conversions("dangling %"), std::nullopt);
    EXPECT_EQ(Conversions("50%"), std::nullopt);
    // A stray percent sign reads as a conversion, so it shows in a comparison.
    EXPECT_EQ(Conversions("100% sure"), std::vector<std::string>{"% s"});
}

// printf takes its arguments by position, so a translation that swaps, drops or alters a
// conversion would print wrong values or read arguments of the wrong type. The conversions must
// therefore match in text and order.
TEST(NlsCatalogue, TranslationsKeepTheConversions) {
    const std::pair<const char*, const NlsSetupTable*> languages[] = {
        {"Spanish", &NLS_SPANISH},
        {"Italian", &NLS_ITALIAN},
        {"French", &NLS_FRENCH},
        {"German", &NLS_GERMAN},
        {"Portuguese", &NLS_PORTUGUESE}};
    for (int number : kPrinted) {
        const auto english = Conversions(NLS_ENGLISH[number]);
        ASSERT_TRUE(english) << number;
        for (const auto& [name, table] : languages) {
            EXPECT_EQ(Conversions((*table)[number]), english) << name << " entry " << number;
            // Catches an entry still holding the English text, which the comparison of conversions
            // alone would accept.
            EXPECT_STRNE((*table)[number], NLS_ENGLISH[number]) << name << " entry " << number;
        }
    }
}

TEST(NlsCatalogue, PrintedEntriesHaveTextAndReservedOnesAreEmpty) {
    EXPECT_STREQ(NLS_ENGLISH[SETUP_MSG_CANT_OPEN], "ERROR: couldn't open %s");
    EXPECT_STREQ(NLS_ENGLISH[SETUP_MSG_SELECT], "\nEnter a selection:  ");
    for (const NlsSetupTable* table :
         {&NLS_ENGLISH, &NLS_SPANISH, &NLS_ITALIAN, &NLS_FRENCH, &NLS_GERMAN, &NLS_PORTUGUESE}) {
        for (int number = 0; number < NLS_SETUP_MSG_COUNT; ++number) {
            // Reserved entries are empty strings, never null pointers; this has to hold before the
            // next line reads the first character.
            ASSERT_NE((*table)[number], nullptr) << number;
            // Works both ways: a listed number without text fails, and so does text at a number
            // that is not listed.
            EXPECT_EQ(*(*table)[number] != '\0', IsPrinted(number)) << number;
        }
    }
}

// Whether the text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view s) {
    // The lead byte gives the number of bytes that follow, the first bits of the code and the
    // smallest code that needs this length; the following bytes add six bits each.
    for (size_t i = 0; i < s.size();) {
        // Plain char may be signed; bytes from 0x80 up would then be negative and pass the ASCII
        // test below.
        const unsigned char c = s[i];
        int extra;
        unsigned min;
        unsigned code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            // Reached by a continuation byte with no lead byte before it, such as the 0x80 in
            // "a\x80", and by bytes from 0xF8 up.
            return false;
        }
        // i + extra is the index of the sequence's last byte. For a lone "\xc3" that is 1 with a
        // size of 1, so the text is cut short.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // "\xc0\xaf" decodes to 0x2F, below the two-byte minimum 0x80; "\xed\xa0\x80" to 0xD800,
        // the first surrogate; "\xf4\x90\x80\x80" to 0x110000, just above the limit.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

TEST(NlsAgreement, Utf8Checker) {
    // One sequence of each length, from one byte to four.
    EXPECT_TRUE(IsUtf8("plain \xc3\xa7 \xe2\x82\xac \xf0\x9f\x98\x80"));
    EXPECT_FALSE(IsUtf8("\xc3"));
    EXPECT_FALSE(IsUtf8("\xc0\xaf"));          // overlong "/"
    EXPECT_FALSE(IsUtf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(IsUtf8("\xf4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(IsUtf8("a\x80"));
}

#ifdef NLS_EULA_DIR
// The file is opened in binary mode and compared whole, so line ends, the byte order mark and the
// absence of a final newline all count.
TEST(NlsAgreement, TextsAreTheirDataFilesByteForByte) {
    for (const Agreement& a : kAgreements) {
        const std::string path = std::string(NLS_EULA_DIR) + "/" + a.key + ".txt";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string file{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(file, *a.text) << path;
    }
}
#endif

TEST(NlsAgreement, EveryLanguageHasItsOwnText) {
    // Starting j after i compares each pair once and no text with itself; a text entered under two
    // keys would fail here.
    for (size_t i = 0; i < std::size(kAgreements); ++i)
        for (size_t j = i + 1; j < std::size(kAgreements); ++j)
            EXPECT_STRNE(*kAgreements[i].text, *kAgreements[j].text)
                << kAgreements[i].key << " and " << kAgreements[j].key;
}

TEST(NlsAgreement, TextsHaveTheirShape) {
    constexpr std::string_view kBom = "\xef\xbb\xbf";
    for (const Agreement& a : kAgreements) {
        const std::string_view text = *a.text;
        SCOPED_TRACE(a.key);
        // Stops the test here because back() on an empty text is undefined.
        ASSERT_FALSE(text.empty()) << "no agreement text";
        const bool russian = std::string_view(a.key) == "ru_RU";
        // The Russian text starts directly with the byte order mark; the others have a newline
        // before it.
        const std::string lead = russian ? std::string(kBom) : "\n" + std::string(kBom);
        EXPECT_EQ(text.substr(0, lead.size()), lead);
        EXPECT_EQ(text.find(kBom, lead.size()), std::string_view::npos) << "a second mark";
        EXPECT_TRUE(IsUtf8(text));
        EXPECT_EQ(text.find('\r'), std::string_view::npos);
        EXPECT_NE(text.find("Velko"), std::string_view::npos);
        // The answer is typed on the line of the question, so the text must stop there. A final
        // newline would also leave the last line empty, and back() below would be undefined.
        ASSERT_NE(text.back(), '\n') << "ends with a newline";
        const std::string_view last = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(last.back(), '?') << last;
        EXPECT_NE(last.find("(y)"), std::string_view::npos) << last;
        EXPECT_NE(last.find("(n)"), std::string_view::npos) << last;
        // The last line has no newline of its own, hence the + 1.
        const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
        EXPECT_GE(lines, 140);
        EXPECT_LE(lines, 210);
        // Every line, and the closing question with the blank printed after
        // it, fits an 80-column console (counted in characters).
        size_t start = 0;
        for (size_t end; start <= text.size(); start = end + 1) {
            // The last line has no newline to find, so the search result is cut to the text's
            // size; start then becomes size + 1 and ends the loop.
            end = std::min(text.find('\n', start), text.size());
            std::string_view line = text.substr(start, end - start);
            // The mark takes no column on the screen but would be counted as one character.
            if (line.starts_with(kBom)) line.remove_prefix(kBom.size());
            // Counts the bytes that are not UTF-8 continuation bytes, which is one per character:
            // the two bytes of "\xc3\xa7" count as one.
            const auto columns =
                std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
            // The limit is 79 and not 80 because the closing question needs one more column for
            // its blank.
            EXPECT_LE(columns, 79) << line;
        }
    }
}

}  // namespace
