// bench_lookup.cpp - one lookup and one listing by `vdb` in a fresh process,
// against tinycdb's `cdb` on the same records.
//
// The records: 100,000 keys "key000000".. with values of 24 bytes, written
// once as a tagged database file (through a handle that archives once) and
// once as a cdb file (`cdb -c`). Each pair of commands is timed by hyperfine
// (no shell between, warm-up runs first), the two sides taken in turn
// within each round and the rounds repeated, so that both meet the machine
// alike:
//   get   `vdb get FILE KEY`  against  `cdb -q FILE KEY`  (a key near the end)
//   list  `vdb list FILE`     against  `cdb -l FILE`
// Prints each side's mean and the ratio. Goal: get within 5x of cdb -q.
// Usage: bench_lookup [ROUNDS] (3 by default). Needs hyperfine and cdb
// (Debian packages hyperfine and tinycdb).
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
#include "db/dbt.h"

namespace {

namespace fs = std::filesystem;
using bench::Mean;
using bench::Quote;

constexpr int kRecords = 100000;

std::string Key(int i) {
    char key[16];
    std::snprintf(key, sizeof key, "key%06d", i);
    return key;
}

std::string Value(int i) {
    char value[32];
    std::snprintf(value, sizeof value, "value-%06d-abcdefghijklm", i);
    return std::string(value, 24);
}

bool MakeFiles(const fs::path& dir) {
    DbTHandle* h = DbTOpen((dir / "records.vdb").c_str(), DBT_NO_ARCHIVE | DBT_NO_REFRESH);
    if (!h) return false;
    std::ofstream cdbInput(dir / "records.txt", std::ios::binary);
    for (int i = 0; i < kRecords; ++i) {
        const std::string k = Key(i), v = Value(i);
        if (DbmTPutRecord(h, k.c_str(), v.data(), static_cast<int>(v.size())) != 1) return false;
        cdbInput << '+' << k.size() << ',' << v.size() << ':' << k << "->" << v << '\n';
    }
    cdbInput << '\n';
    cdbInput.close();
    const bool written = DbmTArchiveDb(h) == 1;
    DbTClose(h);
    const std::string make = "cdb -c " + Quote((dir / "records.cdb").string()) + " " +
                             Quote((dir / "records.txt").string());
    return written && std::system(make.c_str()) == 0;
}

// hyperfine's mean seconds of each command, in order; empty on failure.
std::vector<double> Hyperfine(const fs::path& dir, const std::vector<std::string>& commands) {
    const fs::path json = dir / "times.json";
    std::string line =
        "hyperfine -N --style none --warmup 5 --runs 40 --export-json " + Quote(json.string());
    for (const std::string& c : commands) line += " " + Quote(c);
    line += " > /dev/null";
    if (std::system(line.c_str()) != 0) return {};
    std::ifstream in(json);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<double> means;
    for (size_t at = text.find("\"mean\":"); at != std::string::npos;
         at = text.find("\"mean\":", at + 1))
        means.push_back(std::strtod(text.c_str() + at + 7, nullptr));
    return means;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (std::system("command -v hyperfine >/dev/null && command -v cdb >/dev/null") != 0) {
        std::printf("bench_lookup: needs hyperfine and cdb (Debian: hyperfine, tinycdb)\n");
        return 1;
    }
    char name[] = "/tmp/velko-bench-lookup.XXXXXX";
    if (!mkdtemp(name)) return 1;
    const fs::path dir = name;
    if (!MakeFiles(dir)) {
        std::printf("bench_lookup: the record files could not be made\n");
        return 1;
    }
    const std::string vdbFile = Quote((dir / "records.vdb").string());
    const std::string cdbFile = Quote((dir / "records.cdb").string());
    const std::string key = Key(kRecords - 7);
    struct Pair {
        const char* what;
        std::string vdb, cdb;
    } pairs[] = {
        {"get", VELKO_VDB " get " + vdbFile + " " + key, "cdb -q " + cdbFile + " " + key},
        {"list", VELKO_VDB " list " + vdbFile, "cdb -l " + cdbFile},
    };
    std::printf("%d records; %d rounds, the sides in turn\n", kRecords, rounds);
    std::printf("%-6s %14s %14s %8s\n", "", "vdb ms", "cdb ms", "ratio");
    int status = 0;
    for (const Pair& p : pairs) {
        std::vector<double> vdb, cdb;
        for (int round = 0; round < rounds; ++round) {
            // A B in even rounds, B A in odd ones.
            const bool vdbFirst = round % 2 == 0;
            std::vector<double> m =
                Hyperfine(dir, vdbFirst ? std::vector<std::string>{p.vdb, p.cdb}
                                        : std::vector<std::string>{p.cdb, p.vdb});
            if (m.size() != 2) {
                std::printf("%-6s hyperfine failed\n", p.what);
                status = 1;
                break;
            }
            vdb.push_back(vdbFirst ? m[0] : m[1]);
            cdb.push_back(vdbFirst ? m[1] : m[0]);
        }
        if (vdb.empty()) continue;
        const double v = Mean(vdb), c = Mean(cdb);
        std::printf("%-6s %14.3f %14.3f %7.2fx\n", p.what, v * 1000, c * 1000, v / c);
    }
    std::printf("goal: get within 5x of cdb -q\n");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
