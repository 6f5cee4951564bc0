// Every in-place edit on a 50 MB text file, side by side with `sed -i`
// doing the same edit on the same file in the same run (sed started
// directly, no shell). Before timing, the outputs of both are compared on a
// sample wherever the sed expression makes exactly the same edit. Prints
// the time of each and the ratio ours/sed (the goal: at most 0.5).
//
//   build-*/bench/bench_fileedit [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "support/fileedit.h"
#include "support/messages.h"

extern char** environ;

namespace {

constexpr size_t kSize = 50u << 20;

std::string& Dir() {
    static std::string dir;
    return dir;
}
std::string Master() { return Dir() + "/master.txt"; }
std::string Sample() { return Dir() + "/sample.txt"; }
std::string Base() { return Dir() + "/work"; }
std::string Work() { return Base() + ".txt"; }

// Text lines of about 60 bytes; every tenth is a BEGIN line followed by an
// END line, so every edit has lines to change and lines to leave.
void WriteText(const std::string& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    char line[128];
    size_t written = 0;
    for (long i = 0; written < size; ++i) {
        int n = (i % 10 == 9)
                    ? snprintf(line, sizeof line, "BEGIN block %ld\nEND block\n", i)
                    : snprintf(line, sizeof line, "key%07ld=value %ld\twith some text to fill\n", i, i);
        out.write(line, n);
        written += static_cast<size_t>(n);
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts the file to edit back, and lets the disk finish everything written
// so far, so that no run pays for the writes of the one before.
void Restore(const std::string& from) {
    std::filesystem::copy_file(from, Work(), std::filesystem::copy_options::overwrite_existing);
    sync();
}

// sed -i -e expr file, started without a shell; its exit status.
int RunSed(const std::string& expr, const std::string& file) {
    std::vector<char*> argv = {const_cast<char*>("sed"), const_cast<char*>("-i"),
                               const_cast<char*>("-e"), const_cast<char*>(expr.c_str()),
                               const_cast<char*>(file.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "sed", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Kind {
    const char* name;
    std::function<int()> ours;  // edits Work()
    std::string sed;            // the same edit for sed -i
    bool same;                  // sed's output is exactly ours
};

char g_plain[] = "# ";
char g_numbered[] = "%#0: ";

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"FileChange", [] { return FileChange(Base().c_str(), "txt", "value", "VALUE"); },
         "s/value/VALUE/", true},
        {"FileChangeChar", [] { return FileChangeChar(Base().c_str(), "txt", "0x09", "32,32"); },
         "s/\t/  /g", true},
        {"FileDel", [] { return FileDel(Base().c_str(), "txt", 0, "with "); }, "s/with //", true},
        {"FileDelFormat_a", [] { return FileDelFormat(Base().c_str(), "txt", "a", "="); },
         "s/=.*/=/", true},
        {"FileDelFormat_b", [] { return FileDelFormat(Base().c_str(), "txt", "b", "="); },
         "s/^[^=]*=/=/", true},
        {"FileDelFormat_c", [] { return FileDelFormat(Base().c_str(), "txt", "c", "9"); },
         "s/\t//g", true},
        {"FileDelFormat_l", [] { return FileDelFormat(Base().c_str(), "txt", "l", "BEGIN"); },
         "/BEGIN/d", true},
        {"FileInsert", [] { return FileInsert(Base().c_str(), "txt", g_plain); }, "s/^/# /",
         true},
        // sed cannot count: its peer writes a prefix of the same length.
        {"FileInsert_numbered",
         [] {
             char tmpl[sizeof g_numbered];
             memcpy(tmpl, g_numbered, sizeof tmpl);
             return FileInsert(Base().c_str(), "txt", tmpl);
         },
         "s/^/00000: /", false},
        {"FileSearchInsert",
         [] { return FileSearchInsert(Base().c_str(), "txt", g_plain, "BEGIN"); },
         "/BEGIN/s/^/# /", true},
        {"FileDelLine", [] { return FileDelLine(Base().c_str(), "txt", 0, "END"); }, "/END/d",
         true},
        {"FileDelLinePair",
         [] { return FileDelLinePair(Base().c_str(), "txt", 0, "BEGIN", "END"); },
         "/BEGIN/{N;/END/d}", true},
    };
    return kinds;
}

void BM_Ours(benchmark::State& state, const Kind* kind) {
    for (auto _ : state) {
        state.PauseTiming();
        Restore(Master());
        state.ResumeTiming();
        if (kind->ours() != 0) state.SkipWithError("edit failed");
    }
}

void BM_Sed(benchmark::State& state, const Kind* kind) {
    for (auto _ : state) {
        state.PauseTiming();
        Restore(Master());
        state.ResumeTiming();
        if (RunSed(kind->sed, Work()) != 0) state.SkipWithError("sed failed");
    }
}

// The disk's share: 50 MB written and synced, no editing at all. The
// edits sync their result before it replaces the file (sed -i does not),
// so this is the least any of them can take.
void BM_WriteAndSync(benchmark::State& state) {
    std::string block(1u << 20, 'x');
    for (auto _ : state) {
        state.PauseTiming();
        unlink(Work().c_str());
        sync();
        state.ResumeTiming();
        int fd = open(Work().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (size_t done = 0; done < kSize; done += block.size())
            if (write(fd, block.data(), block.size()) < 0) state.SkipWithError("write failed");
        fsync(fd);
        close(fd);
    }
}

// Ours and sed agree on the sample wherever they make the same edit.
bool Agree() {
    bool ok = true;
    for (const Kind& k : Kinds()) {
        if (!k.same) continue;
        Restore(Sample());
        if (k.ours() != 0) {
            fprintf(stderr, "%s failed on the sample\n", k.name);
            return false;
        }
        std::string ours = ReadAll(Work());
        Restore(Sample());
        RunSed(k.sed, Work());
        if (ReadAll(Work()) != ours) {
            fprintf(stderr, "%s and sed -e '%s' disagree on the sample\n", k.name, k.sed.c_str());
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    my_name = "bench_fileedit";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char tmpl[] = "/tmp/velko_bench_fileedit_XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    Dir() = tmpl;
    WriteText(Master(), kSize);
    WriteText(Sample(), 1u << 20);
    int status = 1;
    if (Agree()) {
        for (const Kind& k : Kinds()) {
            benchmark::RegisterBenchmark((std::string(k.name) + "_ours").c_str(), BM_Ours, &k)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(5);
            benchmark::RegisterBenchmark((std::string(k.name) + "_sed").c_str(), BM_Sed, &k)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(5);
        }
        benchmark::RegisterBenchmark("WriteAndSync", BM_WriteAndSync)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchratio::RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printf("\n%-20s %10s %10s %8s   (50 MB, ms per edit)\n", "edit", "ours", "sed -i", "ratio");
        for (const Kind& k : Kinds()) {
            double ours = reporter.seconds[std::string(k.name) + "_ours"] * 1e3;
            double sed = reporter.seconds[std::string(k.name) + "_sed"] * 1e3;
            if (ours > 0 && sed > 0)
                printf("%-20s %10.1f %10.1f %8.2f%s\n", k.name, ours, sed, ours / sed,
                       k.same ? "" : "   (sed: fixed prefix)");
        }
        printf("%-20s %10.1f %21s\n", "write+fsync only",
               reporter.seconds["WriteAndSync"] * 1e3, "(the disk's share)");
        status = 0;
    }
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
    benchmark::Shutdown();
    return status;
}
