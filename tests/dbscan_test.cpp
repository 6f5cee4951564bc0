// One walk over a database file: it visits what a handle reads, in file
// order, finds the record a lookup gives among duplicates, stops its visits
// when asked but still measures the sound part, and tells kinds and damage.
#include "db/dbscan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "db/dbt.h"
#include "tests/db_testing.h"

using dbtest::Bytes;
using dbtest::Header;
using dbtest::ReadBytes;
using dbtest::TaggedRecord;
using dbtest::WriteBytes;

namespace {

struct Seen {
    std::vector<std::pair<std::string, std::string>> records;
    std::vector<long> positions;
    size_t stopAfter = 0;  // 0: visit everything
};

int Visit(const DbScanRecord* r, void* ctx) {
    auto* seen = static_cast<Seen*>(ctx);
    EXPECT_EQ(r->key[r->klen - 1], '\0');
    seen->records.emplace_back(std::string(r->key, r->klen - 1), std::string(r->value, r->vlen));
    seen->positions.push_back(r->pos);
    return seen->stopAfter == 0 || seen->records.size() < seen->stopAfter;
}

class DbScanTest : public dbtest::DbDirTest {
  protected:
    int Scan(const std::string& path, const char* key, Seen& seen, DbScanInfo& info) {
        return DbScanFile(path.c_str(), key, Visit, &seen, &info);
    }
    // What a handle gives for key, or "<none>".
    std::string Lookup(const std::string& path, const char* key) {
        DbTHandle* h = DbTOpen(path.c_str(), DBT_NO_REFRESH);
        std::string out = "<none>";
        int size = DbmTGetRecordSize(h, key);
        if (size >= 0) {
            out.resize(static_cast<size_t>(size));
            DbmTGetRecord(h, key, out.data());
        }
        DbTClose(h);
        return out;
    }
};

TEST_F(DbScanTest, TaggedFilesAreWalkedInOrderAndAgreeWithLookups) {
    const std::string path = dir_ + "/t.vdb";
    const Bytes body = TaggedRecord("queue", "lp0") + TaggedRecord("port", std::string("9\0100", 4)) +
                       TaggedRecord("queue", "second") + TaggedRecord("empty", "");
    WriteBytes(path, Header(4) + body);
    Seen seen;
    DbScanInfo info;
    ASSERT_EQ(Scan(path, nullptr, seen, info), 0);
    EXPECT_EQ(info.kind, DBT_KIND_TAGGED);
    EXPECT_EQ(info.size, static_cast<long>(16 + body.size()));
    EXPECT_EQ(info.end, info.size);
    EXPECT_EQ(info.headerCut, 0);
    const std::vector<std::pair<std::string, std::string>> all = {
        {"queue", "lp0"}, {"port", std::string("9\0100", 4)}, {"queue", "second"}, {"empty", ""}};
    EXPECT_EQ(seen.records, all);
    EXPECT_EQ(seen.positions.front(), 16);

    // A key visits only its records; the first is the one a lookup gives.
    for (const char* key : {"queue", "port", "empty"}) {
        Seen one;
        ASSERT_EQ(Scan(path, key, one, info), 0);
        ASSERT_FALSE(one.records.empty()) << key;
        EXPECT_EQ(one.records.front().second, Lookup(path, key)) << key;
    }
    Seen queues, none;
    ASSERT_EQ(Scan(path, "queue", queues, info), 0);
    EXPECT_EQ(queues.records.size(), 2u);
    ASSERT_EQ(Scan(path, "queu", none, info), 0);
    EXPECT_TRUE(none.records.empty());

    // A visit that stops ends the visits, not the measuring.
    Seen first;
    first.stopAfter = 1;
    ASSERT_EQ(Scan(path, nullptr, first, info), 0);
    EXPECT_EQ(first.records.size(), 1u);
    EXPECT_EQ(info.end, info.size);
}

TEST_F(DbScanTest, KindsAndDamageAreReported) {
    const Bytes sound = Header(1) + TaggedRecord("a", "1");
    struct Case {
        const char* what;
        Bytes file;
        int kind;
        long end;
        int headerCut;
        size_t records;
    } cases[] = {
        {"empty file", Bytes(), DBT_KIND_NEW, 0, 0, 0},
        {"header cut short", Bytes("TVDBAA1", 7), DBT_KIND_TAGGED, 7, 1, 0},
        {"length past the end", sound + Bytes("\x40\x00\x00\x02", 4), DBT_KIND_TAGGED,
         static_cast<long>(sound.size()), 0, 1},
        {"key beyond its record", sound + Bytes("\x00\x03\x00\x09\x61\x61\x61", 7),
         DBT_KIND_TAGGED, static_cast<long>(sound.size()), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ + "/d.vdb";
        WriteBytes(path, c.file);
        Seen seen;
        DbScanInfo info;
        ASSERT_EQ(Scan(path, nullptr, seen, info), 0);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.size, static_cast<long>(c.file.size()));
        EXPECT_EQ(info.end, c.end);
        EXPECT_EQ(info.headerCut, c.headerCut);
        EXPECT_EQ(seen.records.size(), c.records);
    }

    Seen seen;
    DbScanInfo info;
    EXPECT_EQ(Scan(dir_ + "/missing.vdb", nullptr, seen, info), ENOENT);
    EXPECT_TRUE(seen.records.empty());
}

// A legacy file (no header, the keyed-file layout) is walked the same way.
TEST_F(DbScanTest, LegacyFilesAgreeWithLookups) {
    ASSERT_EQ(DbmPutRecord("l", "a", "1", 1), 1);
    ASSERT_EQ(DbmPutRecord("l", "bb", "22", 2), 1);
    const std::string path = DbFile("l");
    Seen seen;
    DbScanInfo info;
    ASSERT_EQ(Scan(path, nullptr, seen, info), 0);
    EXPECT_EQ(info.kind, DBT_KIND_LEGACY);
    EXPECT_EQ(info.end, static_cast<long>(ReadBytes(path).size()));
    ASSERT_EQ(seen.records.size(), 2u);
    for (const auto& [key, value] : seen.records) EXPECT_EQ(value, Lookup(path, key.c_str())) << key;
}

}  // namespace
