// Translation catalogue: the language table and the language of the run,
// catalogue files, fetch modes and their owners, formatted fetches and the
// format check, converters, redirects and the checksum.
#include "nls/nls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "memory/pool.h"
#include "nls/nlsformat.h"
#include "tests/db_testing.h"
#include "tests/test_files.h"

namespace {

class NlsTest : public dbtest::DbDirTest {
  protected:
    void SetUp() override {
        DbDirTest::SetUp();
        const char* lang = getenv("LANG");
        if (lang) savedLang_ = lang;
        // The library's installed data directory of this machine is never
        // read: a test that wants a data directory makes one.
        savedDataDir_ = pNlsDataDir;
        pNlsDataDir = nullptr;
        NlsReset();
    }
    void TearDown() override {
        NlsReset();
        for (DbTHandle** h : {&pDrvCoreDB, &pPrtHelpDB, &pPrtCoreDB}) {
            DbTClose(*h);
            *h = nullptr;
        }
        for (DbTHandle* h : open_) DbTClose(h);
        pNlsDataDir = savedDataDir_;
        if (savedLang_)
            setenv("LANG", savedLang_->c_str(), 1);
        else
            unsetenv("LANG");
        DbDirTest::TearDown();
    }
    void SetLang(const char* value) {
        if (value)
            setenv("LANG", value, 1);
        else
            unsetenv("LANG");
    }
    void WriteTable(const std::string& text) { testfiles::WriteFile(dir_ + "/trans.conf", text); }
    // Stores records in the catalogue lang/name below the tool directory.
    void Put(const std::string& lang, const std::string& name, const std::string& key,
             const std::string& text) {
        mkdir((dir_ + "/db").c_str(), 0777);
        mkdir((dir_ + "/db/" + lang).c_str(), 0777);
        DbTHandle* h = DbTOpen((lang + "/" + name).c_str(), 0);
        ASSERT_EQ(DbmTPutRecord(h, key.c_str(), text.c_str(), static_cast<int>(text.size() + 1)),
                  1);
        DbTClose(h);
    }
    DbTHandle* Open(const std::string& lang, const std::string& name) {
        DbTHandle* h = DbTOpen((dir_ + "/db/" + lang + "/" + name + ".vdb").c_str(), 0);
        open_.push_back(h);
        return h;
    }
    // Stores a record in the catalogue file at path (directories made).
    void PutAt(const std::string& path, const std::string& key, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        DbTHandle* h = DbTOpen(path.c_str(), 0);
        ASSERT_EQ(DbmTPutRecord(h, key.c_str(), text.c_str(), static_cast<int>(text.size() + 1)),
                  1);
        DbTClose(h);
    }
    // Message 25/1 of h, or "<none>" for no handle.
    std::string Text(DbTHandle* h) {
        if (!h) return "<none>";
        return testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1));
    }
    std::optional<std::string> savedLang_;
    std::vector<DbTHandle*> open_;
    const char* savedDataDir_ = nullptr;
};

// The language table --------------------------------------------------------

TEST_F(NlsTest, LanguageTableIsNormalisedWordByWord) {
    // Words come back followed by one blank: "x =y" gives "x = y ", while "x=y" stays one word. A
    // line end directly behind a word is kept, but one behind a comment or a carriage return is
    // lost, which joins two lines. The value of Default gets a line end even where the file has
    // none.
    struct Case {
        const char* file;
        const char* table;
    } cases[] = {
        {"Default en_US\nfr_FR = fr fr_FR\n", "Default en_US \nfr_FR = fr fr_FR \n"},
        {"Default en_US fr_FR = fr\n", "Default en_US \nfr_FR = fr \n"},
        {"  fr_FR\t=fr\r\nde_DE = de", "fr_FR = fr de_DE = de "},
        {"fr_FR = fr # French\nde_DE = de\n", "fr_FR = fr de_DE = de \n"},
        {"# only a comment", ""},
        {"a #x\rb\n", "a b \n"},
        {"x=y\n", "x=y \n"},
        {"x =y\n", "x = y \n"},
    };
    for (const Case& c : cases) {
        WriteTable(c.file);
        EXPECT_EQ(testfiles::Take(ParseTransFile("trans.conf")), c.table) << c.file;
    }
    EXPECT_EQ(ParseTransFile("missing.conf"), nullptr);
    // An empty file counts as no table, just like a missing one.
    testfiles::WriteFile(dir_ + "/empty.conf", "");
    EXPECT_EQ(ParseTransFile("empty.conf"), nullptr);
}

