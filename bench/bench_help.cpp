// helpview --dump of a 1 MB help file (many pages, each with a title,
// headings, paragraphs with entities, links and anchors, an ordered list, a
// bordered table) against `w3m -dump` and `lynx -dump` of the same file, in
// the same run: each run is the whole program, started and waited for, its
// output thrown away. Prints the ratios. A peer that is not installed is
// left out with a message (apt-get install w3m lynx).
//
//   build/bench/bench_help [--benchmark_min_time=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr size_t kFileSize = 1000000;

std::string& File() {
    static std::string file;
    return file;
}

// The help file: pages of about 1.5 KB until kFileSize bytes, words drawn
// from a fixed generator so that every run reads the same file.
std::string MakeHelpFile() {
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
    std::string html;
    for (int i = 0; html.size() < kFileSize; ++i) {
        std::string n = std::to_string(i);
        html += "<html page=\"p" + n + "\"><head><title>Help page " + n + ": " + sentence(3) +
                "</title></head><body><h2>" + sentence(4) + "</h2><p>" + sentence(40) + "\n" +
                sentence(30) + " <b>" + sentence(2) + "</b> " + sentence(5) + ".</p><p>See <a href=\"#p" +
                std::to_string(i + 1) + "\">page " + std::to_string(i + 1) + "</a>, <a href=\"#p" +
                std::to_string(i ? i - 1 : 0) + "\">the page before</a> and <a name=\"a" + n + "\">anchor " + n +
                "</a> &eacute;&nbsp;&copy;.</p><ol>";
        for (int k = 0; k < 4; ++k) html += "<li>" + sentence(6);
        html += "</ol><table border cellpadding=7><tr><td>Name</td><td>Type</td><td>Notes</td></tr>";
        for (int k = 0; k < 4; ++k)
            html += std::string("<tr><td>") + word() + "</td><td>" + word() + "</td><td>" + sentence(5) +
                    "</td></tr>";
        html += "</table><div>" + sentence(20) + "</div></body></html>\n";
    }
    return html;
}

// Runs the program with its output to /dev/null; its exit status, or -1
// when it cannot be started.
int Run(const std::vector<std::string>& args) {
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
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Command(const std::string& which) {
    if (which == "helpview") return {HELPVIEW_PATH, "--dump", File()};
    if (which == "w3m") return {"w3m", "-dump", "-T", "text/html", File()};
    return {"lynx", "-dump", "-force_html", File()};
}

void BM_Dump(benchmark::State& state, const char* which) {
    std::vector<std::string> command = Command(which);
    for (auto _ : state) {
        if (Run(command) != 0) {
            state.SkipWithError("the program failed or is not installed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// Keeps the real time per iteration of every run, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
                ms[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char dir[] = "/tmp/velko-bench-help-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("bench_help: temporary directory");
        return 1;
    }
    File() = std::string(dir) + "/help.html";
    {
        FILE* fp = fopen(File().c_str(), "w");
        std::string html = MakeHelpFile();
        if (!fp || fwrite(html.data(), 1, html.size(), fp) != html.size() || fclose(fp) != 0) {
            perror("bench_help: help file");
            return 1;
        }
    }
    std::vector<std::string> peers;
    for (const char* peer : {"w3m", "lynx"}) {
        if (Run({peer, "-version"}) < 0)
            printf("bench_help: %s is not installed, left out (apt-get install %s)\n", peer, peer);
        else
            peers.push_back(peer);
    }
    benchmark::RegisterBenchmark("helpview_dump", BM_Dump, "helpview")
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const std::string& peer : peers)
        benchmark::RegisterBenchmark((peer + "_dump").c_str(), BM_Dump, peer == "w3m" ? "w3m" : "lynx")
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = reporter.ms["helpview_dump/real_time"];
    for (const std::string& peer : peers) {
        double theirs = reporter.ms[peer + "_dump/real_time"];
        if (ours > 0 && theirs > 0)
            printf("1 MB help file: helpview --dump %.1f ms, %s -dump %.1f ms, %s/helpview %.2fx\n", ours,
                   peer.c_str(), theirs, peer.c_str(), theirs / ours);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    benchmark::Shutdown();
    return 0;
}
