// FindFile in a directory of 100,000 entries, side by side with the answer
// the directory listing gives (list every entry, look the name up in the
// list), for a name that exists and one that does not. Prints the ratios.
//
//   build-*/bench/bench_files [--benchmark_min_time=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/textfile.h"
#include "support/tokens.h"

namespace {

constexpr int kEntries = 100000;

// The directory of the run, made once and removed at the end.
std::string& Dir() {
    static std::string dir;
    return dir;
}

void MakeDirectory() {
    char tmpl[] = "/tmp/velko_bench_files_XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        exit(1);
    }
    Dir() = tmpl;
    for (int i = 0; i < kEntries; ++i) {
        std::string path = Dir() + "/entry" + std::to_string(i);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) {
            perror(path.c_str());
            exit(1);
        }
        close(fd);
    }
}

void RemoveDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
}

// The existence answer of the directory listing.
bool FindFileByListing(const char* dir, const char* name) {
    char* listing = GetDirFileList(dir);
    if (!listing) return false;
    bool found = FindToken(name, listing) > 0;
    PutMem(listing);
    return found;
}

const char* kHit = "entry77777";
const char* kMiss = "absent";

void BM_FindFile_Hit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindFile(Dir().c_str(), kHit));
}
void BM_Listing_Hit(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindFileByListing(Dir().c_str(), kHit));
}
void BM_FindFile_Miss(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindFile(Dir().c_str(), kMiss));
}
void BM_Listing_Miss(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FindFileByListing(Dir().c_str(), kMiss));
}
BENCHMARK(BM_FindFile_Hit);
BENCHMARK(BM_Listing_Hit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFile_Miss);
BENCHMARK(BM_Listing_Miss)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                ns[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                           (run.time_unit == benchmark::kMillisecond ? 1e6 : 1);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Both answers must agree before their costs are compared.
    MakeDirectory();
    for (const char* name : {kHit, kMiss, ".", ".."}) {
        if (FindFile(Dir().c_str(), name) != FindFileByListing(Dir().c_str(), name)) {
            fprintf(stderr, "FindFile and the listing disagree on '%s'\n", name);
            RemoveDirectory();
            return 1;
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : {"Hit", "Miss"}) {
        double ours = reporter.ns[std::string("BM_FindFile_") + kind];
        double listing = reporter.ns[std::string("BM_Listing_") + kind];
        if (ours > 0 && listing > 0) {
            printf("FindFile %s in %d entries: %.0f ns, listing %.0f ns, listing/FindFile %.0fx\n",
                   kind, kEntries, ours, listing, listing / ours);
        }
    }
    RemoveDirectory();
    benchmark::Shutdown();
    return 0;
}