TEST_F(NlsTest, AnOverlongLanguageTableIsCutAtAWordWithAWarning) {
    std::string file;
    // The loop ends near entry 1388, so the longest word, such as "xx_1388", has seven characters.
    // Cutting at a word boundary therefore loses less than the 20 characters allowed below.
    for (int i = 0; file.size() < 20000; ++i) file += "xx_" + std::to_string(i) + " = l" + std::to_string(i) + "\n";
    WriteTable(file);
    testing::internal::CaptureStderr();
    std::string table = testfiles::Take(ParseTransFile("trans.conf"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(table.size(), static_cast<size_t>(NLS_TABLE_MAX));
    EXPECT_GT(table.size(), static_cast<size_t>(NLS_TABLE_MAX) - 20);
    EXPECT_EQ(table.compare(0, 11, "xx_0 = l0 \n"), 0);
    // A blank or line end as the last character shows that no word was split, since every word in
    // the table is followed by a blank.
    EXPECT_TRUE(table.back() == ' ' || table.back() == '\n') << table.substr(table.size() - 20);
    EXPECT_NE(err.find("WARNING: "), std::string::npos) << err;
}

TEST_F(NlsTest, LanguageIsResolvedFromLangAndTheTable) {
    // The name left of "=" is the result, the words to the right are LANG values. Whole words
    // count: "d" does not match "de". In the case with "# French" the comment swallows its line
    // end, so "de" lands on the line of fr_FR and gives fr_FR. A LANG found just in the Default
    // line gives en_US, not the default named there.
    struct Case {
        const char* table;  // trans.conf, or none
        const char* lang;   // LANG, or unset
        const char* want;
    } cases[] = {
        {"Default de_DE\nfr_FR = fr\n", nullptr, "de_DE"},
        {"fr_FR = fr\n", nullptr, "en_US"},
        {"fr_FR = fr_FR.UTF-8\n", "fr_FR.ISO8859-1", "fr_FR"},
        {"fr_FR = fr\n", "fr", "fr_FR"},
        {"Default de_DE\nfr_FR = fr\n", "de_DE", "en_US"},
        {"Default de_DE\nfr_FR = fr\n", "es", "de_DE"},
        {"Default\nfr_FR = fr\n", "es", "en_US"},
        {"fr_FR = fr # French\nde_DE = de\n", "de", "fr_FR"},
        {"fr_FR = fr\nde_DE = de de_DE\n", "de_DE", "de_DE"},
        {"fr_FR = fr\nde_DE = de\n", "d", "en_US"},
        {nullptr, "fr", "en_US"},
    };
    for (const Case& c : cases) {
        NlsReset();
        // Removes the table of the case before, which the case without a table would otherwise
        // read.
        unlink((dir_ + "/trans.conf").c_str());
        if (c.table) WriteTable(c.table);
        SetLang(c.lang);
        EXPECT_STREQ(GetDesiredNLSLang(), c.want) << (c.table ? c.table : "<none>") << " / "
                                                  << (c.lang ? c.lang : "<unset>");
        // The second call must hand out the module's stored answer, the one in pNLSLang.
        EXPECT_EQ(pNLSLang, GetDesiredNLSLang());
    }
    NlsReset();
    EXPECT_EQ(pDrvCoreDB, nullptr);  // the fallback catalogue was the module's
}

// Language names become directories below db/: a word that would lead out
// of it is no language, and is skipped with a warning that names it.
TEST_F(NlsTest, LanguageWordsThatLeadOutOfTheCataloguesAreSkipped) {
    // A catalogue outside db/ that a hostile table would reach.
    ASSERT_EQ(mkdir((dir_ + "/db").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir_ + "/outside").c_str(), 0777), 0);
    DbTHandle* outside = DbTOpen((dir_ + "/outside/CoreString.vdb").c_str(), 0);
    ASSERT_NE(outside, nullptr);
    ASSERT_EQ(DbmTPutRecord(outside, "25_1", "outside", 8), 1);
    DbTClose(outside);
    struct Case {
        const char* table;
        const char* lang;
        const char* want;
        const char* skipped;  // the word the warning names
    } cases[] = {
        {"../outside = fr de\n", "fr", "en_US", "../outside"},
        {"Default de_DE\n../outside = fr\n", "fr", "de_DE", "../outside"},
        {"Default ..\nfr_FR = fr\n", "es", "en_US", ".."},
        {". = fr\n", "fr", "en_US", "."},
        {"a/b = fr\nde_DE = de\n", "fr", "en_US", "a/b"},
        {"Default ../outside\n", "fr", "en_US", "../outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        NlsReset();
        WriteTable(c.table);
        SetLang(c.lang);
        testing::internal::CaptureStderr();
        EXPECT_STREQ(GetDesiredNLSLang(), c.want);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("'") + c.skipped + "' is no language name"), std::string::npos)
            << err;
        DbTHandle* h = NlsOpenDB("CoreString", 0);
        if (h) {
            open_.push_back(h);
            char* text = NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1);
            EXPECT_STRNE(text, "outside");
        }
    }
    // Names that only look alike are languages.
    NlsReset();
    WriteTable("fr..FR = fr\n");
    SetLang("fr");
    EXPECT_STREQ(GetDesiredNLSLang(), "fr..FR");
}

// A language table that someone replaced by a FIFO, a device or a
// directory is refused at once with a warning, and the run goes on as
// without a table; so is one far too large to be a language table.
TEST_F(NlsTest, ALanguageTableThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string table = dir_ + "/trans.conf";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(table.c_str(), 0600), 0); }, "a FIFO, not a regular file"},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", table.c_str()), 0); },
         "a character device, not a regular file"},
        {"directory", [&] { ASSERT_EQ(mkdir(table.c_str(), 0700), 0); },
         "a directory, not a regular file"},
        {"huge file", [&] { testfiles::WriteFile(table, "fr_FR = fr\n" + std::string(1 << 21, '#')); },
         "larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(table);
        c.make();
        EXPECT_EXIT(
            {
                alarm(10);  // an open or read that blocked ends here
                NlsReset();
                SetLang("fr");
                _exit(std::strcmp(GetDesiredNLSLang(), "en_US") == 0 ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), std::string("WARNING: can't .* file, .*/trans.conf: ") + c.says);
    }
}

TEST_F(NlsTest, LanguageIsResolvedOnceAndTheTableReadOnce) {
    WriteTable("fr_FR = fr\nde_DE = de\n");
    SetLang("fr");
    EXPECT_STREQ(GetDesiredNLSLang(), "fr_FR");
    SetLang("de");
    // Either change alone would turn the answer into de_DE, and both together into en_US, so a
    // repeated read of LANG or of the table cannot go unnoticed.
    WriteTable("de_DE = fr\n");
    EXPECT_STREQ(GetDesiredNLSLang(), "fr_FR");
}

