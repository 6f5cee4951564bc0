// menus_testing.h - what the text-menu engine's tests share: a core
// catalogue with the English texts, and standard input and output of a test
// redirected to files.
#ifndef VELKO_TESTS_MENUS_TESTING_H
#define VELKO_TESTS_MENUS_TESTING_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db/dbt.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/messages.h"
#include "scratch_dir.h"
#include "test_files.h"

namespace menutest {

// The texts the engine fetches, as the English catalogue gives them.
inline const std::vector<std::pair<const char*, const char*>>& EnglishTexts() {
    static const std::vector<std::pair<const char*, const char*>> texts = {
        {"25_230", " or s for store settings in a file"},
        {"25_231", " or h for help"},
        {"25_232", " or <Return> to exit"},
        {"25_270", " ["},
        {"25_271", "1 only"},
        {"25_510", "Enter a selection%s%s%s: "},
        {"25_1000", "Press <Return> to continue"},
        {"25_1001", "\nPress <Return> to continue "},
        {"25_1002",
         "\n'%c' is not a valid name character. \nOnly alphanumeric character, '-', and '_' are "
         "valid: \n"},
        {"25_1003", "This number must be between %i to %i."},
        {"25_1004", "This number must be between %x to %x."},
        {"25_1006", "Invalid character '%c'\nThis text may contain \"0123456789.\""},
        {"25_1007", "Invalid character '%c'\nThis text may contain \"abc..zABC..Z012..9%s\""},
        {"25_1008", "Invalid character '%c'\nThis text may contain \"abc..zABC..Z%s\""},
        {"25_1009", "Invalid entry \"%s\""},
        {"25_1010", "Invalid character %c\n%c was expected after \"%s\""},
        {"25_1011", "\nAll names must be set before applying setup.\nPress <Return> to continue"},
        {"25_1016", "reading from standard input"},
        {"25_1017", "\nDo you want to return to %s menu"},
        {"25_1018", "\nDo you want to exit %s"},
        {"25_1020", "Only one '.' may be entered."},
        {"25_1024", "This number must be between %Lg to %Lg."},
        {"30_42", "This text length must be from %i to %i characters long."},
        {"30_44", "This text must be %i characters long."},
    };
    return texts;
}

// An item of a test menu: its text, kind and state; nothing saved by an S
// effect (-1).
inline TextMenuItem Item(const char* text, int kind, int state = TMS_NORMAL) {
    TextMenuItem item{};
    item.pText = text;
    item.kind = kind;
    item.state = state;
    item.savedValue = -1;
    return item;
}

// A scratch directory with the core catalogue in it, opened as pDrvCoreDB
// for the test's lifetime; my_name is "menutest".
class MenuTest : public scratch::DirTest {
  protected:
    MenuTest() : DirTest("menutest_") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DirTest::SetUp());
        std::string path = dir_ + "/CoreString.vdb";
        DbTHandle* h = DbTOpen(path.c_str(), 0);
        ASSERT_NE(h, nullptr);
        for (const auto& [key, text] : EnglishTexts())
            ASSERT_EQ(DbmTPutRecord(h, key, text, static_cast<int>(std::strlen(text)) + 1), 1);
        pDrvCoreDB = h;
        my_name_ = my_name;
        my_name = "menutest";
        flExitTextMenu = false;
    }
    void TearDown() override {
        DbTClose(pDrvCoreDB);
        pDrvCoreDB = nullptr;
        my_name = my_name_;
        if (!stdinFile_.empty()) {
            if (!std::freopen("/dev/null", "r", stdin)) std::abort();
        }
        DirTest::TearDown();
    }

    // Standard input reads text from now on.
    void Input(const std::string& text) {
        stdinFile_ = dir_ + "/stdin";
        testfiles::WriteFile(stdinFile_, text);
        if (!std::freopen(stdinFile_.c_str(), "r", stdin)) std::abort();
    }

    // Runs f with standard output captured; returns what it printed.
    template <typename F>
    std::string Output(F f) {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        f();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    std::string stdinFile_;
    const char* my_name_ = nullptr;
};

}  // namespace menutest

#endif
