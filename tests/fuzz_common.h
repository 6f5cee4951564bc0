// fuzz_common.h - what the fuzz targets share: a fault report that ends the
// run, a private working directory, writing an input to a file, and the main
// of the smoke runs.
//
// Seeds live as files in tests/fuzz-seeds/NAME/, one input a file, read in
// the order of their names. The smoke run of every target (NAME_smoke, a
// test) and the libFuzzer steps of CI start from the same files.
#ifndef VELKO_TESTS_FUZZ_COMMON_H
#define VELKO_TESTS_FUZZ_COMMON_H

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzcommon {

// Reports a broken invariant under the program's name and aborts, so that
// the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what) {
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    abort();
}

// A directory of the run with a "db" directory in it, made once and removed
// with everything in it at exit.
inline const std::string& WorkDir() {
    static const scratch::Dir dir("velko-fuzz-");
    static const bool ready = [] {
        if (!dir.made()) Broken("no temporary directory");
        std::filesystem::create_directories(dir / "db");
        return true;
    }();
    (void)ready;
    return dir.path();
}

// The generator of the smoke runs' mutations (xorshift64): each call gives
// the next number of a sequence fixed by the seed, so a run is repeatable.
class Xorshift {
public:
    explicit Xorshift(uint64_t seed) : state_(seed) {}
    uint64_t operator()() {
        state_ ^= state_ << 13, state_ ^= state_ >> 7, state_ ^= state_ << 17;
        return state_;
    }

private:
    uint64_t state_;
};

inline void WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp) Broken("cannot write the input");
    if (size) fwrite(data, 1, size, fp);
    fclose(fp);
}

// The seeds of a smoke run: every file of dir, in the order of the names.
inline std::vector<std::string> ReadSeeds(const std::string& dir) {
    std::vector<std::filesystem::path> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file()) names.push_back(entry.path());
    if (ec || names.empty()) Broken(("no seeds in " + dir).c_str());
    std::sort(names.begin(), names.end());
    std::vector<std::string> seeds;
    for (const auto& name : names) {
        std::ifstream in(name, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

// What makes one target's smoke run its own: its name, the generator's
// start, and the edit it makes to an input. Each mutated input is a
// non-empty seed changed by 1 to editRolls edits.
struct SmokeRun {
    const char* name;
    uint64_t start;
    int editRolls;
    void (*edit)(std::string& input, Xorshift& next);
};

inline void Feed(const std::string& input) {
    if (getenv("FUZZ_SMOKE_TRACE")) fprintf(stderr, "input: %s\n", input.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// The smoke run: `NAME_smoke [ROUNDS [SEED_DIR]]` feeds every seed, then
// ROUNDS (3000) mutations of them, and reports the count on standard error.
inline int SmokeMain(int argc, char** argv, const SmokeRun& run) {
    long rounds = argc > 1 ? atol(argv[1]) : 3000;
    std::string dir = argc > 2 ? argv[2] : std::string("tests/fuzz-seeds/") + run.name;
    std::vector<std::string> seeds = ReadSeeds(dir);
    std::vector<const std::string*> starts;
    for (const std::string& s : seeds)
        if (!s.empty()) starts.push_back(&s);
    if (starts.empty()) Broken(("only empty seeds in " + dir).c_str());
    Xorshift next(run.start);
    for (const std::string& s : seeds) Feed(s);
    for (long i = 0; i < rounds; ++i) {
        std::string s = *starts[next() % starts.size()];
        for (int m = static_cast<int>(next() % run.editRolls); m >= 0; --m) run.edit(s, next);
        Feed(s);
    }
    dprintf(STDERR_FILENO, "fuzz_%s: %ld inputs, no fault\n", run.name,
            rounds + static_cast<long>(seeds.size()));
    return 0;
}

}  // namespace fuzzcommon

#endif
