// Fuzz target over the text menus' readers of outside input: an entry
// pattern with an entry (ValidateEntry) and a settings file (LoadMenu into a
// menu with submenus, then StoreMenu). Any bytes must never crash or read
// out of bounds; a result code stays within 0..4; every text value read
// fits its buffer and holds no "]"; what was loaded stores and loads again
// to the same lines.
//
// The first byte chooses the reader; for ValidateEntry the rest is split at
// the first newline into pattern and entry.
//
// Built with clang's libFuzzer (-fsanitize=fuzzer,address) as fuzz_menus;
// built with VELKO_FUZZ_DRIVER as a plain program that feeds it the seed files
// and pseudo-random mutations of them, for compilers without libFuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "menus/textmenu.h"
#include "support/messages.h"
#include "support/textfile.h"
#include "tests/fuzz_common.h"

namespace {

// Descriptor 2, which the silenced stderr stream no longer reaches.
constexpr int errorFd = 2;

[[noreturn]] void Broken(const char* what) {
    dprintf(errorFd, "fuzz_menus: %s\n", what);
    std::abort();
}

TextMenuItem Item(const char* text, int kind) {
    TextMenuItem item{};
    item.pText = text;
    item.kind = kind;
    item.savedValue = -1;
    return item;
}

// A menu of every value kind with a submenu chosen by a condition, and one
// that names itself as its own submenu (a loop in the menu graph).
struct Menus {
    char states[32] = "_a,_b, c,_d";
    char multi[16] = "_x,_y";
    TextMenuItem subItems[4] = {Item("t", TMK_TEXT), Item("n", TMK_INTEGER), Item("loop", TMK_SUBMENU),
                                Item(nullptr, 0)};
    TextMenu sub{"sub", 0, nullptr, nullptr, nullptr, nullptr, subItems, 0};
    TextMenu* subs[2] = {&sub, &sub};
    TextMenuItem items[9] = {Item("name", TMK_NAME),  Item("choice", TMK_CHOICE),
                             Item("multi", TMK_MULTI), Item("int", TMK_INTEGER),
                             Item("dec", TMK_DECIMAL), Item("sub", TMK_SUBMENU),
                             Item("text", TMK_TEXT),  Item("apply", TMK_APPLY),
                             Item(nullptr, 0)};
    TextMenu menu{"top", 0, nullptr, nullptr, nullptr, nullptr, items, 0};
    Menus() {
        items[1].pStateList = states;
        items[1].pControl = "H1{6} N0;3{2}";
        items[2].pStateList = multi;
        items[5].value.menus = subs;
        items[5].pControl = "-4.0|-4.1 !(-4.0)";
        subItems[2].value.menu = &sub;
    }
};

const std::string& WorkFile() {
    static const std::string* path = [] {
        char tmpl[] = "/tmp/velko-fuzz-menus-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0) Broken("no temporary file");
        close(fd);
        auto* p = new std::string(tmpl);
        std::atexit([] { unlink(WorkFile().c_str()); });
        return p;
    }();
    return *path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) Broken("cannot write the input");
    if (size) std::fwrite(data, 1, size, fp);
    std::fclose(fp);
}

void CheckTexts(const TextMenu& menu) {
    for (const TextMenuItem* item = menu.pItems; item->pText; ++item) {
        if ((item->kind == TMK_NAME || item->kind == TMK_TEXT) && item->value.text) {
            size_t len = strnlen(item->value.text, TEXTMENU_VALUE_SIZE);
            if (len >= TEXTMENU_VALUE_SIZE) Broken("text value overflows its buffer");
            if (std::memchr(item->value.text, ']', len)) Broken("text value holds ']'");
        }
    }
}