TEST_F(NlsTest, WithoutTransConfMessage999_1OfTheEnglishCatalogueIsTheTable) {
    // The record is already in the normalised form that ParseTransFile produces, with a blank
    // behind every word.
    Put("en_US", "CoreString", "999_1", "Default it_IT \nde_DE = de \n");
    SetLang("de");
    EXPECT_STREQ(GetDesiredNLSLang(), "de_DE");
    ASSERT_NE(pDrvCoreDB, nullptr);  // the fallback catalogue stays open for the run
    NlsReset();
    // No line of the table lists "xx", so the Default entry decides. This also shows that the
    // table is found again in the catalogue after a reset.
    SetLang("xx");
    EXPECT_STREQ(GetDesiredNLSLang(), "it_IT");
}

// Catalogue files -----------------------------------------------------------

TEST_F(NlsTest, OpeningAMissingCatalogueGivesNoneOnlyInAnEnglishRun) {
    WriteTable("Default en_US\nfr_FR = fr\n");
    SetLang("C");
    // In an English run there is no further language to fall back to, and the caller gets null for
    // a missing file. In the French run below it gets a usable handle instead.
    EXPECT_EQ(NlsOpenDB("CoreString", 0), nullptr);
    Put("en_US", "CoreString", "25_1", "one");
    DbTHandle* h = NlsOpenDB("CoreString", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1)), "one");
    DbTClose(h);

    NlsReset();
    SetLang("fr");
    h = NlsOpenDB("CoreString", 0);
    ASSERT_NE(h, nullptr);  // empty, and picks up the file once it exists
    EXPECT_STREQ(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1), "25_1");
    // Put creates the file while h is open. The same handle must then find the record, without
    // being opened again.
    Put("fr_FR", "CoreString", "25_1", "un");
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1)), "un");
    DbTClose(h);
}

TEST_F(NlsTest, ARelativeToolDirectoryStillFindsItsCatalogues) {
    Put("en_US", "CoreString", "25_1", "one");
    std::string saved = dir_;
    ASSERT_EQ(chdir(".."), 0);
    // With the parent as working directory, the last part of dir_ is a valid relative path. rel
    // has to stay alive as long as pToolPath points into it.
    std::string rel = dir_.substr(dir_.rfind('/') + 1);
    pToolPath = rel.data();
    SetLang(nullptr);
    DbTHandle* h = NlsOpenDB("CoreString", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1)), "one");
    DbTClose(h);
    // The pointer and the working directory are put back before the test ends, because rel is
    // destroyed here while TearDown still runs.
    pToolPath = dir_.data();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

// An application's tool directory is searched first, then the library's
// data directory: its own catalogues win, the library's core catalogue and
// language table are found without being copied, and a catalogue in neither
// is missing as before.
TEST_F(NlsTest, CataloguesAreSearchedInTheToolDirectoryThenTheDataDirectory) {
    const std::string data = dir_ + "/share/velko";
    PutAt(data + "/db/en_US/CoreString.vdb", "25_1", "library core");
    PutAt(data + "/db/en_US/App.vdb", "25_1", "library app");
    PutAt(data + "/db/de_DE/CoreString.vdb", "25_1", "Bibliothek");
    testfiles::WriteFile(data + "/trans.conf", "Default en_US\nde_DE = de de_DE\n");
    Put("en_US", "App", "25_1", "own app");
    Put("de_DE", "App", "25_1", "eigene");
    struct Case {
        const char* lang;
        const char* name;
        const char* data;  // the data directory, or none
        const char* text;
    } cases[] = {
        {"C", "App", data.c_str(), "own app"},
        {"C", "CoreString", data.c_str(), "library core"},
        {"C", "Missing", data.c_str(), "<none>"},
        {"de_DE.UTF-8", "App", data.c_str(), "eigene"},  // the data directory's table
        {"de_DE.UTF-8", "CoreString", data.c_str(), "Bibliothek"},
        {"C", "CoreString", nullptr, "<none>"},
        {"de_DE", "App", nullptr, "own app"},  // no table at all: en_US
        {"C", "CoreString", dir_.c_str(), "<none>"},  // the tool directory itself
    };
    for (const Case& c : cases) {
        NlsReset();
        SetLang(c.lang);
        pNlsDataDir = c.data;
        DbTHandle* h = NlsOpenDB(c.name, 0);
        EXPECT_EQ(Text(h), c.text) << c.lang << " " << c.name << " " << (c.data ? c.data : "none");
        DbTClose(h);
    }
    // Without a table and a core catalogue of its own, the language table
    // of message 999/1 comes from the data directory's core catalogue.
    std::filesystem::remove(data + "/trans.conf");
    PutAt(data + "/db/en_US/CoreString.vdb", "999_1", "de_DE = de \n");
    NlsReset();
    pNlsDataDir = data.c_str();
    SetLang("de");
    EXPECT_STREQ(GetDesiredNLSLang(), "de_DE");
    EXPECT_NE(pDrvCoreDB, nullptr);
    // Once the tool directory has a catalogue of its own, it is the one.
    NlsReset();
    SetLang("C");
    Put("en_US", "CoreString", "25_1", "own core");
    DbTHandle* h = NlsOpenDB("CoreString", 0);
    EXPECT_EQ(Text(h), "own core");
    DbTClose(h);
}

