// Fuzz target over the pick screen's input: any state list, any lines typed,
// any terminal size. The pick screen must never crash or read out of
// bounds, must end at the accept key that closes every input, and may
// change the item only to available states: a single choice ends on an
// available state or on its value at the start, a multiple choice keeps the
// bits of unavailable states as they were.
//
// Input: byte 0 the kind (even: single, odd: multiple), byte 1 the value,
// bytes 2 and 3 the terminal's columns and rows (LINES and COLUMNS; the
// output is no terminal), then the state list up to byte 0x01, then the
// lines typed (an "s" line is added at the end).
//
// Built with clang's libFuzzer (-fsanitize=fuzzer,address) as
// fuzz_pickscreen; built with VELKO_FUZZ_DRIVER as a plain program that
// feeds it the seed files and pseudo-random mutations of them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "menus/screen.h"
#include "menus/textmenu.h"
#include "support/messages.h"
#include "support/tokens.h"
#include "tests/fuzz_common.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    fprintf(stderr, "fuzz_pickscreen: %s\n", what);
    abort();
}

const std::string& InputPath() {
    static const std::string* path = [] {
        char tmpl[] = "/tmp/velko-fuzz-pick-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0) Broken("no temporary file");
        close(fd);
        auto* p = new std::string(tmpl);
        atexit([] { unlink(InputPath().c_str()); });
        // The screen goes nowhere: the output is no terminal.
        if (!freopen("/dev/null", "w", stdout)) Broken("no /dev/null");
        return p;
    }();
    return *path;
}

bool Available(const char* list, int n) {
    char* state = GetTokenN(list, ",", n + 1);
    return state && state[0] != ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    my_name = "fuzz_pickscreen";
    if (size < 4) return 0;
    const bool multi = data[0] & 1;
    std::string cols = std::to_string(data[2]);
    std::string rows = std::to_string(data[3] % 64);
    setenv("COLUMNS", cols.c_str(), 1);
    setenv("LINES", rows.c_str(), 1);
    std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    size_t end = rest.find('\x01');
    std::string list(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
    list = list.c_str();  // a text: it ends at a zero byte
    std::string typed(end == std::string_view::npos ? std::string_view() : rest.substr(end + 1));
    // Size messages wait for a character; the accept key ends the screen.
    typed += "\ns\ns\n";
    FILE* in = fopen(InputPath().c_str(), "w");
    if (!in) Broken("cannot write the input");
    fwrite(typed.data(), 1, typed.size(), in);
    fclose(in);
    if (!freopen(InputPath().c_str(), "r", stdin)) Broken("cannot read the input");

    std::vector<char> states(list.begin(), list.end());
    states.push_back('\0');
    TextMenuItem items[2] = {};
    items[0].pText = "Fuzz";
    items[0].kind = multi ? TMK_MULTI : TMK_CHOICE;
    items[0].pStateList = states.data();
    items[0].defValue.i = data[1] % 40;
    TextMenu menu = {};
    menu.pTitle = "Fuzz";
    menu.pItems = items;
    InitMenu(&menu);
    const int entry = items[0].value.i;
    ProcessStateValue(&menu, 0, nullptr);
    const int value = items[0].value.i;
    if (!multi) {
        if (value != entry && !Available(states.data(), value)) Broken("an unavailable state was chosen");
    } else {
        for (int n = 0; n < 32; ++n) {
            uint32_t bit = uint32_t{1} << n;
            if (((static_cast<uint32_t>(value) ^ static_cast<uint32_t>(entry)) & bit) &&
                !Available(states.data(), n))
                Broken("an unavailable state was toggled");
        }
    }
    return 0;
}

#ifdef VELKO_FUZZ_DRIVER
namespace {

// The edits of the smoke run, never of the four head bytes: a character of
// the state lists and lines inserted, a byte changed, the input cut, or a
// tail repeated.
void Edit(std::string& s, fuzzcommon::Xorshift& next) {
    switch (next() % 4) {
        case 0:
            s.insert(next() % (s.size() + 1), 1, "\n, _19c\t"[next() % 8]);
            break;
        case 1:
            s[next() % s.size()] = static_cast<char>(next());
            break;
        case 2:
            s.resize(4 + next() % (s.size() - 3));
            break;
        default:
            s += s.substr(4 + next() % (s.size() - 3));
            break;
    }
}

}  // namespace

// Seeds: tests/fuzz-seeds/pickscreen/, then mutations of them.
int main(int argc, char** argv) {
    return fuzzcommon::SmokeMain(argc, argv, {"pickscreen", 0xD1B54A32D192ED03ull, 6, Edit});
}
#endif