// The settings the menu holds now, as StoreMenu writes them.
std::string Stored(TextMenu& menu) {
    const std::string path = WorkFile() + ".out";
    pOut = std::fopen(path.c_str(), "w");
    if (!pOut) Broken("cannot write the settings");
    StoreMenu(&menu);
    std::fclose(pOut);
    pOut = nullptr;
    std::string text;
    if (FILE* fp = std::fopen(path.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) text.append(buf, n);
        std::fclose(fp);
    }
    unlink(path.c_str());
    return text;
}

void CheckSettings(const uint8_t* data, size_t size) {
    Menus m;
    InitMenu(&m.menu);
    InitMenu(&m.sub);
    WriteFile(WorkFile(), data, size);
    if (!OpenInputFile(WorkFile().c_str(), ERRMSG_SILENT)) Broken("cannot read the input");
    LoadMenu(&m.menu);
    CloseInputFile();
    CheckTexts(m.menu);
    CheckTexts(m.sub);
    // What was loaded is written and read back to the same lines.
    std::string once = Stored(m.menu);
    WriteFile(WorkFile(), reinterpret_cast<const uint8_t*>(once.data()), once.size());
    if (!OpenInputFile(WorkFile().c_str(), ERRMSG_SILENT))
        Broken("cannot read the stored settings");
    LoadMenu(&m.menu);
    CloseInputFile();
    if (Stored(m.menu) != once) Broken("stored settings do not load back the same");
    FreeMenu(&m.menu);
    FreeMenu(&m.sub);
}

void CheckEntry(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\n');
    std::string pattern = text.substr(0, cut);
    std::string entry = cut == std::string::npos ? "" : text.substr(cut + 1);
    int code = ValidateEntry(entry.c_str(), pattern.c_str());
    if (code < 0 || code > 4) Broken("result code out of range");
    Menus m;
    InitMenu(&m.menu);
    TestStateCondition(&m.menu, pattern.c_str(), 5);
    (void)TestFormatState(pattern.c_str(), 3);
    m.items[1].pControl = pattern.c_str();
    ProcessStateFormat(&m.menu, 1);
    FreeMenu(&m.menu);
}

void QuietStreams() {
    static bool done = false;
    if (done) return;
    done = true;
    // Messages wait for Return and print on the terminal, and refused
    // settings lines are warned about: none of it is wanted here. The C
    // library's stderr stream is pointed elsewhere, while descriptor 2 stays
    // for the sanitizer's and libFuzzer's own reports.
    if (!std::freopen("/dev/null", "r", stdin)) Broken("no /dev/null");
    if (!std::freopen("/dev/null", "w", stdout)) Broken("no /dev/null");
    if (FILE* null = std::fopen("/dev/null", "w")) stderr = null;
    my_name = "fuzz_menus";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietStreams();
    if (size == 0) return 0;
    if (data[0] & 1)
        CheckSettings(data + 1, size - 1);
    else
        CheckEntry(data + 1, size - 1);
    return 0;
}

#ifdef VELKO_FUZZ_DRIVER
namespace {

// The edits of the smoke run, never of the first byte (the reader): a
// character of the languages inserted, a byte changed, a run erased, or the
// tail repeated.
void Edit(std::string& s, fuzzcommon::Xorshift& next) {
    static const char interesting[] = "(){}[],.|&!+-*~ \n0123456789AapLtdxfDHNPS";
    size_t at = s.size() > 1 ? 1 + next() % (s.size() - 1) : 1;
    switch (next() % 4) {
        case 0:
            s.insert(std::min(at, s.size()), 1, interesting[next() % (sizeof interesting - 1)]);
            break;
        case 1:
            if (at < s.size()) s[at] = static_cast<char>(next());
            break;
        case 2:
            if (at < s.size()) s.erase(at, next() % 8);
            break;
        default:
            s += s.substr(std::min(at, s.size()));
            break;
    }
}

}  // namespace

// Seeds: tests/fuzz-seeds/menus/, then mutations of them.
int main(int argc, char** argv) {
    return fuzzcommon::SmokeMain(argc, argv, {"menus", 0x9E3779B97F4A7C15ull, 6, Edit});
}
#endif