// A catalogue file opened by its path, wherever it lies and whatever the
// language; a missing or empty file gives none.
TEST_F(NlsTest, ACatalogueIsOpenedByPath) {
    PutAt(dir_ + "/elsewhere/texts.vdb", "25_1", "by path");
    SetLang("de");
    for (const std::string& path : {dir_ + "/elsewhere/texts.vdb", std::string("elsewhere/texts.vdb"),
                                    std::string("./elsewhere/texts.vdb"), dir_ + "/elsewhere/texts"}) {
        DbTHandle* h = NlsOpenDBPath(path.c_str(), 0);
        EXPECT_EQ(Text(h), "by path") << path;
        DbTClose(h);
    }
    testfiles::WriteFile(dir_ + "/elsewhere/empty.vdb", "");
    EXPECT_EQ(NlsOpenDBPath((dir_ + "/elsewhere/empty.vdb").c_str(), 0), nullptr);
    EXPECT_EQ(NlsOpenDBPath((dir_ + "/elsewhere/none.vdb").c_str(), 0), nullptr);
    EXPECT_EQ(NlsOpenDBPath("", 0), nullptr);
    EXPECT_EQ(NlsOpenDBPath(nullptr, 0), nullptr);
}

// A program in <prefix>/bin takes <prefix>/share/velko as the data
// directory when it is there.
TEST_F(NlsTest, TheDataDirectoryIsFoundBesideAProgramsDirectory) {
    std::filesystem::create_directories(dir_ + "/prefix/bin");
    pNlsDataDir = "/somewhere";
    EXPECT_STREQ(NlsUseDataDirOf((dir_ + "/prefix/bin").c_str()), "/somewhere");
    std::filesystem::create_directories(dir_ + "/prefix/share/velko/db");
    EXPECT_EQ(std::string(NlsUseDataDirOf((dir_ + "/prefix/bin").c_str())),
              dir_ + "/prefix/bin/../share/velko");
}

// Fetches -------------------------------------------------------------------

TEST_F(NlsTest, FetchModesReturnTheOwnersTheirTexts) {
    Put("en_US", "CoreString", "25_1", "hello");
    Put("en_US", "CoreString", "name", "by key");
    DbTHandle* h = Open("en_US", "CoreString");
    // The fetch is not told the size of the buffer, so a caller must provide NLS_VALUE_SIZE bytes.
    char out[NLS_VALUE_SIZE];

    // Found, no output buffer: a new pool copy for the caller.
    char* a = NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1);
    char* b = NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(testfiles::Take(a), "hello");
    EXPECT_EQ(testfiles::Take(b), "hello");
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_KEY, "name")), "by key");
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_KEY_2, "name")), "by key");
    // The owned mode gives the caller a text of its own even though a buffer is passed, so the
    // result is taken like the ones above.
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, out, NLS_BY_NUMBER_OWNED, 25, 1)), "hello");

    // Found, output buffer: the buffer.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(NlsFetchString(h, out, NLS_BY_NUMBER, 25, 1), out);
    EXPECT_STREQ(out, "hello");

    // Missing: the key text, also in the output buffer.
    char* miss = NlsFetchString(h, out, NLS_BY_NUMBER, 25, 2);
    EXPECT_STREQ(miss, "25_2");
    EXPECT_STREQ(out, "25_2");
    EXPECT_NE(miss, out);
    const char* key = "nothing";
    EXPECT_EQ(NlsFetchString(h, nullptr, NLS_BY_KEY, key), key);
    EXPECT_STREQ(NlsFetchString(h, nullptr, NLS_BY_NUMBER_OWNED, 7, 8), "7_8");
    // Callers may release whatever a fetch returned, found or not. The next fetch proves that the
    // module's text survived.
    NlsReleaseText(miss);  // the module's own: left alone
    EXPECT_STREQ(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 2), "25_2");

    // No catalogue.
    EXPECT_STREQ(NlsFetchString(nullptr, nullptr, NLS_BY_KEY, "name"), "Error");
    // Without a catalogue, set 0 gives "Error", while any other set tried here gives its key, such
    // as "25_3".
    EXPECT_STREQ(NlsFetchString(nullptr, nullptr, NLS_BY_NUMBER, 0, 3), "Error");
    EXPECT_STREQ(NlsFetchString(nullptr, nullptr, NLS_BY_NUMBER, 25, 3), "25_3");
    EXPECT_STREQ(NlsFetchString(h, nullptr, 9), "Error");
    EXPECT_STREQ(NlsFetchString(h, nullptr, NLS_BY_KEY, static_cast<const char*>(nullptr)), "Error");
    const char* empty = "";
    // An empty key is returned as the very pointer passed in, not as "Error".
    EXPECT_EQ(NlsFetchString(h, out, NLS_BY_KEY, empty), empty);
    char* error = NlsFetchString(nullptr, nullptr, NLS_BY_KEY, "x");
    NlsReleaseText(error);
    EXPECT_STREQ(NlsFetchString(nullptr, nullptr, NLS_BY_KEY, "x"), "Error");
}

