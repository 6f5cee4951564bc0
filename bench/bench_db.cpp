// Tagged record database against in-process and on-disk baselines, measured
// side by side in one run (repetitions interleaved at random, medians): each
// database of 10,000, 100,000 and 1,000,000 records (keys of 10-30 bytes,
// values of 20-200 bytes; 100,000 records make a file of 13.5 MB).
//
//   open:   DbTOpen (read the file, build the lookup index) against reading
//           the file whole, into reused heap memory, into memory fresh from
//           the system (the goal's baseline), with its pages had at once,
//           and in large pages as the open has a big image's (the rest of
//           the open is then the index's share); tinycdb's open where it is
//           available. After the
//           timed runs, the memory an open takes at its peak against the
//           file's size and the index it keeps.
//   lookup: DbmTGetRecord of present and absent keys (with and without the
//           refresh's status query) against std::unordered_map and tinycdb,
//           each copying the value out; and the plain walk over the image that
//           the index replaces, for scale.
// The ratios against the baselines are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_ratio.h"
#include "db/dbt.h"
#include "memory/pool.h"

#ifdef VELKO_HAVE_CDB
#include <cdb.h>
#endif

// Bytes held through operator new, and their high-water mark: the open's
// index and any scratch it needs come from there, its image from the pool.
namespace {
long gNewLive = 0, gNewPeak = 0;
void CountNew(void* p) {
    gNewLive += static_cast<long>(malloc_usable_size(p));
    gNewPeak = std::max(gNewPeak, gNewLive);
}
void CountDelete(void* p) {
    gNewLive -= static_cast<long>(malloc_usable_size(p));
}
}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    void* p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    CountNew(p);
    return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    void* p = malloc(n ? n : 1);
    if (p) CountNew(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    CountDelete(p);
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

using benchratio::PrintRatio;
using benchratio::RatioReporter;
using benchratio::ReadFileOnce;

constexpr int kSizes[] = {10000, 100000, 1000000};

struct Data {
    int records = 0;
    std::string name;  // of the tagged database, below the tool directory
    std::string file;  // its path
    std::string cdbFile;
    std::vector<std::string> keys, values, absent;
    std::unordered_map<std::string, std::string> map;
    long fileSize = 0;
};

std::string gDir;

// Keys are letters and digits; absent keys carry a '#', which no key has.
std::string RandomText(std::mt19937& rng, int minLen, int maxLen, const char* alphabet) {
    // The length is inclusive at both ends: for 10 and 30, rng() % 21 gives 0 to 20, so 10 to 30
    // characters. maxLen must not be below minLen, and the alphabet must not be empty.
    size_t n = strlen(alphabet);
    std::string s(minLen + rng() % (maxLen - minLen + 1), ' ');
    for (char& c : s) c = alphabet[rng() % n];
    return s;
}

const std::string& Dir() {
    if (gDir.empty()) {
        char tmpl[] = "/tmp/velko-bench-db-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        gDir = tmpl;
        pToolPath = gDir.data();
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(gDir, ec);
        });
    }
    return gDir;
}

