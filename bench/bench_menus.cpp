// Text menus against the standard library, measured side by side in one run:
//
//   entry checks: ValidateEntry of typical entries against typical patterns
//                 (names, paths, numbers, decimals, alternatives; every entry
//                 valid, so no message is shown) against the same checks
//                 written with precompiled std::regex and the numeric range
//                 tests they need;
//   settings:     LoadMenu of a settings file of 1,000 lines (text, integer,
//                 decimal and choice values) into a menu of 1,000 items
//                 against a plain reader (std::ifstream, getline, the same
//                 fields parsed and stored), each opening the file anew.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "memory/pool.h"
#include "menus/textmenu.h"
#include "support/textfile.h"

namespace {

// One row of the entry benchmarks. Both sides read the entry from here, but only ValidateEntry
// uses the pattern; the regex side takes its rule from RegexChecks().
struct EntryCase {
    const char* pattern;
    const char* entry;
};

// Row i is checked by element i of RegexChecks(), so both tables keep the same order. The
// benchmarks also count on exactly eight rows, each with a valid entry.
const EntryCase kEntries[] = {
    {"/A(1,255)+-+_+/", "/opt/Velko/vpzz/settings/queue_1"},
    {"A(1,14)+-+_&!(all)", "laser-2_floor3"},
    {"d(1,65535)", "9100"},
    {"f(0,2)", "0.25"},
    {"a(1,8)|d(1,99)", "42"},
    {"A(1,64)+.+-", "printer.example.com"},
    {"p(1,20)&!(root)", "Accounting laser"},
    {"x(0,255)", "ff"},
};

// The same checks as regular expressions with their range tests.
struct RegexCheck {
    std::regex re;
    // Null when the expression alone decides; otherwise it runs only after the expression has
    // matched.
    bool (*extra)(const std::string&);
};

// The function-local static compiles the expressions on the first call, which BM_Regex makes
// before its timed loop, so compilation is not measured.
std::vector<RegexCheck>& RegexChecks() {
    static std::vector<RegexCheck> checks = {
        {std::regex("/[A-Za-z0-9_/-]{1,254}"), nullptr},
        {std::regex("[A-Za-z0-9_-]{1,14}"), [](const std::string& s) { return s != "all"; }},
        {std::regex("[0-9]+"),
         [](const std::string& s) {
             // The expression admits any run of digits. strtol saturates on overflow, so an
             // overlong number still fails the upper bound.
             long v = std::strtol(s.c_str(), nullptr, 10);
             return v >= 1 && v <= 65535;
         }},
        {std::regex("[0-9]*\\.?[0-9]*"),
         [](const std::string& s) {
             float v = std::strtof(s.c_str(), nullptr);
             return v >= 0 && v <= 2;
         }},
        {std::regex("[A-Za-z]{1,8}|[0-9]+"),
         [](const std::string& s) {
             // The range belongs to the numeric alternative only: a word passes here at once,
             // while "42" goes on to the 1 to 99 test.
             if (s[0] < '0' || s[0] > '9') return true;
             long v = std::strtol(s.c_str(), nullptr, 10);
             return v >= 1 && v <= 99;
         }},
        {std::regex("[A-Za-z0-9.-]{1,64}"), nullptr},
        {std::regex("[ -~]{1,20}"), [](const std::string& s) { return s != "root"; }},
        {std::regex("[0-9A-Fa-f]*"),
         [](const std::string& s) { return std::strtol(s.c_str(), nullptr, 16) <= 255; }},
    };
    return checks;
}

void BM_ValidateEntry(benchmark::State& state) {
    long valid = 0;
    for (auto _ : state)
        for (const EntryCase& c : kEntries) valid += ValidateEntry(c.entry, c.pattern) == 0;
    // Each iteration must add eight successes, so a single refusal in any round turns the result
    // into an error instead of a misleading time.
    if (valid != static_cast<long>(state.iterations()) * 8) state.SkipWithError("an entry was refused");
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_ValidateEntry);

void BM_Regex(benchmark::State& state) {
    std::vector<RegexCheck>& checks = RegexChecks();
    // The strings are built ahead of the loop, so that converting the entries is not charged to
    // the regex side.
    std::vector<std::string> entries;
    for (const EntryCase& c : kEntries) entries.emplace_back(c.entry);
    long valid = 0;
    for (auto _ : state)
        for (size_t i = 0; i < entries.size(); ++i)
            valid += std::regex_match(entries[i], checks[i].re) && (!checks[i].extra || checks[i].extra(entries[i]));
    if (valid != static_cast<long>(state.iterations()) * 8) state.SkipWithError("an entry was refused");
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_Regex);

constexpr int kLines = 1000;

// The menu points into items, and the items point into texts and states, so none of these may be
// resized or moved once GetSettings() has linked them.
struct Settings {
    std::string path;
    std::vector<TextMenuItem> items;
    std::vector<std::string> texts;
    char states[32] = "_a,_b,_c,_d";
    TextMenu menu{};
};

// Builds the settings file and its matching menu once, on the first call, and returns the same
// object afterwards. The object is never freed, which keeps its internal pointers good until the
// process ends.
Settings& GetSettings() {
    static Settings* s = [] {
        auto* d = new Settings;
        char tmpl[] = "/tmp/velko-bench-menus-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0) std::abort();
        // mkstemp is wanted only for a unique, existing file; the file is reopened by name below.
        close(fd);
        d->path = tmpl;
        // Sized in full beforehand, because growing the vector later could move the strings and
        // leave pText dangling.
        d->texts.resize(kLines);
        std::string file;
        const int kinds[] = {TMK_TEXT, TMK_INTEGER, TMK_DECIMAL, TMK_CHOICE};
        for (int i = 0; i < kLines; ++i) {
            d->texts[i] = "item " + std::to_string(i);
            TextMenuItem item{};
            item.pText = d->texts[i].c_str();
            item.kind = kinds[i % 4];
            item.savedValue = -1;
            if (item.kind == TMK_CHOICE) item.pStateList = d->states;
            d->items.push_back(item);
            char line[128];
            switch (item.kind) {
                case TMK_TEXT:
                    std::snprintf(line, sizeof line, "%i[a text value with blanks %i] 12 0\n", i, i);
                    break;
                case TMK_INTEGER:
                    std::snprintf(line, sizeof line, "%i[%i] 13 0\n", i, i * 7);
                    break;
                case TMK_DECIMAL:
                    std::snprintf(line, sizeof line, "%i[%.3f] 14 0\n", i, i / 8.0);
                    break;
                default:
                    std::snprintf(line, sizeof line, "%i[%i] 9 0\n", i, i % 4);
                    break;
            }
            file += line;
        }
        // The menu gets a bare pointer and no count, so an all-zero item closes the table. It is
        // added before data() is taken, since push_back may reallocate.
        d->items.push_back(TextMenuItem{});
        d->menu.pTitle = "bench";
        d->menu.pItems = d->items.data();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a benchmark opens it.
        std::ofstream(d->path) << file;
        InitMenu(&d->menu);
        std::atexit([] { std::remove(GetSettings().path.c_str()); });
        return d;
    }();
    return *s;
}

void BM_LoadMenu(benchmark::State& state) {
    Settings& s = GetSettings();
    for (auto _ : state) {
        // LoadMenu is handed no file, only the menu, so the open and close must bracket it in
        // every iteration.
        if (!OpenInputFile(s.path.c_str(), ERRMSG_SILENT))
            state.SkipWithError("cannot open the file");
        LoadMenu(&s.menu);
        CloseInputFile();
    }
    // Item 997 is the last integer line (997 % 4 = 1) and must hold 6979, which shows that loading
    // got nearly to the end of the file.
    if (s.items[kLines - 3].value.i != (kLines - 3) * 7) state.SkipWithError("not loaded");
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LoadMenu);

// The plain reader: the same fields into a table of the same shape.
struct Value {
    int kind = 0;
    int state = 0;
    int number = 0;
    float decimal = 0;
    std::string text;
};

void BM_PlainReader(benchmark::State& state) {
    Settings& s = GetSettings();
    // Kept across iterations, so later rounds overwrite the same slots and can reuse the text
    // buffers.
    std::vector<Value> values(kLines);
    for (auto _ : state) {
        std::ifstream in(s.path);
        for (std::string line; std::getline(in, line);) {
            char* end = nullptr;
            long index = std::strtol(line.c_str(), &end, 10);
            size_t open = line.find('['), close = line.find(']');
            // Guards the index into values and the bracket positions used below; a line that fails
            // is passed over.
            if (index < 0 || index >= kLines || open == std::string::npos || close == std::string::npos)
                continue;
            Value& v = values[static_cast<size_t>(index)];
            char* after = nullptr;
            // For "5[35] 13 0" this reads 13 and leaves after at " 0", from which the state is
            // read next.
            v.kind = static_cast<int>(std::strtol(line.c_str() + close + 1, &after, 10));
            v.state = static_cast<int>(std::strtol(after, nullptr, 10));
            // With the brackets at 1 and 4, this takes two characters from position 2: "35".
            std::string field = line.substr(open + 1, close - open - 1);
            if (v.kind == TMK_TEXT)
                v.text = field;
            else if (v.kind == TMK_DECIMAL)
                v.decimal = std::strtof(field.c_str(), nullptr);
            else
                v.number = static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
        }
    }
    if (values[kLines - 3].number != (kLines - 3) * 7) state.SkipWithError("not read");
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_PlainReader);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Creates the file and menu before any benchmark runs, so neither side pays for the set-up.
    GetSettings();
    // Outlives the run because the ratios are worked out afterwards from the results it holds,
    // looked up by benchmark name.
    benchratio::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (8 entries a round; %d settings lines):\n", kLines);
    benchratio::PrintRatio(reporter, "entries: ValidateEntry / std::regex", "BM_ValidateEntry", "BM_Regex", "  (goal < 1x)");
    benchratio::PrintRatio(reporter, "settings: LoadMenu / plain reader", "BM_LoadMenu", "BM_PlainReader", "");
    benchmark::Shutdown();
    return 0;
}