// A catalogue handle asks its file's status once per tick of the coarse
// clock: a change this process makes through any handle is seen by the next
// fetch, one from another process by the first fetch of a later tick; a
// handle without refresh keeps its texts.
TEST_F(NlsTest, AChangedCatalogueIsSeenByTheNextFetchThatMaySeeIt) {
    Put("en_US", "CoreString", "25_1", "one");
    DbTHandle* h = Open("en_US", "CoreString");
    DbTHandle* held = DbTOpen((dir_ + "/db/en_US/CoreString.vdb").c_str(), DBT_NO_REFRESH);
    open_.push_back(held);
    char out[NLS_VALUE_SIZE];
    EXPECT_STREQ(NlsFetchString(h, out, NLS_BY_NUMBER, 25, 1), "one");

    Put("en_US", "CoreString", "25_1", "two");  // another handle of this process
    EXPECT_STREQ(NlsFetchString(h, out, NLS_BY_NUMBER, 25, 1), "two");
    EXPECT_STREQ(NlsFetchString(h, out, NLS_BY_NUMBER, 25, 2), "25_2");

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        DbTHandle* other = DbTOpen("en_US/CoreString", 0);
        _exit(DbmTPutRecord(other, "25_2", "three", 6) == 1 ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(status, 0);
    struct timespec start, now;
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &start), 0);
    do {
        usleep(200);
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
    } while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
    EXPECT_STREQ(NlsFetchString(h, out, NLS_BY_NUMBER, 25, 2), "three");
    EXPECT_STREQ(NlsFetchString(h, out, NLS_BY_NUMBER, 25, 1), "two");

    EXPECT_STREQ(NlsFetchString(held, out, NLS_BY_NUMBER, 25, 1), "one");
    EXPECT_STREQ(NlsFetchString(held, out, NLS_BY_NUMBER, 25, 2), "25_2");
}

// The key of a fetch by number is "%d_%d" of set and number, short or long,
// signed or not: a stored text is found under it and a miss gives it back.
TEST_F(NlsTest, KeysBuiltFromSetAndNumberAreTheirDecimalForms) {
    // Each key of nine bytes or more with its end mark follows a longer one,
    // whose characters are still in the key buffer after it.
    const std::vector<std::pair<int, int>> cases = {
        {1, 1},           {25, 1031},       {999, 1},        {99, 9999},    {9, 99999},
        {INT_MAX, INT_MAX}, {99, 99999},    {INT_MIN, INT_MIN}, {1, 999999}, {12345, 6},
        {0, 5},           {5, 0},           {-3, 7},         {4, -12},      {10, 10},
        {1000, 1000},
    };
    mkdir((dir_ + "/db").c_str(), 0777);
    mkdir((dir_ + "/db/en_US").c_str(), 0777);
    DbTHandle* w = DbTOpen("en_US/CoreString", 0);
    for (size_t i = 0; i < cases.size(); i += 2) {  // every other one is stored
        std::string key = std::to_string(cases[i].first) + "_" + std::to_string(cases[i].second);
        std::string text = "text of " + key;
        ASSERT_EQ(DbmTPutRecord(w, key.c_str(), text.c_str(), static_cast<int>(text.size() + 1)), 1);
    }
    DbTClose(w);
    DbTHandle* h = Open("en_US", "CoreString");
    char out[NLS_VALUE_SIZE];
    for (size_t i = 0; i < cases.size(); ++i) {
        auto [set, number] = cases[i];
        std::string key = std::to_string(set) + "_" + std::to_string(number);
        SCOPED_TRACE(key);
        std::string want = i % 2 == 0 ? "text of " + key : key;
        EXPECT_EQ(std::string(NlsFetchString(h, out, NLS_BY_NUMBER, set, number)), want);
        EXPECT_EQ(std::string(out), want);
        EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER_OWNED, set, number)), want);
    }
}

// A fetch into a buffer is a bounded string copy of the value's length
// whatever that length and wherever its zero bytes are: the text up to its
// first zero byte, zero bytes for the rest of the length, an end mark after
// a value that has none, and nothing written past the length.
TEST_F(NlsTest, AFetchIntoABufferIsABoundedCopyOfTheValue) {
    mkdir((dir_ + "/db").c_str(), 0777);
    mkdir((dir_ + "/db/en_US").c_str(), 0777);
    std::vector<std::string> values;
    for (size_t len = 1; len <= 70; ++len) {
        std::string text;
        for (size_t k = 0; k + 1 < len; ++k) text += static_cast<char>('a' + k % 26);
        values.push_back(text + '\0');                      // ended, the rule
        values.push_back(text + static_cast<char>('A'));    // no end mark
        for (size_t zero : {size_t{0}, len / 3, len / 2, len > 1 ? len - 2 : 0}) {
            std::string holed = text + '\0';
            holed[zero] = '\0';  // a zero byte before the last
            values.push_back(holed);
        }
    }
    values.push_back(std::string(NLS_VALUE_SIZE, 'm'));                 // the whole buffer, no end mark
    values.push_back(std::string(NLS_VALUE_SIZE - 1, 'n') + '\0');      // the whole buffer, ended
    DbTHandle* w = DbTOpen("en_US/CoreString", 0);
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(DbmTPutRecord(w, ("1_" + std::to_string(i + 1)).c_str(), values[i].data(),
                                static_cast<int>(values[i].size())),
                  1);
    DbTClose(w);
    DbTHandle* h = Open("en_US", "CoreString");
    std::vector<char> out(NLS_VALUE_SIZE + 32);
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string& v = values[i];
        SCOPED_TRACE(testing::Message() << "value " << i << " of " << v.size() << " bytes");
        std::vector<char> want(out.size(), 'x');
        size_t n = strnlen(v.data(), v.size());
        std::copy(v.begin(), v.begin() + static_cast<long>(n), want.begin());
        if (n < v.size())
            std::fill(want.begin() + static_cast<long>(n), want.begin() + static_cast<long>(v.size()), '\0');
        else
            want[n == NLS_VALUE_SIZE ? n - 1 : n] = '\0';
        std::fill(out.begin(), out.end(), 'x');
        EXPECT_EQ(NlsFetchString(h, out.data(), NLS_BY_NUMBER, 1, static_cast<int>(i + 1)), out.data());
        EXPECT_EQ(out, want);
    }
}

