// Tagged record database against in-process and on-disk baselines, measured
// side by side in one run: a database of 100,000 records (keys of 10-30 bytes,
// values of 20-200 bytes).
//
//   open:   DbTOpen (read the file, build the lookup index) against reading
//           the file whole, into reused heap memory and into memory fresh
//           from the system; tinycdb's open where it is available.
//   lookup: DbmTGetRecord of present and absent keys (with and without the
//           refresh's status query) against std::unordered_map and tinycdb,
//           each copying the value out; and the plain walk over the image that
//           the index replaces, for scale.
// The ratios against the baselines are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
#include <vector>

#include "bench/bench_ratio.h"
#include "db/dbt.h"

#ifdef VELKO_HAVE_CDB
#include <cdb.h>
#endif

namespace {

using benchratio::PrintRatio;
using benchratio::RatioReporter;
using benchratio::ReadFileOnce;

// Sets the size of both the stored and the absent key lists, so present and absent lookups cycle
// through equally long lists.
constexpr int kRecords = 100000;

// Built once by Get() and only read by the benchmarks. keys[i] and values[i] belong together, and
// map holds the same pairs, so a reordering has to move both vectors alike.
struct Data {
    std::string dir;
    std::string file;  // the tagged database
    std::string cdbFile;
    std::vector<std::string> keys, values, absent;
    std::unordered_map<std::string, std::string> map;
    long fileSize = 0;
};

// Keys are letters and digits; absent keys carry a '#', which no key has.
std::string RandomText(std::mt19937& rng, int minLen, int maxLen, const char* alphabet) {
    // The length is inclusive at both ends: for 10 and 30, rng() % 21 gives 0 to 20, so 10 to 30
    // characters. maxLen must not be below minLen, and the alphabet must not be empty.
    size_t n = strlen(alphabet);
    std::string s(minLen + rng() % (maxLen - minLen + 1), ' ');
    for (char& c : s) c = alphabet[rng() % n];
    return s;
}

// The first call builds everything and later calls return the same object. It is never deleted, so
// the exit handler can still read dir from it.
Data& Get() {
    static Data* d = [] {
        auto* data = new Data;
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/velko-bench-db-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        data->dir = tmpl;
        // This points into the string's own buffer, so dir must not change or go away afterwards.
        // It has to be set before DbTOpen, which is given just the name "bench" while the file
        // ends up under this directory.
        pToolPath = data->dir.data();
        // The fixed seed repeats the same keys and values in every run.
        std::mt19937 rng(42);
        const char* alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
        // The loop counts stored keys, not attempts, because duplicates are skipped.
        while (data->keys.size() < kRecords) {
            std::string key = RandomText(rng, 10, 30, alnum);
            // emplace would keep the first value of a repeated key while the vectors gained a
            // second entry, and the pairs would no longer match the map.
            if (data->map.count(key)) continue;
            std::string value = RandomText(rng, 20, 200, alnum);
            data->map.emplace(key, value);
            data->keys.push_back(key);
            data->values.push_back(value);
        }
        for (int i = 0; i < kRecords; ++i) {
            std::string key = RandomText(rng, 10, 30, alnum);
            // The '#' is outside the alphabet, so the key is certain to be absent without a check
            // against the map, and its length stays in the range of the real keys.
            key[rng() % key.size()] = '#';
            data->absent.push_back(key);
        }
        DbTHandle* h = DbTOpen("bench", DBT_NO_ARCHIVE | DBT_NO_REFRESH);
        for (int i = 0; i < kRecords; ++i)
            if (DbmTPutRecord(h, data->keys[i].c_str(), data->values[i].data(),
                              static_cast<int>(data->values[i].size())) != 1)
                abort();
        if (DbmTArchiveDb(h) != 1) abort();
        DbTClose(h);
        // The size is taken after the archive call and the close, when the file has been written.
        data->file = data->dir + "/db/bench.vdb";
        data->fileSize = static_cast<long>(std::filesystem::file_size(data->file));
#ifdef VELKO_HAVE_CDB
        data->cdbFile = data->dir + "/bench.cdb";
        int fd = open(data->cdbFile.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        struct cdb_make cm;
        cdb_make_start(&cm, fd);
        for (int i = 0; i < kRecords; ++i)
            cdb_make_add(&cm, data->keys[i].data(), data->keys[i].size(), data->values[i].data(),
                         data->values[i].size());
        // This writes the hash tables that cdb_find needs, so it must come before the close.
        cdb_make_finish(&cm);
        close(fd);
#endif
        // Queries in an order unrelated to the file's.
        std::vector<size_t> order(kRecords);
        // Shuffles positions rather than the keys themselves, so one order serves both vectors: if
        // order[0] is 5, slot 0 receives the old key 5 and the old value 5. It runs after the
        // databases are filled, which leaves their record order as it was generated.
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::string> keys(kRecords), values(kRecords);
        for (size_t i = 0; i < order.size(); ++i) {
            keys[i] = data->keys[order[i]];
            values[i] = data->values[order[i]];
        }
        data->keys.swap(keys);
        data->values.swap(values);
        // Get() only returns the finished object here. The error code keeps a failed removal from
        // throwing during exit.
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Get().dir, ec);
        });
        return data;
    }();
    return *d;
}

