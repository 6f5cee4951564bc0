// helpview --dump of help files of 1, 10 and 50 MB of small pages and of
// 10 MB of long ones (each page with a title, headings, paragraphs with
// entities, links and anchors, an ordered list, a bordered table) against `w3m -dump` and `lynx -dump` of the same
// files, in the same run: each run is the whole program, started and waited
// for, its output thrown away. Reports the time per run and the peak memory
// of the program (its maximum resident set, from wait4), also per byte of
// input, then the ratios. A peer that is not installed is left out with a
// message (apt-get install w3m lynx).
//
//   build/bench/bench_help [--benchmark_filter=/1MB] [--benchmark_min_time=...]
//
// lynx takes minutes on the 50 MB file; --benchmark_filter='/(1|10)MB'
// leaves that file (and the long pages) out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef HELPVIEW_PATH
#define HELPVIEW_PATH "helpview"
#endif

extern char** environ;

namespace {

// The help files: many small pages of 1, 10 and 50 MB, and 10 MB of long
// pages (about 30 KB each: paragraphs, links and a table of 60 rows).
struct Input {
    const char* name;  // in the benchmark's name
    int mb;
    bool longPages;
};
constexpr Input kInputs[] = {{"1MB", 1, false}, {"10MB", 10, false}, {"50MB", 50, false}, {"10MB_long", 10, true}};

// The file of each input, by its name.
std::map<std::string, std::string>& Files() {
    static std::map<std::string, std::string> files;
    return files;
}

// A help file of size bytes: small pages (about 1.5 KB) or long ones, words
// drawn from a fixed generator so that every run reads the same file.
std::string MakeHelpFile(size_t size, bool longPages) {
    static const char* words[] = {"queue", "printer", "device", "serial", "parallel", "job", "spool",
                                  "settings", "batch", "mode", "name", "letters", "driver", "filter",
                                  "page", "table", "link"};
    uint32_t state = 12345;
    auto word = [&] {
        state = state * 1103515245u + 12345u;
        return words[(state >> 16) % (sizeof words / sizeof *words)];
    };
    auto sentence = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(i ? " " : "") + word();
        return s;
    };
    auto row = [&](int cells) {
        std::string r = "<tr>";
        for (int k = 0; k < cells; ++k) r += "<td>" + (k + 1 < cells ? std::string(word()) : sentence(5)) + "</td>";
        return r + "</tr>";
    };
    std::string html;
    for (int i = 0; html.size() < size; ++i) {
        std::string n = std::to_string(i);
        html += "<html page=\"p" + n + "\"><head><title>Help page " + n + ": " + sentence(3) +
                "</title></head><body><h2>" + sentence(4) + "</h2>";
        for (int k = 0; k < (longPages ? 200 : 1); ++k)
            html += "<p>" + sentence(40) + "\n" + sentence(30) + " <b>" + sentence(2) + "</b> " + sentence(5) +
                    ".</p><p>See <a href=\"#p" + std::to_string(i + 1) + "\">page " + std::to_string(i + 1) +
                    "</a>, <a href=\"#p" + std::to_string(i ? i - 1 : 0) + "\">the page before</a> and <a name=\"a" +
                    n + "_" + std::to_string(k) + "\">anchor " + n + "</a> &eacute;&nbsp;&copy;.</p>";
        html += "<ol>";
        for (int k = 0; k < 4; ++k) html += "<li>" + sentence(6);
        html += "</ol><table border cellpadding=7><tr><td>Name</td><td>Type</td><td>Notes</td></tr>";
        for (int k = 0; k < (longPages ? 60 : 4); ++k) html += row(3);
        html += "</table><div>" + sentence(20) + "</div></body></html>\n";
    }
    return html;
}

// Runs the program with its output to /dev/null; its exit status, or -1
// when it cannot be started. *peak gets its maximum resident set in bytes.
int Run(const std::vector<std::string>& args, long* peak = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) return -1;
    if (peak) *peak = usage.ru_maxrss * 1024L;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Command(const std::string& which, const std::string& file) {
    if (which == "helpview") return {HELPVIEW_PATH, "--dump", file};
    if (which == "w3m") return {"w3m", "-dump", "-T", "text/html", file};
    return {"lynx", "-dump", "-force_html", file};
}