TEST_F(NlsTest, LongValuesNeverOverrunTheValueBuffer) {
    std::string big(5000, 'v');
    Put("en_US", "CoreString", "25_1", big);
    DbTHandle* h = Open("en_US", "CoreString");
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER, 25, 1)), big);
    EXPECT_EQ(testfiles::Take(NlsFetchString(h, nullptr, NLS_BY_NUMBER_OWNED, 25, 1)), big);
    std::string out(NLS_VALUE_SIZE, 'x');
    EXPECT_EQ(NlsFetchString(h, out.data(), NLS_BY_NUMBER, 25, 1), out.data());
    // The buffer receives at most NLS_VALUE_SIZE - 1 characters and the terminating zero; the two
    // fetches without a buffer return all 5000.
    EXPECT_EQ(std::string(out.c_str()), big.substr(0, NLS_VALUE_SIZE - 1));
}

// Formats -------------------------------------------------------------------

TEST_F(NlsTest, FormatSignaturesNameEveryValueAndRefuseTheUnsafe) {
    // The signature has one letter per value that printf would read, in the order of the
    // arguments. "%-*.*s|%+08.3e" gives "iisd": width, precision, text, double. "%2$s %1$d %2$s"
    // gives "is", since positions sort the values and a repeat counts once. "%2$d" is refused
    // because nothing tells the type of value 1, and "%1$d %1$s" because one value would have two
    // types.
    struct Case {
        const char* text;
        const char* sig;  // none: refused
    } cases[] = {
        {"plain 100%%", ""},
        {"%d %i %u %x %c %hhd", "iiiiii"},
        {"%ld %lld %zu %jd %td %Lf %f %lf", "lqzjtDdd"},
        {"%s %p %lc %ls %m", "spCS"},
        {"%-*.*s|%+08.3e", "iisd"},
        {"%2$s %1$d %2$s", "is"},
        {"%1$*2$d", "ii"},
        {"%*2$d%1$d", nullptr},
        {"%n", nullptr},
        {"%hhn", nullptr},
        {"%1$n", nullptr},
        {"%y", nullptr},
        {"100%", nullptr},
        {"%hf", nullptr},
        {"%1$d %s", nullptr},
        {"%2$d", nullptr},
        {"%1$d %1$s", nullptr},
        {"%0$d", nullptr},
        {"%99$d", nullptr},
        {"%lllld", nullptr},
    };
    for (const Case& c : cases) {
        std::string sig;
        bool ok = NlsFormatSignature(c.text, sig);
        if (c.sig) {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(sig, c.sig) << c.text;
        } else {
            EXPECT_FALSE(ok) << c.text << " gave " << sig;
        }
    }
    EXPECT_TRUE(NlsFormatFits("%d of %s", "%i %s"));
    // A text may leave out values at the end, since printf ignores surplus arguments. It may not
    // ask for more than the reference has, nor for another type at the same position.
    EXPECT_TRUE(NlsFormatFits("only %d", "%i %s"));
    EXPECT_TRUE(NlsFormatFits("%2$s %1$x", "%i %s"));
    EXPECT_FALSE(NlsFormatFits("%s %d", "%i %s"));
    EXPECT_FALSE(NlsFormatFits("%d %s %s", "%i %s"));
    // A long and an int are different values to printf, so the length modifier counts as part of
    // the type.
    EXPECT_FALSE(NlsFormatFits("%ld", "%i"));
}

TEST_F(NlsTest, FormattedFetchesUseOnlyTextsThatFitTheirValues) {
    SetLang("fr");
    WriteTable("fr_FR = fr\n");
    Put("en_US", "CoreString", "25_1003", "This number must be between %i to %i.");
    Put("en_US", "CoreString", "40_1", "Count %d of %s");
    Put("fr_FR", "CoreString", "25_1003", "Entre %d et %d.");
    Put("fr_FR", "CoreString", "25_1009", "Saisie \"%s\" %n");
    Put("fr_FR", "CoreString", "25_1017", "Menu %d");      // the menus pass a text
    Put("fr_FR", "CoreString", "30_42", "De %2$d a %1$d"); // positions may change order
    Put("fr_FR", "CoreString", "40_1", "Compte %d de %s");
    // Neither this text nor 40_3 has an English counterpart. This one wants a value and is
    // refused; 40_3 wants none and is accepted.
    Put("fr_FR", "CoreString", "40_2", "Sans reference %s");
    Put("fr_FR", "CoreString", "40_3", "Sans reference");
    Put("fr_FR", "Other", "40_1", "Compte %s");
    // Each catalogue is checked against the English one of the same name: 40/1 takes a single text
    // here, but a number and a text in CoreString.
    Put("en_US", "Other", "40_1", "Count %s");
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    DbTHandle* other = NlsOpenDB("Other", 0);
    open_.push_back(other);

    Nlssprintf(NlsBuf, pDrvCoreDB, 25, 1003, 1, 12);
    EXPECT_STREQ(NlsBuf, "Entre 1 et 12.");
    // The values are still passed in the order 1, 8; the positions in the translation print the
    // second one first.
    Nlssprintf(NlsBuf, pDrvCoreDB, 30, 42, 1, 8);
    EXPECT_STREQ(NlsBuf, "De 8 a 1");
    Nlssprintf(NlsBuf, pDrvCoreDB, 40, 1, 3, "x");
    EXPECT_STREQ(NlsBuf, "Compte 3 de x");
    Nlssprintf(NlsBuf, pDrvCoreDB, 40, 3);
    EXPECT_STREQ(NlsBuf, "Sans reference");
    Nlssprintf(NlsBuf, other, 40, 1, "y");
    EXPECT_STREQ(NlsBuf, "Compte y");
    struct Refused {
        int set, number;
    } refused[] = {{25, 1009}, {25, 1017}, {40, 2}, {25, 1}};
    for (const Refused& r : refused) {
        Nlssprintf(NlsBuf, pDrvCoreDB, r.set, r.number, "text", "text", "text");
        EXPECT_STREQ(NlsBuf, "Error") << r.set << "/" << r.number;
        testing::internal::CaptureStdout();
        Nlsfprintf(stdout, pDrvCoreDB, r.set, r.number, "text", "text", "text");
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error");
        EXPECT_EQ(testfiles::Take(NlsFetchFormat(pDrvCoreDB, r.set, r.number)),
                  r.number == 1 ? "25_1" : "Error");
    }
    EXPECT_EQ(testfiles::Take(NlsFetchFormat(pDrvCoreDB, 25, 1003)), "Entre %d et %d.");

    char small[8];
    // "Compte 12345 de long text" is cut to the 7 characters that fit before the terminating zero.
    Nlssnprintf(small, sizeof small, pDrvCoreDB, 40, 1, 12345, "long text");
    EXPECT_STREQ(small, "Compte ");
    Nlssnprintf(small, sizeof small, nullptr, 40, 1);
    EXPECT_STREQ(small, "Error");
    testing::internal::CaptureStdout();
    Nlsfprintf(stdout, pDrvCoreDB, 25, 1003, 2, 5);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Entre 2 et 5.");
}

