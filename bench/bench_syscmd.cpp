// Cost of the command runner and the table resolution, each against its
// baseline in the same run:
//   - a logged SysCmd of a trivial command against one bare "sh -c" spawn of
//     the same text (and, for reference, the C library's system() of the
//     runner's line, which starts a second shell);
//   - the same logged SysCmd while /tmp holds 100,000 entries, against an
//     empty /tmp, and against a directory-listing existence test of the log;
//   - InitSysCmdList against probing each command in each directory.
// The benchmarks run in a private mount namespace with a tmpfs on /tmp, so
// the machine's /tmp is never touched (root needed; without it the /tmp
// benchmarks are skipped and the others use the real /tmp with a log of this
// program's own name).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/syscmd.h"
#include "commands/sysquery.h"
#include "memory/pool.h"
#include "support/messages.h"
#include "support/textfile.h"
#include "support/tokens.h"

extern char** environ;

namespace {

bool privateTmp = false;
std::string logName;

// Gives back every directory the table holds and returns to lazy mode.
void ResetTable() {
    std::set<char*> dirs;
    for (SysCmdEntry& e : ComList) {
        if (e.directory) dirs.insert(e.directory);
        e.directory = nullptr;
    }
    for (char* d : dirs) PutMem(d);
    PutMem(FullSearchPath);
    FullSearchPath = nullptr;
    flInitSysCmd = true;
}

// Standard output goes to /dev/null while a benchmark prints progress dots.
class QuietStdout {
  public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

void StartLog() {
    flUseLog = true;
    flSysCmdLog = true;
    unlink(RunLogPath());
}

// One spawn of the table's shell with the command's text, output to
// /dev/null: the baseline of a logged command.
class BareSpawn {
  public:
    BareSpawn()
        : shell_(std::string(ComList[CMD_SH].directory) + "/sh"),
          text_(std::string(ComList[CMD_ECHO].directory) + "/echo  x") {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ~BareSpawn() { posix_spawn_file_actions_destroy(&actions_); }
    bool Run() {
        char* argv[] = {shell_.data(), const_cast<char*>("-c"), text_.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, shell_.c_str(), &actions_, nullptr, argv, environ) != 0) return false;
        int status;
        return waitpid(pid, &status, 0) == pid;
    }

  private:
    std::string shell_, text_;
    posix_spawn_file_actions_t actions_;
};

void BM_BareShellSpawn(benchmark::State& state) {
    BareSpawn bare;
    for (auto _ : state)
        if (!bare.Run()) state.SkipWithError("spawn failed");
}

// A logged table command: dot, log line, output appended to the run log.
void BM_LoggedSysCmd(benchmark::State& state) {
    StartLog();
    QuietStdout quiet;
    for (auto _ : state) benchmark::DoNotOptimize(SysCmd(CMD_ECHO, SYSCMD_LOGGED, "%s", "x"));
    unlink(RunLogPath());
}

// Both in turn, so that the load of a shared machine weighs on both alike;
// the ratio of the two sums is the figure to go by.
void BM_LoggedSysCmdAgainstBareSpawn(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    StartLog();
    QuietStdout quiet;
    BareSpawn bare;
    Clock::duration bareTime{}, loggedTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        bare.Run();
        auto middle = Clock::now();
        benchmark::DoNotOptimize(SysCmd(CMD_ECHO, SYSCMD_LOGGED, "%s", "x"));
        loggedTime += Clock::now() - middle;
        bareTime += middle - start;
    }
    unlink(RunLogPath());
    double n = static_cast<double>(state.iterations());
    state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    state.counters["logged_us"] = std::chrono::duration<double, std::micro>(loggedTime).count() / n;
    state.counters["ratio"] =
        static_cast<double>(loggedTime.count()) / static_cast<double>(bareTime.count());
}

// The same line given to the C library's shell call, as a reference.
void BM_SystemOfTheLine(benchmark::State& state) {
    StartLog();
    SysCmd(CMD_ECHO, SYSCMD_LOGGED, "%s", "x");
    std::string line = GetLastCmdLine();
    for (auto _ : state) benchmark::DoNotOptimize(std::system(line.c_str()));
    unlink(RunLogPath());
}

// /tmp filled with 100,000 entries (only in the private /tmp).
void FillTmp(int count) {
    for (int i = 0; i < count; ++i) {
        std::string path = "/tmp/filler." + std::to_string(i);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) close(fd);
    }
}

void BM_LoggedSysCmdFullTmp(benchmark::State& state) {
    if (!privateTmp) {
        state.SkipWithError("no private /tmp (needs root)");
        return;
    }
    FillTmp(100000);
    BM_LoggedSysCmd(state);
}

