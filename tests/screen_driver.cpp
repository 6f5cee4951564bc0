// screen_driver - the screen image and the pick screen in a program of its
// own, for tests/screen_test.cpp to run in a terminal of
// tests/pty_harness.h. A core catalogue with the English texts and short
// pick-screen texts (for narrow terminals) is made in a scratch directory
// for the run.
//
//   screen_driver pick choice|multi STATES VALUE
//     a menu of one item "Paper size" of that kind with the state list
//     STATES and the value VALUE runs the pick screen; then
//     "value V calls N" (the item's value, the callback's calls).
//   screen_driver too-small choice|multi STATES VALUE
//     the same item: the pick screen's first page on its own, then
//     "shown R" (its result); then the pick screen, then
//     "returned value V".
//   screen_driver image
//     writes, fills and frames an image of the terminal's size (which must
//     be 20 x 8) and numbers it; exit status 1 for another size, 2 when the
//     numbers were not written.
//   screen_driver box-wait
//     a message box that waits for Return, then "done" at the write
//     position.
//
// Exit status 0 unless said above; 3 for bad arguments or a catalogue that
// cannot be made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "memory/pool.h"
#include "menus/screen.h"
#include "menus/textmenu.h"
#include "menus_testing.h"

namespace {

// The pick screen's texts, short enough for narrow test terminals.
const std::pair<const char*, const char*> kPickTexts[] = {
    {"25_201", "s=Save"},
    {"25_202", "c=Cancel"},
    {"25_203", "Selection: %s"},
    {"25_204", "Selection: %s..."},
    {"25_205", "Option: "},
    {"25_206", "The terminal is too small for this screen.\n"},
    {"25_207", "It has %d columns and %d rows;\n"},
    {"25_208", "at least %d columns and %d rows are needed.\n"},
};

int g_calls = 0;
int CountCall(TextMenu*, TextMenuItem*) {
    ++g_calls;
    return 0;
}

// The catalogue of the run, open as pDrvCoreDB while it lives.
class Catalogue {
  public:
    Catalogue() {
        char dir[] = "/tmp/screen_driver_XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        DbTHandle* h = DbTOpen((dir_ + "/CoreString.vdb").c_str(), 0);
        if (!h) return;
        bool ok = true;
        for (const auto& [key, text] : menutest::EnglishTexts())
            ok = ok && DbmTPutRecord(h, key, text, static_cast<int>(strlen(text)) + 1) == 1;
        for (const auto& [key, text] : kPickTexts)
            ok = ok && DbmTPutRecord(h, key, text, static_cast<int>(strlen(text)) + 1) == 1;
        if (!ok) {
            DbTClose(h);
            return;
        }
        pDrvCoreDB = h;
        my_name = "menutest";
        flExitTextMenu = false;
    }
    ~Catalogue() {
        if (pDrvCoreDB) DbTClose(pDrvCoreDB);
        pDrvCoreDB = nullptr;
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    bool Ready() const { return pDrvCoreDB != nullptr; }

  private:
    std::string dir_;
};

// A menu of one choice item, made ready by InitMenu and then given the value.
struct PickMenu {
    PickMenu(int kind, const char* states, int value) {
        snprintf(states_, sizeof states_, "%s", states);
        items[0] = TextMenuItem{};
        items[0].pText = "Paper size";
        items[0].kind = kind;
        items[0].pStateList = states_;
        items[0].defValue.i = value;
        items[0].value.i = value;
        items[0].callback = CountCall;
        items[1] = TextMenuItem{};
        menu = TextMenu{};
        menu.pTitle = "Test";
        menu.pItems = items;
        InitMenu(&menu);
        items[0].value.i = value;
    }
    char states_[512];
    TextMenuItem items[2];
    TextMenu menu;
};

int Pick(PickMenu& m) {
    ProcessStateValue(&m.menu, 0, nullptr);
    printf("\nvalue %d calls %d\n", m.items[0].value.i, g_calls);
    return 0;
}

int TooSmall(PickMenu& m) {
    uint32_t unavailable = 0;
    int shown = PrintPickOneManyScreen(&m.items[0], &unavailable, 0);
    printf("shown %d\n", shown);
    ProcessStateValue(&m.menu, 0, nullptr);
    printf("returned value %d\n", m.items[0].value.i);
    return 0;
}

// The image on its own: writing, filling, the box over it.
int Image() {
    ScreenImage* image = GetTermInfo(nullptr);
    if (!image || image->width != 20 || image->height != 8) return 1;
    ClearScreen(image);
    SetPosition(image, 15, 1);
    WriteString(image, "%s-%d", "runs on", 7);  // past the row's end
    FillArea(image, 18, 6, 5, 5, '#');          // partly outside
    SetPosition(image, 99, 99);                 // outside: row 1, column 0
    WriteString(image, "top");
    Refresh(image);
    SetOvlInfo(image, 2, 2, 8, 1);
    Overlay(image, "one\ntwo", 0);
    NumberScreen(image);  // fewer than 80 x 24 cells: only those it has
    fflush(stdout);
    return image->cells[159] == '9' ? 0 : 2;
}

int BoxWait() {
    ScreenImage* image = GetTermInfo(nullptr);
    ClearScreen(image);
    SetPosition(image, 5, 6);
    SetOvlInfo(image, 1, 0, 14, 0);
    Overlay(image, "abc", 1);
    printf("done");
    fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : "";
    Catalogue catalogue;
    if (!catalogue.Ready()) {
        fprintf(stderr, "screen_driver: cannot make the catalogue\n");
        return 3;
    }
    if (name == "image" && argc == 2) return Image();
    if (name == "box-wait" && argc == 2) return BoxWait();
    std::string kind = argc == 5 ? argv[2] : "";
    if ((name == "pick" || name == "too-small") && (kind == "choice" || kind == "multi")) {
        PickMenu m(kind == "choice" ? TMK_CHOICE : TMK_MULTI, argv[3], atoi(argv[4]));
        return name == "pick" ? Pick(m) : TooSmall(m);
    }
    fprintf(stderr,
            "usage: screen_driver pick|too-small choice|multi STATES VALUE\n"
            "       screen_driver image|box-wait\n");
    return 3;
}