TEST_F(NlsTest, TheCoreCatalogueIsCheckedAgainstTheEnginesValuesEvenInEnglish) {
    Put("en_US", "CoreString", "25_1003", "Between %s and %s");  // the engine passes ints
    Put("en_US", "CoreString", "25_1000", "Press <Return> to continue");
    Put("en_US", "CoreString", "41_1", "Own %s");                // its own reference
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    // Printing two ints through "%s" would make printf use them as pointers, so the English text
    // is not exempt from the check.
    Nlssprintf(NlsBuf, pDrvCoreDB, 25, 1003, 1, 2);
    EXPECT_STREQ(NlsBuf, "Error");
    Nlssprintf(NlsBuf, pDrvCoreDB, 25, 1000);
    EXPECT_STREQ(NlsBuf, "Press <Return> to continue");
    Nlssprintf(NlsBuf, pDrvCoreDB, 41, 1, "text");
    EXPECT_STREQ(NlsBuf, "Own text");
}

// Converters ----------------------------------------------------------------

TEST_F(NlsTest, TemplatesTakeTheirTextsFromTheSetInOrder) {
    Put("en_US", "CoreString", "40_1", "Name");
    Put("en_US", "CoreString", "40_3", std::string(3000, 'w'));
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    char out[64];
    // The n-th "%s" takes message n of the set: 40/1 is "Name", and 40/2 is missing, so its key
    // appears.
    EXPECT_STREQ(NlsGuiStrCvt("%s: %s", 40, out, sizeof out), "Name: 40_2");
    // Other percent signs are copied as they stand and use up no message number: the "%s" behind
    // "%d" still gets 40/1.
    EXPECT_STREQ(NlsGuiStrCvt("100% %d %s", 40, out, sizeof out), "100% %d Name");
    // Size 7 leaves room for 6 characters, so "Name40_2" ends after "Name40".
    EXPECT_STREQ(NlsGuiStrCvt("%s%s", 40, out, 7), "Name40");
    EXPECT_STREQ(NlsGuiStrCvt("%s %s %s", 40, out, sizeof out),
                 ("Name 40_2 " + std::string(53, 'w')).c_str());
    std::string big(2000, 'x');
    // Each inserted message has its own limit of NLS_GUI_TEXT_SIZE - 1 characters, whatever room
    // the output has left; the closing ">" is still written.
    EXPECT_EQ(std::string(NlsGuiStrCvt("<%s%s%s>", 40, big.data(), 2000)),
              "<Name40_2" + std::string(NLS_GUI_TEXT_SIZE - 1, 'w') + ">");
    EXPECT_EQ(NlsGuiStrCvt("x", 40, nullptr, 10), nullptr);
}

TEST_F(NlsTest, MenuItemsGetPoolCopiesCutTo127Characters) {
    Put("en_US", "CoreString", "25_300", "First");
    Put("en_US", "CoreString", "25_302", std::string(300, 'z'));
    Put("en_US", "CoreString", "25_400", "_one,_two");
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    TextMenuItem items[3] = {};
    // Item i takes message 300 + i of set 25, and the result is the number of items. The missing
    // 25/301 gives a copy of its key, so every text can be released in the same way.
    EXPECT_EQ(NlsTtyMenuItemCvt(items, 300, 3), 3);
    EXPECT_EQ(testfiles::Take(const_cast<char*>(items[0].pText)), "First");
    EXPECT_EQ(testfiles::Take(const_cast<char*>(items[1].pText)), "25_301");
    EXPECT_EQ(testfiles::Take(const_cast<char*>(items[2].pText)), std::string(127, 'z'));
    EXPECT_EQ(NlsTtyMenuItemStateCvt(items, 400, 1), 1);
    items[0].pStateList[0] = ' ';  // writable
    EXPECT_EQ(testfiles::Take(items[0].pStateList), " one,_two");
    // The first message number goes with the first item passed, so items[1] gets 25/300 here.
    EXPECT_EQ(NlsTtyMenuItemPromptCvt(items + 1, 300, 1), 1);
    EXPECT_EQ(testfiles::Take(const_cast<char*>(items[1].pPrompt)), "First");
    char* place = nullptr;
    char* text = NlsTtyMenuCvt(&place, 300);
    // The stored and the returned pointer are the same text, which must be released once. The
    // place may also be null, as the last line shows.
    EXPECT_EQ(text, place);
    EXPECT_EQ(testfiles::Take(text), "First");
    EXPECT_EQ(testfiles::Take(NlsTtyMenuCvt(nullptr, 9)), "25_9");
}

