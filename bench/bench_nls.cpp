// Translation catalogue against an in-process baseline, measured side by side
// in one run: a catalogue of 20,000 messages (20 sets of 1,000, texts of
// 20-120 bytes) compiled the way the catalogue tool compiles it.
//
//   fetch: NlsFetchString by set and number into a buffer (with and without
//          the refresh's status query, and as a pool copy) against the C
//          library's catgets of the same messages from a catalogue compiled
//          by gencat, the text copied into a buffer; and against building
//          the same key and looking it up in a std::unordered_map of
//          std::string, copying the text out;
//   open:  NlsOpenDB of the catalogue (the image read and its lookup index
//          built) against reading its file whole into fresh memory, as a
//          program's first read is, and into reused heap memory.
// Repetitions run interleaved at random (medians); the ratios against the
// baselines are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <nl_types.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_ratio.h"
#include "memory/pool.h"
#include "nls/nls.h"
#include "commands/fsutil.h"
#include "tools/catsource.h"

namespace {

using benchratio::PrintRatio;
using benchratio::RatioReporter;
using benchratio::ReadFileOnce;

constexpr int kSets = 20;
constexpr int kPerSet = 1000;
constexpr int kMessages = kSets * kPerSet;

struct Data {
    std::string dir;
    std::string file;
    long fileSize = 0;
    std::unordered_map<std::string, std::string> map;
    std::vector<std::pair<int, int>> queries;  // set, number in random order
    std::string catFile;  // the same messages compiled by gencat, or empty
};

extern "C" char** environ;

// Compiles the messages with the C library's gencat into path; false (said)
// when it cannot be run.
bool Gencat(const std::string& dir, const std::vector<vcat::Message>& messages,
            const std::string& path) {
    std::string source = dir + "/bench.msg";
    FILE* fp = fopen(source.c_str(), "w");
    if (!fp) return false;
    int lastSet = 0;
    for (const vcat::Message& m : messages) {
        int set = atoi(m.key.c_str()), number = atoi(m.key.c_str() + m.key.find('_') + 1);
        if (set != lastSet) fprintf(fp, "$set %d\n", lastSet = set);
        fprintf(fp, "%d %s\n", number, m.text.c_str());
    }
    fclose(fp);
    char* argv[] = {const_cast<char*>("gencat"), const_cast<char*>(path.c_str()),
                    source.data(), nullptr};
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "gencat", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0) {
        fprintf(stderr, "bench_nls: gencat (Debian package libc-bin) did not run: no catgets "
                        "baseline\n");
        return false;
    }
    return true;
}

Data& Get() {
    static Data* d = [] {
        auto* data = new Data;
        char tmpl[] = "/tmp/velko-bench-nls-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        data->dir = tmpl;
        pToolPath = data->dir.data();
        unsetenv("LANG");
        std::mt19937 rng(7);
        const char* letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ .,";
        std::vector<vcat::Message> messages;
        for (int set = 1; set <= kSets; ++set)
            for (int n = 1; n <= kPerSet; ++n) {
                std::string text(20 + rng() % 101, ' ');
                for (char& c : text) c = letters[rng() % strlen(letters)];
                text[0] = 'M';  // gencat would take a leading blank as the separator
                std::string key = std::to_string(set) + "_" + std::to_string(n);
                data->map.emplace(key, text);
                messages.push_back(vcat::Message{key, text, 0});
                data->queries.emplace_back(set, n);
            }
        std::shuffle(data->queries.begin(), data->queries.end(), rng);
        std::string image, error;
        if (!vcat::CatalogueImage(messages, image, error)) abort();
        std::filesystem::create_directories(data->dir + "/db/en_US");
        data->file = data->dir + "/db/en_US/Bench.vdb";
        FILE* fp = fopen(data->file.c_str(), "wb");
        if (!fp || fwrite(image.data(), 1, image.size(), fp) != image.size()) abort();
        fclose(fp);
        data->fileSize = static_cast<long>(image.size());
        if (Gencat(data->dir, messages, data->dir + "/bench.cat"))
            data->catFile = data->dir + "/bench.cat";
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Get().dir, ec);
        });
        return data;
    }();
    return *d;
}

char out[NLS_VALUE_SIZE];

void Fetch(benchmark::State& state, int flags, bool pool) {
    const Data& d = Get();
    DbTHandle* h = NlsOpenDB("Bench", flags);
    if (!h) {
        state.SkipWithError("no catalogue");
        return;
    }
    size_t i = 0;
    long found = 0;
    for (auto _ : state) {
        const auto& [set, number] = d.queries[i];
        char* text = NlsFetchString(h, pool ? nullptr : out, NLS_BY_NUMBER, set, number);
        found += text[0] != '\0' && !(text[0] >= '0' && text[0] <= '9');
        if (pool) PutMem(text);
        if (++i == d.queries.size()) i = 0;
    }
    DbTClose(h);
    if (found != static_cast<long>(state.iterations())) state.SkipWithError("wrong fetch results");
}
void BM_NlsFetch(benchmark::State& s) {
    Fetch(s, DBT_NO_REFRESH, false);
}
void BM_NlsFetchRefresh(benchmark::State& s) {
    Fetch(s, 0, false);
}
void BM_NlsFetchPoolCopy(benchmark::State& s) {
    Fetch(s, DBT_NO_REFRESH, true);
}
BENCHMARK(BM_NlsFetch);
BENCHMARK(BM_NlsFetchRefresh);
BENCHMARK(BM_NlsFetchPoolCopy);

