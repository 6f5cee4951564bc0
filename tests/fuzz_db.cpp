// Fuzz target over the database readers: any bytes, read as a tagged or a
// legacy file, must never crash or read out of bounds, every lookup must give
// what the walk gives (the first record of a key), the one-shot scan of the
// file in place must give the walk's records and damage, and a change made
// on top must read back.
//
// Built with clang's libFuzzer (-fsanitize=fuzzer,address) as fuzz_db; built
// with VELKO_FUZZ_DRIVER as a plain program that feeds it the seed files and
// pseudo-random mutations of them, for compilers without libFuzzer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db/dbm.h"
#include "db/dbscan.h"
#include "db/dbt.h"
#include "memory/pool.h"
#include "tests/fuzz_common.h"

namespace {

using fuzzcommon::Broken;
using fuzzcommon::WorkDir;
using fuzzcommon::WriteFile;

// The one-shot scan of the file in place against the handle's walk.
void CheckScan(const std::string& path, const DbTHandle* h,
               const std::vector<std::pair<std::string, std::string>>& walked,
               const std::map<std::string, std::string>& first) {
    using Records = std::vector<std::pair<std::string, std::string>>;
    Records scanned;
    DbScanInfo info;
    auto collect = [](const DbScanRecord* r, void* ctx) {
        static_cast<Records*>(ctx)->emplace_back(std::string(r->key, r->klen),
                                                 std::string(r->value, r->vlen));
        return 1;
    };
    if (DbScanFile(path.c_str(), nullptr, collect, &scanned, &info) != 0) Broken("scan failed");
    if (scanned != walked) Broken("scan and walk give other records");
    if (info.kind != h->iKind) Broken("scan and handle disagree on the kind");
    const bool headerCut = h->iKind == DBT_KIND_TAGGED && h->lFileSize < DBT_HEADER_LEN;
    if (info.headerCut != (headerCut ? 1 : 0)) Broken("scan misses a cut header");
    if (!headerCut && h->iKind != DBT_KIND_NEW && info.end != h->lImageLen)
        Broken("scan and walk cut the damage elsewhere");
    for (const auto& [k, v] : first) {
        Records one;
        if (DbScanFile(path.c_str(), k.c_str(), collect, &one, &info) != 0 || one.empty() ||
            one.front().second != v)
            Broken("scan lookup disagrees with the walk");
    }
}

// The tagged reader (and its legacy kind) through a handle opened by path.
void CheckHandle(const std::string& path) {
    DbTHandle* h = DbTOpen(path.c_str(), DBT_NO_REFRESH | DBT_NO_ARCHIVE);
    if (!h) Broken("no handle");
    std::map<std::string, std::string> first;
    std::vector<std::pair<std::string, std::string>> walked;
    static char value[65536];
    DbTRecord r;
    for (auto* p = DbTNextRecord(h, &r, 0); p; p = DbTNextRecord(h, &r, 1)) {
        if (r.iValueLen < 0 || r.iKeyLen < 1 || r.iValueLen != r.iRecLen - r.iKeyLen - 2)
            Broken("walk gave an impossible record");
        walked.emplace_back(std::string(r.pKey, r.iKeyLen), std::string(r.pValue, r.iValueLen));
        // Keys are looked up as texts: one with a zero byte inside cannot be asked for.
        if (strlen(r.pKey) + 1 == static_cast<size_t>(r.iKeyLen))
            first.emplace(std::string(r.pKey, r.iKeyLen - 1), std::string(r.pValue, r.iValueLen));
    }
    if (h->iKind != DBT_KIND_NEW && h->lImageLen > h->lFileSize)
        Broken("image longer than the file");
    CheckScan(path, h, walked, first);
    for (const auto& [k, v] : first) {
        if (k.empty() || k.size() > static_cast<size_t>(DBT_MAX_KEY)) continue;
        int n = DbmTGetRecord(h, k.c_str(), value);
        if (n != static_cast<int>(v.size()) || memcmp(value, v.data(), n) != 0)
            Broken("lookup disagrees with the walk");
    }
    PutMem(DbmTGetRecordList(h, ",", ","));
    PutMem(DbmTGetRecordListS(h, "a,b", ",", ","));
    DbmFreeDbLinkList(DbmTGetDbLinkList(h, ""));

    // Changes on top of whatever was read.
    if (DbmTPutRecord(h, "fz", "value", 5) != 1) Broken("put failed");
    if (DbmTGetRecord(h, "fz", value) != 5 || memcmp(value, "value", 5) != 0)
        Broken("put does not read back");
    (void)DbmTDeleteRecords(h, "a");
    if (DbmTDeleteRecord(h, "fz") != 1 || DbmTGetRecordSize(h, "fz") != 0) Broken("delete failed");
    DbTClose(h);
}

// The keyed-file reader over the same bytes.
void CheckKeyedFile(const uint8_t* data, size_t size) {
    pToolPath = const_cast<char*>(WorkDir().c_str());
    WriteFile(WorkDir() + "/db/f.vdb", data, size);
    char* keys = DbmGetRecordList("f", ",", ",");
    static char value[65536];
    if (keys) {
        std::string first(keys + 1, strcspn(keys + 1, ","));
        if (!first.empty() &&
            DbmGetRecordSize("f", first.c_str()) != DbmGetRecord("f", first.c_str(), value))
            Broken("keyed lookups disagree");
    }
    PutMem(keys);
    DbmFreeDbLinkList(DbmGetDbLinkList("f", ""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WorkDir() + "/input.vdb";
    WriteFile(path, data, size);
    CheckHandle(path);
    CheckKeyedFile(data, size);
    return 0;
}

#ifdef VELKO_FUZZ_DRIVER
namespace {

// The edits of the smoke run: a byte appended, changed or the input cut,
// or the records repeated.
void Edit(std::string& s, fuzzcommon::Xorshift& next) {
    switch (next() % 4) {
        case 0:
            s += static_cast<char>(next());
            break;
        case 1:
            if (!s.empty()) s[next() % s.size()] = static_cast<char>(next());
            break;
        case 2:
            if (!s.empty()) s.resize(next() % s.size());
            break;
        default:
            s += s.substr(s.size() > 16 ? 16 : 0);
            break;
    }
}

}  // namespace

// Seeds: tests/fuzz-seeds/db/, then mutations of them.
int main(int argc, char** argv) {
    return fuzzcommon::SmokeMain(argc, argv, {"db", 0x2545F4914F6CDD1Dull, 6, Edit});
}
#endif