// Shared target of the lookups' copies, far larger than the longest value of 200 bytes.
char buffer[65536];

void BM_ReadFile(benchmark::State& state) {
    const Data& d = Get();
    for (auto _ : state) ReadFileOnce(d.file, false);
    state.counters["MB"] = static_cast<double>(d.fileSize) / 1e6;
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

// The same read into memory fresh from the system, as any first allocation of
// that size is (the pool's image is; malloc above reuses its heap).
void BM_ReadFileFresh(benchmark::State& state) {
    const Data& d = Get();
    for (auto _ : state) ReadFileOnce(d.file, true);
}
BENCHMARK(BM_ReadFileFresh)->Unit(benchmark::kMillisecond);

void BM_DbTOpen(benchmark::State& state) {
    Get();
    // The close is inside the timed loop, so the result is the cost of an open and close pair.
    for (auto _ : state) {
        DbTHandle* h = DbTOpen("bench", DBT_NO_REFRESH);
        benchmark::DoNotOptimize(h->pIndex);
        DbTClose(h);
    }
}
BENCHMARK(BM_DbTOpen)->Unit(benchmark::kMillisecond);

void LookupDbt(benchmark::State& state, int flags, bool present) {
    const Data& d = Get();
    const std::vector<std::string>& keys = present ? d.keys : d.absent;
    DbTHandle* h = DbTOpen("bench", flags);
    size_t i = 0;
    long found = 0;
    for (auto _ : state) {
        found += DbmTGetRecord(h, keys[i].c_str(), buffer) > 0;
        // Wraps with a compare, which costs less than a division in so short a timed loop.
        if (++i == keys.size()) i = 0;
    }
    DbTClose(h);
    // Every present key must hit and no absent key may: 250,000 iterations over present keys need
    // found to be 250,000, however often the list wrapped.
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
BENCHMARK(BM_DbtPresent);
BENCHMARK(BM_DbtAbsent);
BENCHMARK(BM_DbtPresentRefresh);

void LookupMap(benchmark::State& state, bool present) {
    const Data& d = Get();
    const std::vector<std::string>& keys = present ? d.keys : d.absent;
    size_t i = 0;
    for (auto _ : state) {
        auto it = d.map.find(keys[i]);
        if (it != d.map.end()) memcpy(buffer, it->second.data(), it->second.size());
        // Makes the compiler treat the buffer as used, so the copy cannot be dropped.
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
BENCHMARK(BM_MapPresent);
BENCHMARK(BM_MapAbsent);

// The lookup without index: walk the image and decode each candidate's key.
void BM_WalkPresent(benchmark::State& state) {
    const Data& d = Get();
    DbTHandle* h = DbTOpen("bench", DBT_NO_REFRESH);
    static char key[65536];
    size_t i = 0;
    for (auto _ : state) {
        const std::string& want = d.keys[i];
        DbTRecordInfo info;
        for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1)) {
            // iKeyLen includes the terminating zero, so a 10-character key is stored as 11.
            // Comparing lengths first avoids decoding most other keys.
            if (info.iKeyLen != static_cast<int>(want.size()) + 1) continue;
            DbmTGetData(h, key, info.iKeyLen);
            if (memcmp(key, want.c_str(), info.iKeyLen) == 0) {
                // Continues after the key just read, so the key must be fetched first. With
                // iRecLen 113 and iKeyLen 11, the value has 100 bytes.
                DbmTGetData(h, buffer, info.iRecLen - info.iKeyLen - 2);
                break;
            }
        }
        if (++i == d.keys.size()) i = 0;
    }
    DbTClose(h);
}
// A walk may pass thousands of records, so the count is fixed; only the first 200 shuffled keys
// are looked up.
BENCHMARK(BM_WalkPresent)->Unit(benchmark::kMicrosecond)->Iterations(200);

#ifdef VELKO_HAVE_CDB
void BM_CdbOpen(benchmark::State& state) {
    const Data& d = Get();
    for (auto _ : state) {
        int fd = open(d.cdbFile.c_str(), O_RDONLY);
        struct cdb c;
        cdb_init(&c, fd);
        benchmark::DoNotOptimize(c);
        // cdb_free releases the mapping but leaves the descriptor open, hence the separate close.
        cdb_free(&c);
        close(fd);
    }
}
BENCHMARK(BM_CdbOpen)->Unit(benchmark::kMillisecond);

void LookupCdb(benchmark::State& state, bool present) {
    const Data& d = Get();
    const std::vector<std::string>& keys = present ? d.keys : d.absent;
    int fd = open(d.cdbFile.c_str(), O_RDONLY);
    struct cdb c;
    cdb_init(&c, fd);
    size_t i = 0;
    for (auto _ : state) {
        // The key length excludes the terminating zero, as it did when the file was made. A
        // successful find also sets the position that cdb_readdata copies from.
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
BENCHMARK(BM_CdbPresent);
BENCHMARK(BM_CdbAbsent);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the data before any benchmark starts.
    Get();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nRatios (%d records, %.1f MB file):\n", kRecords, Get().fileSize / 1e6);
    // The strings must match the registered function names, and the ratios can only be printed
    // after the run has filled the reporter.
    PrintRatio(reporter, "open: DbTOpen / read the file", "BM_DbTOpen", "BM_ReadFile",
               "  (goal <= 2x)");
    PrintRatio(reporter, "open: DbTOpen / read into fresh memory", "BM_DbTOpen", "BM_ReadFileFresh",
               "  (goal <= 2x)");
    PrintRatio(reporter, "lookup present: DbmTGetRecord / hash map", "BM_DbtPresent",
               "BM_MapPresent", "  (goal <= 3x)");
    PrintRatio(reporter, "lookup absent: DbmTGetRecord / hash map", "BM_DbtAbsent", "BM_MapAbsent",
               "  (goal <= 3x)");
    PrintRatio(reporter, "lookup present with refresh / hash map", "BM_DbtPresentRefresh",
               "BM_MapPresent", "  (one stat per call)");
    PrintRatio(reporter, "walk without index / indexed lookup", "BM_WalkPresent", "BM_DbtPresent",
               "");
    // The tinycdb benchmarks named from here on are registered only when VELKO_HAVE_CDB is
    // defined.
    PrintRatio(reporter, "open: DbTOpen / tinycdb", "BM_DbTOpen", "BM_CdbOpen", "");
    PrintRatio(reporter, "lookup present: DbmTGetRecord / tinycdb", "BM_DbtPresent",
               "BM_CdbPresent", "");
    PrintRatio(reporter, "lookup absent: DbmTGetRecord / tinycdb", "BM_DbtAbsent", "BM_CdbAbsent",
               "");
    benchmark::Shutdown();
    return 0;
}