// The same lookups: the key built from set and number, found in a hash map,
// the text copied out with its end mark.
void BM_MapFetch(benchmark::State& state) {
    const Data& d = Get();
    size_t i = 0;
    char key[32];
    for (auto _ : state) {
        const auto& [set, number] = d.queries[i];
        snprintf(key, sizeof key, "%d_%d", set, number);
        auto it = d.map.find(key);
        if (it != d.map.end()) memcpy(out, it->second.c_str(), it->second.size() + 1);
        benchmark::DoNotOptimize(out);
        if (++i == d.queries.size()) i = 0;
    }
}
BENCHMARK(BM_MapFetch);

// The C library's catalogue: catgets of the same set and number, the text
// copied into the buffer.
void BM_CatgetsFetch(benchmark::State& state) {
    const Data& d = Get();
    nl_catd cd = d.catFile.empty() ? reinterpret_cast<nl_catd>(-1)
                                   : catopen(d.catFile.c_str(), NL_CAT_LOCALE);
    if (cd == reinterpret_cast<nl_catd>(-1)) {
        state.SkipWithError("no gencat catalogue");
        return;
    }
    size_t i = 0;
    long found = 0;
    for (auto _ : state) {
        const auto& [set, number] = d.queries[i];
        const char* text = catgets(cd, set, number, nullptr);
        if (text) strcpy(out, text);
        found += text != nullptr;
        benchmark::DoNotOptimize(out);
        if (++i == d.queries.size()) i = 0;
    }
    catclose(cd);
    if (found != static_cast<long>(state.iterations())) state.SkipWithError("wrong catgets results");
}
BENCHMARK(BM_CatgetsFetch);

void BM_ReadFile(benchmark::State& state) {
    const Data& d = Get();
    for (auto _ : state) ReadFileOnce(d.file, benchratio::ReadInto::kReused);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMicrosecond);

// The same read into memory fresh from the system, as a program's first read
// of the file is (the catalogue's image is such memory; malloc above reuses
// its heap).
void BM_ReadFileFresh(benchmark::State& state) {
    const Data& d = Get();
    for (auto _ : state) ReadFileOnce(d.file, benchratio::ReadInto::kFresh);
}
BENCHMARK(BM_ReadFileFresh)->Unit(benchmark::kMicrosecond);

// Opening as a program does it, and the first fetch that builds the index.
void BM_NlsOpen(benchmark::State& state) {
    Get();
    for (auto _ : state) {
        DbTHandle* h = NlsOpenDB("Bench", DBT_NO_REFRESH);
        benchmark::DoNotOptimize(h->pImage);
        DbTClose(h);
    }
}
BENCHMARK(BM_NlsOpen)->Unit(benchmark::kMicrosecond);

void BM_NlsOpenAndFetch(benchmark::State& state) {
    Get();
    for (auto _ : state) {
        DbTHandle* h = NlsOpenDB("Bench", DBT_NO_REFRESH);
        benchmark::DoNotOptimize(NlsFetchString(h, out, NLS_BY_NUMBER, 1, 1));
        DbTClose(h);
    }
}
BENCHMARK(BM_NlsOpenAndFetch)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = benchratio::InterleavedArgs(argc, argv, "9");
    int argn = static_cast<int>(args.size());
    benchmark::Initialize(&argn, args.data());
    Get();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nRatios (%d messages, %.2f MB catalogue, medians):\n", kMessages,
           Get().fileSize / 1e6);
    PrintRatio(reporter, "fetch: NlsFetchString / catgets and copy", "BM_NlsFetch",
               "BM_CatgetsFetch", "  (goal <= 1.5x)");
    PrintRatio(reporter, "fetch with refresh / catgets and copy", "BM_NlsFetchRefresh",
               "BM_CatgetsFetch", "  (goal <= 3x)");
    PrintRatio(reporter, "fetch as pool copy / catgets and copy", "BM_NlsFetchPoolCopy",
               "BM_CatgetsFetch", "");
    PrintRatio(reporter, "fetch: NlsFetchString / hash map and copy", "BM_NlsFetch", "BM_MapFetch",
               "");
    PrintRatio(reporter, "fetch with refresh / hash map and copy", "BM_NlsFetchRefresh",
               "BM_MapFetch", "");
    PrintRatio(reporter, "fetch as pool copy / hash map and copy", "BM_NlsFetchPoolCopy",
               "BM_MapFetch", "");
    PrintRatio(reporter, "open: NlsOpenDB / read into fresh memory", "BM_NlsOpen",
               "BM_ReadFileFresh", "  (goal <= 1.2x)");
    PrintRatio(reporter, "open: NlsOpenDB / read into reused memory", "BM_NlsOpen", "BM_ReadFile",
               "  (image and index built)");
    PrintRatio(reporter, "open and first fetch / read into fresh memory", "BM_NlsOpenAndFetch",
               "BM_ReadFileFresh", "");
    benchmark::Shutdown();
    return 0;
}
