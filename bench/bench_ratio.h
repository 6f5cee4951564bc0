// bench_ratio.h - what the benchmarks share: reading a file whole, and the
// ratios of a benchmark's time against its baseline's, printed after the run.
#ifndef VELKO_BENCH_BENCH_RATIO_H
#define VELKO_BENCH_BENCH_RATIO_H

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace benchratio {

// Reads size bytes of fd into p (fewer at the end of the file).
inline void ReadAll(int fd, char* p, long size) {
    for (long got = 0; got < size;) {
        ssize_t n = read(fd, p + got, size - got);
        if (n <= 0) break;
        got += n;
    }
}

// Where ReadFileOnce reads a file.
enum class ReadInto {
    kReused,          // heap memory (malloc, which reuses its heap from one call to the next)
    kFresh,           // memory new from the system, as any first allocation of that size is
    kFreshPopulated,  // the same with its pages had at once before the read, not one fault each
    kFreshLarge,      // the same again in large pages where the system gives them
};

// Reads the file at path whole, once, into memory of the kind given.
inline void ReadFileOnce(const std::string& path, ReadInto into) {
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) abort();
    size_t size = static_cast<size_t>(st.st_size) + 1;
    bool fresh = into != ReadInto::kReused;
    void* m = fresh ? mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | (into == ReadInto::kFreshPopulated ? MAP_POPULATE : 0),
                           -1, 0)
                    : malloc(size);
    if (into == ReadInto::kFreshLarge) {
#ifndef MADV_POPULATE_WRITE
        constexpr int MADV_POPULATE_WRITE = 23;
#endif
        (void)madvise(m, size, MADV_HUGEPAGE);
        (void)madvise(m, size & ~static_cast<size_t>(4095), MADV_POPULATE_WRITE);
    }
    ReadAll(fd, static_cast<char*>(m), st.st_size);
    close(fd);
    benchmark::DoNotOptimize(m);
    if (fresh)
        munmap(m, size);
    else
        free(m);
}

// Keeps each benchmark's time per iteration (seconds) for the ratios, under
// its name with its arguments ("BM_Lookup/10000", without "/iterations:200"
// and the like). With repetitions the median is kept, so that a run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving (the
// baselines then run between the measured ones, under the same load) gives
// ratios of medians.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            if (!median && medians.count(name)) continue;
            if (median) medians.insert(name);
            seconds[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::set<std::string> medians;
};

// Arguments for benchmark::Initialize: the caller's, with repetitions
// (medians of them, interleaved at random with the other benchmarks) when
// the caller sets no repetitions of its own.
inline std::vector<char*> InterleavedArgs(int argc, char** argv, const char* repetitions) {
    static std::string reps, interleave = "--benchmark_enable_random_interleaving=true",
                             aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args(argv, argv + argc);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) return args;
    reps = std::string("--benchmark_repetitions=") + repetitions;
    args.push_back(reps.data());
    args.push_back(interleave.data());
    args.push_back(aggregates.data());
    return args;
}

// One line "what  a / b s = ratio goal"; nothing when either did not run.
inline void PrintRatio(const RatioReporter& r, const char* what, const char* a, const char* b,
                       const char* goal) {
    auto ia = r.seconds.find(a), ib = r.seconds.find(b);
    if (ia == r.seconds.end() || ib == r.seconds.end() || ib->second <= 0) return;
    printf("  %-46s %9.3g / %9.3g s = %6.2fx%s\n", what, ia->second, ib->second,
           ia->second / ib->second, goal);
}

}  // namespace benchratio

#endif