Data* Make(int records) {
    auto* data = new Data;
    data->records = records;
    data->name = "bench" + std::to_string(records);
    const std::string& dir = Dir();
    std::mt19937 rng(42);
    const char* alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    data->map.reserve(records);
    while (data->keys.size() < static_cast<size_t>(records)) {
        std::string key = RandomText(rng, 10, 30, alnum);
        if (data->map.count(key)) continue;
        std::string value = RandomText(rng, 20, 200, alnum);
        data->map.emplace(key, value);
        data->keys.push_back(key);
        data->values.push_back(value);
    }
    for (int i = 0; i < records; ++i) {
        std::string key = RandomText(rng, 10, 30, alnum);
        key[rng() % key.size()] = '#';
        data->absent.push_back(key);
    }
    DbTHandle* h = DbTOpen(data->name.c_str(), DBT_NO_ARCHIVE | DBT_NO_REFRESH);
    for (int i = 0; i < records; ++i)
        if (DbmTPutRecord(h, data->keys[i].c_str(), data->values[i].data(),
                          static_cast<int>(data->values[i].size())) != 1)
            abort();
    if (DbmTArchiveDb(h) != 1) abort();
    DbTClose(h);
    data->file = dir + "/db/" + data->name + ".vdb";
    data->fileSize = static_cast<long>(std::filesystem::file_size(data->file));
#ifdef VELKO_HAVE_CDB
    data->cdbFile = dir + "/" + data->name + ".cdb";
    int fd = open(data->cdbFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    struct cdb_make cm;
    cdb_make_start(&cm, fd);
    for (int i = 0; i < records; ++i)
        cdb_make_add(&cm, data->keys[i].data(), data->keys[i].size(), data->values[i].data(),
                     data->values[i].size());
    cdb_make_finish(&cm);
    close(fd);
#endif
    // Queries in an order unrelated to the file's.
    std::vector<size_t> order(records);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::string> keys(records), values(records);
    for (size_t i = 0; i < order.size(); ++i) {
        keys[i] = data->keys[order[i]];
        values[i] = data->values[order[i]];
    }
    data->keys.swap(keys);
    data->values.swap(values);
    return data;
}

// The data of the benchmark's size (its argument), made on first need.
Data& Get(int records) {
    static std::map<int, Data*> made;
    Data*& d = made[records];
    if (!d) d = Make(records);
    return *d;
}
Data& Get(const benchmark::State& state) {
    return Get(static_cast<int>(state.range(0)));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : kSizes) b->Arg(n);
}

// Shared target of the lookups' copies, far larger than the longest value of 200 bytes.
char buffer[65536];

void BM_ReadFile(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) ReadFileOnce(d.file, benchratio::ReadInto::kReused);
    state.counters["MB"] = static_cast<double>(d.fileSize) / 1e6;
}
BENCHMARK(BM_ReadFile)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The same read into memory fresh from the system, as any first allocation of
// that size is (the pool's image is; malloc above reuses its heap).
void BM_ReadFileFresh(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) ReadFileOnce(d.file, benchratio::ReadInto::kFresh);
}
BENCHMARK(BM_ReadFileFresh)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The same with the fresh memory's pages had at once before the read, as the
// open has them: the part of the open that is the read itself.
void BM_ReadFileFreshPopulated(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) ReadFileOnce(d.file, benchratio::ReadInto::kFreshPopulated);
}
BENCHMARK(BM_ReadFileFreshPopulated)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The same in large pages where the system gives them, as the open asks for
// an image of 2 MiB or more: the read as the open makes it, so that the
// rest of the open is the index's own share.
void BM_ReadFileFreshLarge(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) ReadFileOnce(d.file, benchratio::ReadInto::kFreshLarge);
}
BENCHMARK(BM_ReadFileFreshLarge)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_DbTOpen(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) {
        DbTHandle* h = DbTOpen(d.name.c_str(), DBT_NO_REFRESH);
        benchmark::DoNotOptimize(h->pIndex);
        DbTClose(h);
    }
}
BENCHMARK(BM_DbTOpen)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The open and its first lookup: the index is in place for it either way.
void BM_DbTOpenAndLookup(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) {
        DbTHandle* h = DbTOpen(d.name.c_str(), DBT_NO_REFRESH);
        benchmark::DoNotOptimize(DbmTGetRecord(h, d.keys[0].c_str(), buffer));
        DbTClose(h);
    }
}
BENCHMARK(BM_DbTOpenAndLookup)->Arg(100000)->Unit(benchmark::kMillisecond);

