// fuzz_common.h - what the fuzz targets share: a fault report that ends the
// run, a private working directory and writing an input to a file.
#ifndef VELKO_TESTS_FUZZ_COMMON_H
#define VELKO_TESTS_FUZZ_COMMON_H

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzcommon {

// Reports a broken invariant under the program's name and aborts, so that
// the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what) {
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    abort();
}

// A directory of the run with a "db" directory in it, made once and removed
// at exit; never destroyed itself, so that the exit handler can still name it.
inline const std::string& WorkDir() {
    static const std::string* dir = [] {
        char tmpl[] = "/tmp/velko-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) Broken("no temporary directory");
        auto* d = new std::string(tmpl);
        std::filesystem::create_directories(*d + "/db");
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return d;
    }();
    return *dir;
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

}  // namespace fuzzcommon

#endif