// What a listing-based existence test of the log would add per message.
void BM_ListingExistenceTestFullTmp(benchmark::State& state) {
    if (!privateTmp) {
        state.SkipWithError("no private /tmp (needs root)");
        return;
    }
    FillTmp(100000);
    std::string name = logName + ".log";
    for (auto _ : state) {
        char* list = GetDirFileList("/tmp");
        benchmark::DoNotOptimize(FindToken(name.c_str(), list));
        PutMem(list);
    }
}

void BM_InitSysCmdList(benchmark::State& state) {
    flUseLog = false;
    for (auto _ : state) {
        ResetTable();
        InitSysCmdList();
    }
}

// The baseline: every name probed with lstat in every directory, in order.
void BM_ProbeEachCommandInEachDirectory(benchmark::State& state) {
    std::vector<std::string> dirs;
    std::string all =
        std::string(SearchPaths) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    for (size_t start = 0; start <= all.size();) {
        size_t colon = all.find(':', start);
        if (colon == std::string::npos) colon = all.size();
        if (colon > start) dirs.push_back(all.substr(start, colon - start));
        start = colon + 1;
    }
    for (auto _ : state) {
        int found = 0;
        for (int i = 2; ComList[i].name; ++i)
            for (const std::string& d : dirs) {
                struct stat st;
                if (lstat((d + "/" + ComList[i].name).c_str(), &st) == 0) {
                    ++found;
                    break;
                }
            }
        benchmark::DoNotOptimize(found);
    }
}

// The table's own lazy lookup (FindFile in each directory) for every entry.
void BM_LazyLookupOfEveryEntry(benchmark::State& state) {
    for (auto _ : state) {
        ResetTable();
        for (int i = 2; ComList[i].name; ++i) benchmark::DoNotOptimize(TestCmd(i));
    }
}

// Collects the real time per iteration of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
            auto ratio = r.counters.find("ratio");
            if (ratio != r.counters.end()) interleaved[r.benchmark_name()] = ratio->second;
        }
    }
    std::map<std::string, double> times;
    std::map<std::string, double> interleaved;
};

void PrintRatio(const RatioReporter& r, const char* what, const char* a, const char* b) {
    auto x = r.times.find(a), y = r.times.find(b);
    if (x == r.times.end() || y == r.times.end()) return;
    std::printf("%-58s %6.2fx  (%s / %s)\n", what, x->second / y->second, a, b);
}

// A private mount namespace with a tmpfs on /tmp: nothing here reaches the
// machine's /tmp.
bool MakePrivateTmp() {
    if (unshare(CLONE_NEWNS) != 0) return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("bench_syscmd", "/tmp", "tmpfs", 0, "size=512m") == 0;
}

}  // namespace

BENCHMARK(BM_BareShellSpawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggedSysCmd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggedSysCmdAgainstBareSpawn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemOfTheLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoggedSysCmdFullTmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListingExistenceTestFullTmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitSysCmdList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeEachCommandInEachDirectory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LazyLookupOfEveryEntry)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    privateTmp = MakePrivateTmp();
    logName = "bench_syscmd_" + std::to_string(getpid());
    my_name = logName.c_str();
    InitSysCmdList();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& [name, ratio] : reporter.interleaved)
        std::printf("%-58s %6.2fx  (%s, taken in turn)\n",
                    "logged SysCmd / bare sh -c spawn (goal <= 1.3)", ratio, name.c_str());
    PrintRatio(reporter, "logged SysCmd / bare sh -c spawn, run apart", "BM_LoggedSysCmd",
               "BM_BareShellSpawn");
    PrintRatio(reporter, "system() of the same line / bare sh -c spawn", "BM_SystemOfTheLine",
               "BM_BareShellSpawn");
    PrintRatio(reporter, "logged SysCmd, /tmp 100,000 entries / empty /tmp",
               "BM_LoggedSysCmdFullTmp", "BM_LoggedSysCmd");
    PrintRatio(reporter, "listing-based log test alone / logged SysCmd, full /tmp",
               "BM_ListingExistenceTestFullTmp", "BM_LoggedSysCmdFullTmp");
    PrintRatio(reporter, "InitSysCmdList / probing each command in each directory",
               "BM_InitSysCmdList", "BM_ProbeEachCommandInEachDirectory");
    PrintRatio(reporter, "InitSysCmdList / lazy lookup of every entry", "BM_InitSysCmdList",
               "BM_LazyLookupOfEveryEntry");
    benchmark::Shutdown();
    return 0;
}
