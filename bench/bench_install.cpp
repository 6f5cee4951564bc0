// bench_install.cpp - the cost of an installation by `setup` against a plain
// shell script doing the package list's work.
//
// The package: the sample package's system package and a package list that
// copies 2,000 files with a mode each ("c fNNNN mode 644"). Each run is made
// inside the throwaway-root sandbox (tests/sandbox.sh), timed there:
//   setup         one complete fresh installation: agreement, copy of the
//                 distribution, join, uncompress, unpack, pkgadd, the package
//                 list, the scripts and the clean-up;
//   plain script  /bin/sh running the same 2,000 cp and 2,000 chmod command
//                 lines that the package list makes, on the unpacked files.
// The package tool's settle time (a fixed sleep after pkgadd) is printed
// apart, and the ratio is given with and without it. Goal: setup at most 2x
// the plain script.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/syscmd.h"

#if defined(VELKO_DIST_TREE) && defined(VELKO_SETUP)

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;

fs::path gScratch;  // host-side scratch: the distribution, the tree, the scripts
bool gReady = false;
std::vector<double> gSetupSeconds, gPlainSeconds;

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Builds the distribution: the sample package's tree with 2,000 more files
// and a package list of its own, archived, compressed and split like the
// sample distribution; and the plain script that does the list's work.
bool MakeDistribution() {
    char name[] = "/tmp/velko-bench-install.XXXXXX";
    if (mkdtemp(name) == nullptr) return false;
    gScratch = name;
    const fs::path tree = gScratch / "tree", dist = gScratch / "dist";
    fs::create_directories(tree / "ARVTvpzz");
    fs::create_directories(dist);
    if (!Run("cp -a " + Quote(std::string(VELKO_DIST_TREE) + "/ARVTvpzz/.") + " " +
             Quote((tree / "ARVTvpzz").string())))
        return false;
    std::string list, plain = "#!/bin/sh\n";
    const std::string payload(512, 'x');
    for (int i = 0; i < kFiles; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "f%04d", i);
        Write(tree / file, payload);
        list += std::string("c ") + file + " mode 644\n";
        plain += std::string("/usr/bin/cp -p /w/./") + file + " /opt/Velko/vpzz\n";
        plain += std::string("/usr/bin/chmod 644 /opt/Velko/vpzz/") + file + "\n";
    }
    Write(tree / "pkg.list", list);
    Write(gScratch / "plain.sh", plain);
    Write(gScratch / "yes", "y\n");
    const std::string d = Quote(dist.string());
    return Run("cd " + Quote(tree.string()) + " && tar cf " + d +
               "/Solarisi386Vpzz.tar pkg.list ARVTvpzz f*") &&
           Run("cd " + d +
               " && compress Solarisi386Vpzz.tar && split -b 65536 -a 2 Solarisi386Vpzz.tar.Z "
               "pkg_tar. && rm Solarisi386Vpzz.tar.Z") &&
           Run("cd " + d +
               " && { echo disks; ls pkg_tar.*; echo isize; echo tsize; echo end_of_list; } > "
               "disks") &&
           Run("cd " + d + " && du -s -k " + Quote(tree.string()) +
               " | cut -f1 > isize && echo $(( $(cat isize) * 4 )) > tsize") &&
           Run("cp " + Quote(VELKO_SETUP) + " " + d + "/setup");
}

// Runs shell text inside the sandbox and returns the seconds it printed as
// "seconds=N", or a negative value.
double TimedInSandbox(const std::vector<std::string>& options, const std::string& text) {
    std::string command = "bash " + Quote(VELKO_SANDBOX);
    for (const std::string& option : options) command += " " + Quote(option);
    const fs::path out = gScratch / "out";
    command += " --stdout " + Quote(out.string()) + " -- /bin/sh -c " + Quote(text);
    if (!Run(command)) return -1;
    std::ifstream in(out);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text_out = all.str();
    const size_t at = text_out.rfind("seconds=");
    return at == std::string::npos ? -1 : std::strtod(text_out.c_str() + at + 8, nullptr);
}

const char* kClock = "t() { date +%s.%N; }; ";

void BM_SetupInstallation(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("the benchmark distribution could not be made");
        return;
    }
    for (auto _ : state) {
        const double seconds =
            TimedInSandbox({"--copy", (gScratch / "dist").string() + ":/dist", "--copy",
                            std::string(VELKO_PKGADD) + ":/usr/sbin/pkgadd", "--copy",
                            std::string(VELKO_INSTALLF) + ":/usr/sbin/installf", "--copy",
                            (gScratch / "yes").string() + ":/yes", "--cwd", "/dist"},
                           std::string(kClock) +
                               "s=$(t); ./setup < /yes > /dev/null 2>&1 || exit 1; e=$(t); "
                               "[ -f /opt/Velko/vpzz/f1999 ] || exit 1; awk -v s=$s -v e=$e 'BEGIN "
                               "{ printf \"seconds=%.6f\\n\", e - s }'");
        if (seconds < 0) {
            state.SkipWithError("setup did not install the package");
            return;
        }
        state.SetIterationTime(seconds);
        gSetupSeconds.push_back(seconds);
    }
}

void BM_PlainScript(benchmark::State& state) {
    if (!gReady) {
        state.SkipWithError("the benchmark distribution could not be made");
        return;
    }
    for (auto _ : state) {
        const double seconds =
            TimedInSandbox({"--copy", (gScratch / "tree").string() + ":/w", "--copy",
                            (gScratch / "plain.sh").string() + ":/plain.sh", "--setup-cmd",
                            "mkdir -p /opt/Velko/vpzz"},
                           std::string(kClock) +
                               "s=$(t); /bin/sh /plain.sh || exit 1; e=$(t); awk -v s=$s -v e=$e "
                               "'BEGIN { printf \"seconds=%.6f\\n\", e - s }'");
        if (seconds < 0) {
            state.SkipWithError("the plain script failed");
            return;
        }
        state.SetIterationTime(seconds);
        gPlainSeconds.push_back(seconds);
    }
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

}  // namespace

BENCHMARK(BM_SetupInstallation)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainScript)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gReady = MakeDistribution();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double setup = Mean(gSetupSeconds), plain = Mean(gPlainSeconds);
    const double settle = ComList[CMD_PKGADD].settle > 0 ? ComList[CMD_PKGADD].settle : 0;
    if (setup > 0 && plain > 0) {
        std::printf("\n%d files copied with a mode each\n", kFiles);
        std::printf("%-52s %8.3f s\n", "setup, whole installation", setup);
        std::printf("%-52s %8.3f s\n", "  of which the package tool's settle time", settle);
        std::printf("%-52s %8.3f s\n", "plain shell script, same cp and chmod lines", plain);
        std::printf("%-52s %8.2fx\n", "setup / plain script", setup / plain);
        std::printf("%-52s %8.2fx  (goal <= 2)\n", "setup less the settle time / plain script",
                    (setup - settle) / plain);
    }
    benchmark::Shutdown();
    std::error_code ignored;
    if (!gScratch.empty()) fs::remove_all(gScratch, ignored);
    return 0;
}

#else
int main() {
    std::printf("bench_install: needs setup, the sample distribution and the package tools\n");
    return 0;
}
#endif
