// The shipped catalogues as a program finds them: the language table maps
// the usual LANG values, every language holds every message the text menus
// and the help viewer fetch, fit for the values they pass, and the
// application directory of the distribution is a tool directory with them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "nls/nls.h"
#include "nls/nlsformat.h"
#include "commands/fsutil.h"
#include "tests/test_files.h"

#ifndef NLS_CATALOGUE_DIR
#error "NLS_CATALOGUE_DIR names the built catalogues"
#endif
#ifndef NLS_DIST_TREE
#define NLS_DIST_TREE ""
#endif

namespace {

// Each name is also a directory holding a CoreString catalogue, so the loops below open every
// language directly, whatever LANG says.
const char* const kLanguages[] = {"en_US", "de_DE", "fr_FR", "es_ES", "it_IT", "pt_BR"};

// LANG, pToolPath and pDrvCoreDB are process-wide, so the fixture saves the first two and leaves
// no catalogue open for the next test.
class ShippedCatalogues : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
        // returned; an unset LANG stays nullopt and is unset again in TearDown.
        if (const char* lang = getenv("LANG")) savedLang_ = lang;
        savedToolPath_ = pToolPath;
        UseToolDir(NLS_CATALOGUE_DIR);
    }
    void TearDown() override {
        CloseAll();
        pToolPath = savedToolPath_;
        if (savedLang_)
            setenv("LANG", savedLang_->c_str(), 1);
        else
            unsetenv("LANG");
    }
    // pToolPath borrows the characters of toolDir_, so data() is taken after the assignment, which
    // may move them, and TearDown must restore the old pointer before the fixture dies.
    void UseToolDir(const std::string& dir) {
        toolDir_ = dir;
        pToolPath = toolDir_.data();
    }
    // NlsReset comes first because it forgets the resolved language and gives up the fallback
    // catalogue the module opened itself; what is still in pDrvCoreDB afterwards is closed here.
    void CloseAll() {
        NlsReset();
        DbTClose(pDrvCoreDB);
        pDrvCoreDB = nullptr;
    }
    // Resolves the language for a LANG value (none: unset) afresh.
    std::string Resolve(const char* lang) {
        // A language is resolved only once per run, so without this reset every later case would
        // get the first one's answer.
        CloseAll();
        if (lang)
            setenv("LANG", lang, 1);
        else
            unsetenv("LANG");
        // Returned as a std::string, so callers compare text, not pointers, and the result
        // outlives the next reset.
        return GetDesiredNLSLang();
    }
    std::string toolDir_;
    char* savedToolPath_ = nullptr;
    std::optional<std::string> savedLang_;
};

TEST_F(ShippedCatalogues, TheLanguageTableMapsTheUsualLangValues) {
    struct Case {
        const char* lang;
        const char* want;
    } cases[] = {
        {nullptr, "en_US"},       {"C", "en_US"},           {"C.UTF-8", "en_US"},
        {"POSIX", "en_US"},       {"en_GB.UTF-8", "en_US"}, {"de", "de_DE"},
        {"de_DE", "de_DE"},       {"de_DE.UTF-8", "de_DE"}, {"de_AT.ISO8859-1", "de_DE"},
        {"de_DE@euro", "de_DE"},  {"fr", "fr_FR"},          {"fr_CA.UTF-8", "fr_FR"},
        {"fr_FR.ISO8859-1", "fr_FR"}, {"es_MX.utf8", "es_ES"}, {"es", "es_ES"},
        {"it_IT.UTF-8", "it_IT"}, {"it", "it_IT"},          {"pt_PT@euro", "pt_BR"},
        {"pt_BR.UTF-8", "pt_BR"}, {"ja_JP.UTF-8", "en_US"}, {"nl_NL", "en_US"},
    };
    // A null LANG is replaced for the failure message, since a null char pointer must not be
    // streamed.
    for (const Case& c : cases) EXPECT_EQ(Resolve(c.lang), c.want) << (c.lang ? c.lang : "<unset>");
}

// Without trans.conf the table comes from whichever core catalogue is open,
// so every language carries the same one.
TEST_F(ShippedCatalogues, EveryTableMessageIsTheNormalisedTransConf) {
    std::string table = testfiles::Take(ParseTransFile("trans.conf"));
    ASSERT_FALSE(table.empty());
    for (const char* lang : kLanguages) {
        DbTHandle* h = DbTOpen((std::string(lang) + "/CoreString").c_str(), 0);
        // A catalogue without the message would give back the key "999_1", which differs from the
        // table and fails here.
        EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 999, 1)), table)
            << lang;
        DbTClose(h);
    }
}

TEST_F(ShippedCatalogues, EveryLanguageHoldsEveryFetchedMessageFitForItsValues) {
    for (const char* lang : kLanguages) {
        DbTHandle* h = DbTOpen((std::string(lang) + "/CoreString").c_str(), 0);
        ASSERT_EQ(h->iKind, DBT_KIND_TAGGED) << lang;
        for (const NlsCoreMessage& m : NlsCoreMessages()) {
            std::string key = std::to_string(m.set) + "_" + std::to_string(m.number);
            std::string text = testfiles::Take(NlsFetchFormat(h, m.set, m.number));
            // A miss returns the key itself, such as "25_1003", so a text equal to its key means
            // the message is absent.
            EXPECT_NE(text, key) << lang << " lacks " << key;
            EXPECT_NE(text, "Error") << lang << " " << key;
            // A text may use fewer values than are passed or reorder them by position, but not
            // change their types: for "%i %s", "only %d" fits and "%s %d" does not.
            EXPECT_TRUE(NlsFormatFits(text, m.values)) << lang << " " << key;
        }
        // The pick screen's keys: different first characters, no digits.
        std::string save = testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 201));
        std::string cancel = testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 202));
        // Missing messages fail too: "25_201" and "25_202" both start with the digit 2.
        EXPECT_NE(save[0], cancel[0]) << lang;
        EXPECT_FALSE(isdigit(static_cast<unsigned char>(save[0])) ||
                     isdigit(static_cast<unsigned char>(cancel[0])))
            << lang;
        // The help items: "~", the key letter, a blank.
        for (int n = 150; n <= 152; ++n) {
            std::string item = testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 20, n));
            // The size is tested first so the indexing stays inside the text; more than three
            // characters means something follows the blank.
            EXPECT_TRUE(item.size() > 3 && item[0] == '~' && isalpha(item[1]) && item[2] == ' ')
                << lang << " 20/" << n << ": " << item;
        }
        DbTClose(h);
    }
}

TEST_F(ShippedCatalogues, AnInstalledApplicationDirectorySpeaksTheUsersLanguage) {
    std::string tree = NLS_DIST_TREE;
    if (tree.empty()) GTEST_SKIP() << "the distribution is not built here (compress is missing)";
    UseToolDir(tree + "/ARVTvpzz/reloc/vpzz");
    // Resolve resets everything first, so the language is worked out from the directory just set,
    // not the one from SetUp.
    EXPECT_EQ(Resolve("fr_FR.UTF-8"), "fr_FR");
    // Opened in the language just resolved and left in pDrvCoreDB for TearDown to close.
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    ASSERT_NE(pDrvCoreDB, nullptr);
    Nlssprintf(NlsBuf, pDrvCoreDB, 25, 1003, 1, 12);
    EXPECT_STREQ(NlsBuf, "Ce nombre doit être compris entre 1 et 12.");
    Nlssprintf(NlsBuf, pDrvCoreDB, 30, 22, "Velko");
    EXPECT_STREQ(NlsBuf, "Aide Velko");
}

}  // namespace