// One program on the file of an input: time per run, and its peak memory
// (the largest of the runs) in MB and per byte of the file.
void BM_Dump(benchmark::State& state, std::string which, std::string input) {
    const std::string& file = Files()[input];
    std::vector<std::string> command = Command(which, file);
    const auto bytes = static_cast<double>(std::filesystem::file_size(file));
    long most = 0;
    for (auto _ : state) {
        long peak = 0;
        if (Run(command, &peak) != 0) {
            state.SkipWithError("the program failed or is not installed");
            return;
        }
        most = std::max(most, peak);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["peak_MB"] = static_cast<double>(most) / 1e6;
    state.counters["peak_per_byte"] = static_cast<double>(most) / bytes;
}

// Keeps the real time per iteration and the peak memory of every run, for
// the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            ms[run.benchmark_name()] = run.GetAdjustedRealTime();
            auto peak = run.counters.find("peak_MB");
            if (peak != run.counters.end()) mb[run.benchmark_name()] = peak->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms, mb;
};

std::string Name(const std::string& program, const std::string& input) {
    return program + "_dump/" + input;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char dir[] = "/tmp/velko-bench-help-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("bench_help: temporary directory");
        return 1;
    }
    for (const Input& in : kInputs) Files()[in.name] = std::string(dir) + "/help" + in.name + ".html";
    // The files are made by a child of their own: a program started later
    // inherits this process's largest resident set as the start of its own
    // (the spawn shares this process's memory until the exec), so this one
    // must never hold a file's text.
    pid_t maker = fork();
    if (maker == 0) {
        for (const Input& in : kInputs) {
            FILE* fp = fopen(Files()[in.name].c_str(), "w");
            std::string html = MakeHelpFile(static_cast<size_t>(in.mb) * 1000000, in.longPages);
            if (!fp || fwrite(html.data(), 1, html.size(), fp) != html.size() || fclose(fp) != 0) {
                perror("bench_help: help file");
                _exit(1);
            }
        }
        _exit(0);
    }
    int made = -1;
    if (maker < 0 || waitpid(maker, &made, 0) < 0 || !WIFEXITED(made) || WEXITSTATUS(made) != 0) {
        fprintf(stderr, "bench_help: the help files could not be made\n");
        return 1;
    }
    std::vector<std::string> programs = {"helpview"};
    for (const char* peer : {"w3m", "lynx"}) {
        if (Run({peer, "-version"}) < 0)
            printf("bench_help: %s is not installed, left out (apt-get install %s)\n", peer, peer);
        else
            programs.push_back(peer);
    }
    // Each input with every program in turn, so that the peers of one input
    // run under the same load.
    for (const Input& in : kInputs)
        for (const std::string& program : programs)
            benchmark::RegisterBenchmark(Name(program, in.name).c_str(), BM_Dump, program, std::string(in.name))
                ->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0) printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    for (const Input& in : kInputs) {
        const std::string ours = Name("helpview", in.name) + "/real_time";
        if (!reporter.ms.count(ours)) continue;
        const double bytes = static_cast<double>(std::filesystem::file_size(Files()[in.name]));
        printf("%s help file%s: helpview --dump %.1f ms, peak %.1f MB (%.2f bytes a byte)\n", in.name,
               in.longPages ? " (long pages)" : "", reporter.ms[ours], reporter.mb[ours],
               reporter.mb[ours] * 1e6 / bytes);
        for (const std::string& peer : programs) {
            const std::string theirs = Name(peer, in.name) + "/real_time";
            if (peer == "helpview" || !reporter.ms.count(theirs)) continue;
            printf("  %s -dump %.1f ms, peak %.1f MB: helpview/%s time %.2fx, memory %.2fx\n", peer.c_str(),
                   reporter.ms[theirs], reporter.mb[theirs], peer.c_str(), reporter.ms[ours] / reporter.ms[theirs],
                   reporter.mb[ours] / reporter.mb[theirs]);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    benchmark::Shutdown();
    return 0;
}