void LookupDbt(benchmark::State& state, int flags, bool present) {
    const Data& d = Get(state);
    const std::vector<std::string>& keys = present ? d.keys : d.absent;
    DbTHandle* h = DbTOpen(d.name.c_str(), flags);
    size_t i = 0;
    long found = 0;
    for (auto _ : state) {
        found += DbmTGetRecord(h, keys[i].c_str(), buffer) > 0;
        if (++i == keys.size()) i = 0;
    }
    DbTClose(h);
    if (present ? found != static_cast<long>(state.iterations()) : found != 0)
        state.SkipWithError("wrong lookup results");
}
void BM_DbtPresent(benchmark::State& s) {
    LookupDbt(s, DBT_NO_REFRESH, true);
}
void BM_DbtAbsent(benchmark::State& s) {
    LookupDbt(s, DBT_NO_REFRESH, false);
}
void BM_DbtPresentRefresh(benchmark::State& s) {
    LookupDbt(s, 0, true);
}
BENCHMARK(BM_DbtPresent)->Apply(Sizes);
BENCHMARK(BM_DbtAbsent)->Apply(Sizes);
BENCHMARK(BM_DbtPresentRefresh)->Arg(100000);

void LookupMap(benchmark::State& state, bool present) {
    const Data& d = Get(state);
    const std::vector<std::string>& keys = present ? d.keys : d.absent;
    size_t i = 0;
    for (auto _ : state) {
        auto it = d.map.find(keys[i]);
        if (it != d.map.end()) memcpy(buffer, it->second.data(), it->second.size());
        benchmark::DoNotOptimize(buffer);
        if (++i == keys.size()) i = 0;
    }
}
void BM_MapPresent(benchmark::State& s) {
    LookupMap(s, true);
}
void BM_MapAbsent(benchmark::State& s) {
    LookupMap(s, false);
}
BENCHMARK(BM_MapPresent)->Apply(Sizes);
BENCHMARK(BM_MapAbsent)->Apply(Sizes);

// The lookup without index: walk the image and decode each candidate's key.
void BM_WalkPresent(benchmark::State& state) {
    const Data& d = Get(state);
    DbTHandle* h = DbTOpen(d.name.c_str(), DBT_NO_REFRESH);
    static char key[65536];
    size_t i = 0;
    for (auto _ : state) {
        const std::string& want = d.keys[i];
        DbTRecordInfo info;
        for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1)) {
            if (info.iKeyLen != static_cast<int>(want.size()) + 1) continue;
            DbmTGetData(h, key, info.iKeyLen);
            if (memcmp(key, want.c_str(), info.iKeyLen) == 0) {
                DbmTGetData(h, buffer, info.iRecLen - info.iKeyLen - 2);
                break;
            }
        }
        if (++i == d.keys.size()) i = 0;
    }
    DbTClose(h);
}
BENCHMARK(BM_WalkPresent)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(200);

#ifdef VELKO_HAVE_CDB
void BM_CdbOpen(benchmark::State& state) {
    const Data& d = Get(state);
    for (auto _ : state) {
        int fd = open(d.cdbFile.c_str(), O_RDONLY);
        struct cdb c;
        cdb_init(&c, fd);
        benchmark::DoNotOptimize(c);
        cdb_free(&c);
        close(fd);
    }
}
BENCHMARK(BM_CdbOpen)->Arg(100000)->Unit(benchmark::kMillisecond);

void LookupCdb(benchmark::State& state, bool present) {
    const Data& d = Get(state);
    const std::vector<std::string>& keys = present ? d.keys : d.absent;
    int fd = open(d.cdbFile.c_str(), O_RDONLY);
    struct cdb c;
    cdb_init(&c, fd);
    size_t i = 0;
    for (auto _ : state) {
        if (cdb_find(&c, keys[i].data(), keys[i].size()) > 0) cdb_readdata(&c, buffer);
        benchmark::DoNotOptimize(buffer);
        if (++i == keys.size()) i = 0;
    }
    cdb_free(&c);
    close(fd);
}
void BM_CdbPresent(benchmark::State& s) {
    LookupCdb(s, true);
}
void BM_CdbAbsent(benchmark::State& s) {
    LookupCdb(s, false);
}
BENCHMARK(BM_CdbPresent)->Apply(Sizes);
BENCHMARK(BM_CdbAbsent)->Apply(Sizes);
#endif

