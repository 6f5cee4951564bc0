// The block memory pool against the C library's malloc, free and realloc,
// measured in the same run: (a) alloc/free pairs of 8-64 bytes, (b) 10,000
// live strings of 8-64 bytes freed in random order, (c) one area grown in
// 32-byte steps to 64 KiB. After the runs a table gives the time per
// operation of both and the ratio pool / C library (the fastest repetition
// of each with --benchmark_repetitions=N), with the system time of each
// apart: the pool gives every emptied block back to the system at once and
// maps a new one when needed, which the C library's allocator does not.
//
// The pairs are measured on a pool that holds one long-lived area, as a
// running program's pool does (its run-state texts); "pairs-empty-pool" shows
// the cost when every pair maps and returns a block, since an empty block is
// given back to the system at once.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "memory/pool.h"

namespace {

constexpr int kStrings = 10000;
constexpr size_t kGrowTo = 65536;
constexpr size_t kStep = 32;

// Sizes of 8 to 64 bytes and a random order of release, the same for both.
struct Workload {
    std::vector<size_t> sizes;
    std::vector<int> order;
    Workload() {
        std::mt19937 rng(7);
        std::uniform_int_distribution<size_t> size(8, 64);
        for (int i = 0; i < kStrings; i++) sizes.push_back(size(rng));
        order.resize(kStrings);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
    }
};
const Workload& Work() {
    static const Workload work;
    return work;
}

const char kText[65] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

// Operations per iteration of each scenario, for the time per operation.
std::map<std::string, double>& OpsPerIteration() {
    static std::map<std::string, double> ops;
    return ops;
}

struct PoolApi {
    static void* Get(size_t n) { return GetMem(n); }
    static void Put(void* p) { PutMem(p); }
    static void* Grow(void* p, size_t n) { return AdjustMem(p, n); }
};

struct LibcApi {
    static void* Get(size_t n) { return std::malloc(n + 1); }
    static void Put(void* p) { std::free(p); }
    static void* Grow(void* p, size_t n) { return std::realloc(p, n + 1); }
};

// Records the system time spent during a benchmark, per iteration, in the
// counter "sys_ns": the pool maps and unmaps blocks as they are needed and
// emptied, the C library keeps its memory, and the table shows both parts.
class SystemTime {
  public:
    explicit SystemTime(benchmark::State& state) : state_(state), start_(Now()) {}
    ~SystemTime() {
        state_.counters["sys_ns"] = benchmark::Counter(static_cast<double>(Now() - start_),
                                                       benchmark::Counter::kAvgIterations);
    }

  private:
    static long long Now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_stime.tv_sec * 1000000000LL + usage.ru_stime.tv_usec * 1000LL;
    }
    benchmark::State& state_;
    long long start_;
};

template <class Api>
void Pairs(benchmark::State& state) {
    const std::vector<size_t>& sizes = Work().sizes;
    // One long-lived area keeps the pool's block in place.
    void* resident = state.range(0) ? Api::Get(100) : nullptr;
    size_t i = 0;
    SystemTime sys(state);
    for (auto _ : state) {
        void* p = Api::Get(sizes[i]);
        benchmark::DoNotOptimize(p);
        Api::Put(p);
        if (++i == sizes.size()) i = 0;
    }
    Api::Put(resident);
}

template <class Api>
void LiveStrings(benchmark::State& state) {
    const Workload& work = Work();
    std::vector<char*> live(kStrings);
    SystemTime sys(state);
    for (auto _ : state) {
        for (int i = 0; i < kStrings; i++) {
            live[i] = static_cast<char*>(Api::Get(work.sizes[i]));
            std::memcpy(live[i], kText, work.sizes[i]);
            live[i][work.sizes[i]] = '\0';
        }
        benchmark::ClobberMemory();
        for (int i : work.order) Api::Put(live[i]);
    }
}

// Each step writes the 32 bytes it added, as a caller that grows an area to
// append to it does, so that both pay for the pages they use.
template <class Api>
void Grow(benchmark::State& state) {
    SystemTime sys(state);
    for (auto _ : state) {
        char* p = static_cast<char*>(Api::Get(kStep - 1));
        std::memset(p, 'g', kStep);
        for (size_t size = 2 * kStep; size <= kGrowTo; size += kStep) {
            p = static_cast<char*>(Api::Grow(p, size - 1));
            std::memset(p + size - kStep, 'g', kStep);
        }
        benchmark::DoNotOptimize(p);
        Api::Put(p);
    }
}

void Register(const std::string& scenario, double ops, void (*pool)(benchmark::State&),
              void (*libc)(benchmark::State&), int arg = 0) {
    OpsPerIteration()[scenario] = ops;
    benchmark::RegisterBenchmark(("pool/" + scenario).c_str(), pool)
        ->Arg(arg)
        ->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark(("libc/" + scenario).c_str(), libc)
        ->Arg(arg)
        ->Unit(benchmark::kNanosecond);
}

// Time per operation of one benchmark: in all, and the system's part of it.
struct OpTime {
    double all;
    double sys;
};

// Prints the usual console lines and keeps the time per operation of each
// benchmark for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            size_t slash = name.find('/');
            std::string scenario = name.substr(slash + 1);
            double ops = OpsPerIteration()[scenario];
            auto sys = run.counters.find("sys_ns");
            OpTime time{run.GetAdjustedRealTime() / ops,
                        sys == run.counters.end() ? 0 : sys->second.value / ops};
            // With repetitions the fastest run counts: it is the one least
            // disturbed by the rest of the machine.
            auto [at, fresh] = nsPerOp_[scenario].emplace(name.substr(0, slash), time);
            if (!fresh && time.all < at->second.all) at->second = time;
        }
    }
    void PrintRatios() const {
        std::printf("\n%-18s %11s %11s %10s   %14s %14s %12s\n", "scenario", "pool ns/op",
                    "libc ns/op", "pool/libc", "pool sys ns/op", "libc sys ns/op", "without sys");
        for (const auto& [scenario, times] : nsPerOp_) {
            auto pool = times.find("pool"), libc = times.find("libc");
            if (pool == times.end() || libc == times.end()) continue;
            const OpTime& p = pool->second;
            const OpTime& l = libc->second;
            std::printf("%-18s %11.2f %11.2f %9.2fx   %14.2f %14.2f %11.2fx\n", scenario.c_str(),
                        p.all, l.all, p.all / l.all, p.sys, l.sys,
                        (p.all - p.sys) / std::max(l.all - l.sys, 1e-9));
        }
    }

  private:
    std::map<std::string, std::map<std::string, OpTime>> nsPerOp_;
};

}  // namespace

int main(int argc, char** argv) {
    Register("pairs", 2, Pairs<PoolApi>, Pairs<LibcApi>, 1);
    Register("pairs-empty-pool", 2, Pairs<PoolApi>, Pairs<LibcApi>, 0);
    Register("live-strings", 2.0 * kStrings, LiveStrings<PoolApi>, LiveStrings<LibcApi>);
    Register("grow-to-64k", static_cast<double>(kGrowTo / kStep + 1), Grow<PoolApi>, Grow<LibcApi>);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