// Redirects -----------------------------------------------------------------

TEST_F(NlsTest, RedirectsAreFoundByTheirSuffixInAnyCase) {
    struct Case {
        const char* text;
        const char* name;  // none: no redirect
        const char* rest;  // the text afterwards
    } cases[] = {
        {"see $$printing.redirect", "printing", "see $$printing"},
        {"see $$printing.REDIRECT now", "printing", "see $$printing"},
        {"see $$printing.txt", nullptr, "see $$printing.txt"},
        {"see $$printing", nullptr, "see $$printing"},
        {"see printing.redirect", nullptr, "see printing.redirect"},
        {"$$.redirect", "", "$$"},
    };
    for (const Case& c : cases) {
        // The search writes into the text, so it needs a modifiable copy. On a hit the text ends
        // before the suffix, which also drops whatever followed it, such as " now". Without a hit
        // it is left as it was.
        std::string text = c.text;
        char* name = FindRedirect(text.data());
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.text;
        else
            EXPECT_EQ(name, nullptr) << c.text;
        EXPECT_STREQ(text.c_str(), c.rest) << c.text;
    }
}

TEST_F(NlsTest, ARedirectIsReplacedByTheHelpRecordItNames) {
    Put("en_US", "Help", "printing", "How to print");
    pPrtHelpDB = NlsOpenDB("Help", 0);
    // The help record replaces the text in place, so the buffer needs the full value size and not
    // just room for the redirect.
    char buf[NLS_VALUE_SIZE] = "see $$printing.Redirect";
    EXPECT_EQ(CheckForRedirect(buf), TmpKey);
    EXPECT_STREQ(TmpKey, "printing");
    EXPECT_STREQ(buf, "How to print");

    // No help record has this name, so the name itself becomes the text.
    strcpy(buf, "see $$scanning.redirect");
    EXPECT_EQ(CheckForRedirect(buf), TmpKey);
    EXPECT_STREQ(buf, "scanning");

    // A name of NLS_TMPKEY_SIZE characters leaves no room in TmpKey for the terminating zero. It
    // is refused and the buffer stays whole, suffix included; one character less is accepted.
    std::string longName(NLS_TMPKEY_SIZE, 'n');
    std::string text = "see $$" + longName + ".redirect";
    strcpy(buf, text.c_str());
    EXPECT_EQ(CheckForRedirect(buf), nullptr);
    EXPECT_EQ(buf, text);
    longName.pop_back();
    strcpy(buf, ("$$" + longName + ".redirect").c_str());
    EXPECT_EQ(CheckForRedirect(buf), TmpKey);
    EXPECT_EQ(std::string(TmpKey), longName);

    strcpy(buf, "plain text");
    EXPECT_EQ(CheckForRedirect(buf), nullptr);
    EXPECT_STREQ(buf, "plain text");

    DbTClose(pPrtHelpDB);
    // Cleared so that TearDown does not close the handle again, and so that the next call runs
    // without a help catalogue. The name then stands in for the text, as for a missing record.
    pPrtHelpDB = nullptr;
    strcpy(buf, "see $$printing.redirect");
    EXPECT_EQ(CheckForRedirect(buf), TmpKey);
    EXPECT_STREQ(buf, "printing");
}

// Checksum ------------------------------------------------------------------

TEST_F(NlsTest, ChecksumIsTheWeightedAndThePlainSumInHexadecimal) {
    // The first eight digits weight each byte by the square of its position, counted from 1: 97 +
    // 4 * 98 + 9 * 99 = 1380 = 0x564. The last eight are the plain sum, 97 + 98 + 99 = 294 =
    // 0x126.
    EXPECT_STREQ(NlsCalcStrVal("abc"), "0000056400000126");
    EXPECT_STREQ(NlsCalcStrVal(""), "0000000000000000");
    // Bytes above 127 count negative: -1 * 1 and -2 * 4 + ...
    EXPECT_STREQ(NlsCalcStrVal("\xff"), "FFFFFFFFFFFFFFFF");
    // The byte 0x80 counts as -128: the weighted sum is 97 - 4 * 128 = -415, the plain one 97 -
    // 128 = -31, both shown as 32-bit two's complement.
    EXPECT_STREQ(NlsCalcStrVal("a\x80"), "FFFFFE61FFFFFFE1");
    // Both sums wrap at 32 bits.
    std::string longText(5000, '\x7f');
    // Unsigned arithmetic makes the wrap at 32 bits well defined, so this loop can serve as the
    // reference.
    uint32_t plain = 0, weighted = 0;
    for (uint32_t i = 1; i <= 5000; ++i) {
        plain += 127;
        weighted += i * i * 127u;
    }
    char want[17];
    snprintf(want, sizeof want, "%08X%08X", weighted, plain);
    EXPECT_STREQ(NlsCalcStrVal(longText.c_str()), want);
    char* first = NlsCalcStrVal("abc");
    // A caller that needs a checksum after the next call must copy it first.
    EXPECT_EQ(NlsCalcStrVal("x"), first);  // one buffer, overwritten
}

}  // namespace