// Bytes of the pool's blocks, pool and dedicated.
long PoolBytes() {
    long total = 0;
    for (MemBlock* b = pMemB; b; b = b->next) total += b->size;
    return total;
}

// The memory one open takes at its peak: the image (pool) and the highest
// operator-new use during the open, against the file's size and what the
// handle keeps beyond its image (the index).
void PrintOpenMemory(const Data& d) {
    long poolBefore = PoolBytes(), newBefore = gNewLive;
    gNewPeak = gNewLive;
    DbTHandle* h = DbTOpen(d.name.c_str(), DBT_NO_REFRESH);
    long image = PoolBytes() - poolBefore, peakNew = gNewPeak - newBefore,
         index = gNewLive - newBefore;
    DbTClose(h);
    long goal = d.fileSize + index, peak = image + peakNew;
    printf("  open memory, %7d records: peak %8.2f MB (image %.2f, heap %.2f) / file + index "
           "%.2f MB (index %.2f) = %.2fx, %ld KiB beyond  (goal <= 1x; the pool hands out "
           "64 KiB blocks)\n",
           d.records, peak / 1e6, image / 1e6, peakNew / 1e6, goal / 1e6, index / 1e6,
           static_cast<double>(peak) / static_cast<double>(goal), (peak - goal) / 1024);
}

// The ratios printed for each size: what, the measured benchmark, its
// baseline, and what the line is for.
struct SizeRatio {
    const char* what;
    const char* measured;
    const char* baseline;
    const char* note;
};
constexpr SizeRatio kSizeRatios[] = {
    {"open: DbTOpen / read into fresh memory", "BM_DbTOpen", "BM_ReadFileFresh", "  (goal <= 1.2x)"},
    {"open: DbTOpen / read into populated memory", "BM_DbTOpen", "BM_ReadFileFreshPopulated", ""},
    {"open: DbTOpen / read into fresh large pages", "BM_DbTOpen", "BM_ReadFileFreshLarge",
     "  (the index's own share)"},
    {"open: DbTOpen / read into reused memory", "BM_DbTOpen", "BM_ReadFile", ""},
    {"lookup present: DbmTGetRecord / hash map", "BM_DbtPresent", "BM_MapPresent", "  (goal <= 1.3x)"},
    {"lookup absent: DbmTGetRecord / hash map", "BM_DbtAbsent", "BM_MapAbsent", "  (goal <= 1x)"},
    {"lookup present: DbmTGetRecord / tinycdb", "BM_DbtPresent", "BM_CdbPresent", ""},
    {"lookup absent: DbmTGetRecord / tinycdb", "BM_DbtAbsent", "BM_CdbAbsent", ""},
};

void PrintSizeRatios(const RatioReporter& r, int n) {
    std::string a = "/" + std::to_string(n);
    printf("\n%d records, %.1f MB file:\n", n, Get(n).fileSize / 1e6);
    for (const SizeRatio& line : kSizeRatios)
        PrintRatio(r, line.what, (line.measured + a).c_str(), (line.baseline + a).c_str(), line.note);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = benchratio::InterleavedArgs(argc, argv, "7");
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    for (int records : kSizes) Get(records);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nRatios (medians):\n");
    for (int records : kSizes) PrintSizeRatios(reporter, records);
    PrintRatio(reporter, "open and first lookup / read into fresh memory",
               "BM_DbTOpenAndLookup/100000", "BM_ReadFileFresh/100000", "");
    PrintRatio(reporter, "lookup present with refresh / hash map", "BM_DbtPresentRefresh/100000",
               "BM_MapPresent/100000", "  (one stat per call)");
    PrintRatio(reporter, "walk without index / indexed lookup", "BM_WalkPresent/100000",
               "BM_DbtPresent/100000", "");
    PrintRatio(reporter, "open: DbTOpen / tinycdb", "BM_DbTOpen/100000", "BM_CdbOpen/100000", "");
    printf("\n");
    for (int records : kSizes) PrintOpenMemory(Get(records));
    benchmark::Shutdown();
    return 0;
}
