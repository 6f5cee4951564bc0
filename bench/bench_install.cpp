// bench_install.cpp - the cost of an installation by `setup` against a plain
// shell script doing the package list's work.
//
// The package: the sample package's system package and a package list that
// copies N files with a mode each ("c fNNNNN mode 644"), for N of 200, 2,000
// and 20,000. Each run is made inside the throwaway-root sandbox
// (tests/sandbox.sh), timed there:
//   setup         one complete fresh installation: agreement, copy of the
//                 distribution, join, uncompress, unpack, pkgadd, the package
//                 list, the scripts and the clean-up;
//   plain script  /bin/sh running the same N cp and N chmod command lines
//                 that the package list makes, on the unpacked files.
// The two sides are taken in turn, A B A B, for each size in one run, so
// that a machine that slows down or speeds up meets both alike. The package
// tool's settle time (a fixed sleep after pkgadd) is printed apart, and the
// ratio is given with and without it. Goal: setup within 1.2x of the plain
// script. Usage: bench_install [ROUNDS] (2 by default).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "commands/syscmd.h"

#if defined(VELKO_DIST_TREE) && defined(VELKO_SETUP)

namespace {

namespace fs = std::filesystem;
using bench::Mean;
using bench::Quote;

fs::path gScratch;  // host-side scratch: the distribution, the tree, the scripts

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
bool MakeDistribution(int files) {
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
    for (int i = 0; i < files; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "f%05d", i);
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

// Seconds of one complete installation by setup, or a negative value.
double TimeSetup(int files) {
    char last[16];
    std::snprintf(last, sizeof last, "f%05d", files - 1);
    return TimedInSandbox({"--copy", (gScratch / "dist").string() + ":/dist", "--copy",
                           std::string(VELKO_PKGADD) + ":/usr/sbin/pkgadd", "--copy",
                           std::string(VELKO_INSTALLF) + ":/usr/sbin/installf", "--copy",
                           (gScratch / "yes").string() + ":/yes", "--cwd", "/dist"},
                          std::string(kClock) +
                              "s=$(t); ./setup < /yes > /dev/null 2>&1 || exit 1; e=$(t); "
                              "[ -f /opt/Velko/vpzz/" + last +
                              " ] || exit 1; awk -v s=$s -v e=$e 'BEGIN "
                              "{ printf \"seconds=%.6f\\n\", e - s }'");
}

// Seconds of the plain script, or a negative value.
double TimePlain() {
    return TimedInSandbox({"--copy", (gScratch / "tree").string() + ":/w", "--copy",
                           (gScratch / "plain.sh").string() + ":/plain.sh", "--setup-cmd",
                           "mkdir -p /opt/Velko/vpzz"},
                          std::string(kClock) +
                              "s=$(t); /bin/sh /plain.sh || exit 1; e=$(t); awk -v s=$s -v e=$e "
                              "'BEGIN { printf \"seconds=%.6f\\n\", e - s }'");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const double settle = ComList[CMD_PKGADD].settle > 0 ? ComList[CMD_PKGADD].settle : 0;
    std::printf("%8s %12s %12s %10s %22s\n", "files", "setup s", "plain s", "ratio",
                "ratio less settle");
    int failed = 0;
    for (int files : {200, 2000, 20000}) {
        std::vector<double> setup, plain;
        if (!MakeDistribution(files)) {
            std::printf("%8d the benchmark distribution could not be made\n", files);
            ++failed;
            continue;
        }
        for (int round = 0; round < rounds; ++round) {
            const double a = TimeSetup(files);
            const double b = TimePlain();
            if (a < 0 || b < 0) {
                std::printf("%8d %s failed\n", files, a < 0 ? "setup" : "the plain script");
                ++failed;
                break;
            }
            setup.push_back(a);
            plain.push_back(b);
        }
        std::error_code ignored;
        fs::remove_all(gScratch, ignored);
        if (setup.empty()) continue;
        const double s = Mean(setup), p = Mean(plain);
        std::printf("%8d %12.3f %12.3f %9.2fx %21.2fx\n", files, s, p, s / p, (s - settle) / p);
        std::fflush(stdout);
    }
    std::printf("settle time of the package tool: %.0f s; goal: setup within 1.2x\n", settle);
    return failed == 0 ? 0 : 1;
}

#else
int main() {
    std::printf("bench_install: needs setup, the sample distribution and the package tools\n");
    return 0;
}
#endif
