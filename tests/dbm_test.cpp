// Keyed record files: layout, replacement, lookups, lists, damage and limits.
#include "db/dbm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "db/dbfile.h"
#include "memory/pool.h"
#include "support/tokens.h"
#include "tests/db_testing.h"

using dbtest::Bytes;
using dbtest::ReadBytes;
using dbtest::WriteBytes;
using namespace std::string_literals;

namespace {

class DbmTest : public dbtest::DbDirTest {
  protected:
    void Put(const char* key, const std::string& value, const char* db = "t") {
        ASSERT_EQ(DbmPutRecord(db, key, value.data(), static_cast<int>(value.size())), 1) << key;
    }
    std::string Get(const char* key, const char* db = "t") {
        std::string buf(65536, '\0');
        int n = DbmGetRecord(db, key, buf.data());
        return buf.substr(0, n);
    }
    std::string Keys(const char* db = "t") {
        char* list = DbmGetRecordList(db, ",", ",");
        std::string keys = list ? list : "<none>";
        PutMem(list);
        return keys;
    }
};

// One keyed record as the file holds it.
Bytes LegacyRecord(const std::string& key, const std::string& value) {
    Bytes body;
    uint16_t k = static_cast<uint16_t>(key.size() + 1);
    body.append(reinterpret_cast<const char*>(&k), 2);
    body += key;
    body += '\0';
    body += value;
    velko_db::XorEncode(reinterpret_cast<unsigned char*>(body.data()), body.size());
    uint16_t l = static_cast<uint16_t>(body.size());
    return Bytes(reinterpret_cast<const char*>(&l), 2) + body;
}

TEST_F(DbmTest, StoredBytesMatchTheWorkedExample) {
    Put("ab", "\x58");
    EXPECT_EQ(ReadBytes(DbFile("t")), Bytes("\x06\x00\x03\x61\x03\x62\x58\x58", 8));
    EXPECT_EQ(LegacyRecord("ab", "\x58"), ReadBytes(DbFile("t")));
    EXPECT_EQ(Get("ab"), "\x58");
    EXPECT_FALSE(dbtest::ReplacementLeft(dir_ + "/db/t.vdb"));
    struct stat st;
    ASSERT_EQ(stat(DbFile("t").c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// The chain works on words and blocks with a head that overlaps them: every
// length from 0 to past several blocks, every alignment, in place and into
// another buffer, against the byte-by-byte definition.
TEST(XorChain, EveryLengthAndAlignmentMatchesTheDefinition) {
    std::vector<unsigned char> plain(100), stored(100), work(116);
    for (size_t n = 0; n <= 80; ++n) {
        for (size_t i = 0; i < n; ++i) plain[i] = static_cast<unsigned char>(i * 37 + n * 11 + 1);
        for (size_t i = 0; i < n; ++i) stored[i] = i + 1 < n ? plain[i] ^ plain[i + 1] : plain[i];
        for (size_t offset = 0; offset < 16; offset += 3) {
            unsigned char* at = work.data() + offset;
            std::fill(work.begin(), work.end(), 0xEE);
            velko_db::XorEncodeTo(at, plain.data(), n);
            ASSERT_TRUE(std::equal(at, at + n, stored.begin())) << n << " " << offset;
            ASSERT_EQ(work[offset + n], 0xEE) << "encode wrote past the run: " << n;
            velko_db::XorDecode(at, n);
            ASSERT_TRUE(std::equal(at, at + n, plain.begin())) << n << " " << offset;
            std::fill(work.begin(), work.end(), 0xEE);
            velko_db::XorDecodeTo(at, stored.data(), n);
            ASSERT_TRUE(std::equal(at, at + n, plain.begin())) << n << " " << offset;
            ASSERT_EQ(work[offset + n], 0xEE) << "decode wrote past the run: " << n;
            if (offset > 0) {
                ASSERT_EQ(work[offset - 1], 0xEE) << n;
            }
            velko_db::XorEncode(at, n);
            ASSERT_TRUE(std::equal(at, at + n, stored.begin())) << n << " " << offset;
        }
    }
}

TEST_F(DbmTest, StoringAKeyAgainReplacesItAndMovesItToTheEnd) {
    Put("a", "1");
    Put("b", "2");
    Put("a", "three");
    EXPECT_EQ(Keys(), ",b,a,");
    EXPECT_EQ(Get("a"), "three");
    EXPECT_EQ(DbmGetRecordSize("t", "a"), 5);
    EXPECT_EQ(ReadBytes(DbFile("t")), LegacyRecord("b", "2") + LegacyRecord("a", "three"));
}

TEST_F(DbmTest, KeysCompareWholeWithTheirTerminator) {
    Put("abc", "x");
    char buf[8];
    EXPECT_EQ(DbmGetRecord("t", "ab", buf), 0);
    EXPECT_EQ(DbmGetRecordSize("t", "abcd"), 0);
    EXPECT_EQ(Get("abc"), "x");
    EXPECT_EQ(DbmDeleteRecord("t", "ab"), 1);  // rewritten, nothing matched
    EXPECT_EQ(Keys(), ",abc,");
}

TEST_F(DbmTest, DeletesByKeyAndByPrefix) {
    for (const char* k : {"a", "ab", "abc", "abd", "b"}) Put(k, k);
    EXPECT_EQ(DbmDeleteRecords("t", "ab"), 1);
    EXPECT_EQ(Keys(), ",a,b,");
    EXPECT_EQ(DbmDeleteRecord("t", "a"), 1);
    EXPECT_EQ(Keys(), ",b,");
    EXPECT_EQ(DbmDeleteRecord("t", "zz"), 1);
    EXPECT_EQ(DbmDeleteRecords("t", ""), 0);
    EXPECT_EQ(DbmDeleteRecord("missing", "a"), 0);
    EXPECT_EQ(DbmDeleteRecords("missing", "a"), 0);
    EXPECT_FALSE(dbtest::Exists(DbFile("missing")));
}

TEST_F(DbmTest, MissingDatabaseAndNoneArguments) {
    char buf[16];
    EXPECT_EQ(DbmGetRecord("missing", "a", buf), 0);
    EXPECT_EQ(DbmGetRecordSize("missing", "a"), 0);
    EXPECT_EQ(DbmGetRecordList("missing", ",", ","), nullptr);
    EXPECT_EQ(DbmGetDbLinkList("missing", ""), nullptr);
    EXPECT_EQ(DbmPutRecord(nullptr, "a", "v", 1), 0);
    EXPECT_EQ(DbmPutRecord("t", nullptr, "v", 1), 0);
    EXPECT_EQ(DbmPutRecord("t", "a", nullptr, 1), 0);
    EXPECT_EQ(DbmPutRecord("t", "a", "v", 0), 0);
    EXPECT_EQ(DbmGetRecord("t", "a", nullptr), 0);
    EXPECT_EQ(DbmCopyRecord("t", "a", "b"), 0);
    EXPECT_FALSE(dbtest::Exists(DbFile("t")));
}

TEST_F(DbmTest, NextRecordGoesThroughTheFileOnceAcrossCalls) {
    Put("a", "one");
    Put("b", "two");
    char buf[16] = {};
    std::vector<std::string> seen;
    for (int n; (n = DbmGetNextRecord("t", buf)) > 0;) seen.emplace_back(buf, n);
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(DbmGetNextRecord("t", buf), 0);
    Put("c", "three");  // the counter is never reset: the new record comes next
    EXPECT_EQ(DbmGetNextRecord("t", buf), 5);
    EXPECT_EQ(std::string(buf, 5), "three");
}

TEST_F(DbmTest, CopyListsAndLinks) {
    Put("net1", "A");
    Put("lpq", "BB");
    Put("xnet", "CCC");
    EXPECT_EQ(DbmCopyRecord("t", "lpq", "lpr"), 1);
    EXPECT_EQ(Get("lpr"), "BB");
    EXPECT_EQ(DbmCopyRecord("t", "nope", "x"), 0);
    char* list = DbmGetRecordList("t", " ", "|");
    EXPECT_STREQ(list, " net1 lpq xnet lpr|");
    PutMem(list);

    DbmDbLink* links = DbmGetDbLinkList("t", "net");
    ASSERT_NE(links, nullptr);
    EXPECT_STREQ(links->pKey, "net1");
    EXPECT_EQ(std::string(links->pValue, links->iValueLen), "A");
    ASSERT_NE(links->pNext, nullptr);
    EXPECT_STREQ(links->pNext->pKey, "xnet");
    EXPECT_EQ(links->pNext->pValue, links->pNext->pKey + 5);
    EXPECT_EQ(links->pNext->iValueLen, 3);
    EXPECT_EQ(links->pNext->pNext, nullptr);
    DbmFreeDbLinkList(links);
    EXPECT_EQ(DbmGetDbLinkList("t", "zzz"), nullptr);
}

TEST_F(DbmTest, DatabaseListTakesNamesBeforeTheFirstDot) {
    std::filesystem::create_directories("db");
    for (const char* f : {"db/alpha.vdb", "db/beta.vdb", "db/gamma.txt", "db/x.y.vdb"})
        WriteBytes(f, "");
    auto words = [](std::string text, char sep) {
        std::set<std::string> out;
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t end = text.find(sep, pos);
            if (end == std::string::npos) end = text.size();
            out.insert(text.substr(pos, end - pos));
            pos = end + 1;
        }
        return out;
    };
    char* names = DbmGetDbList(0);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(words(names, ','), (std::set<std::string>{"alpha", "beta"}));
    PutMem(names);
    names = DbmGetDbList(1);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names[0], ' ');
    EXPECT_EQ(words(names + 1, ' '), (std::set<std::string>{"alpha", "beta"}));
    PutMem(names);

    // A name with a blank stays whole, and a scan of the caller's goes on.
    WriteBytes("db/x y.vdb", "");
    char input[] = "one two";
    ASSERT_STREQ(GetToken(input, " "), "one");
    names = DbmGetDbList(0);
    EXPECT_EQ(words(names, ','), (std::set<std::string>{"alpha", "beta", "x y"}));
    PutMem(names);
    EXPECT_STREQ(GetToken(nullptr, " "), "two");

    std::filesystem::remove_all("db");
    std::filesystem::create_directories("db");
    names = DbmGetDbList(1);
    EXPECT_STREQ(names, " ");
    PutMem(names);
    names = DbmGetDbList(0);
    EXPECT_STREQ(names, "");
    PutMem(names);
    std::filesystem::remove_all("db");
    EXPECT_EQ(DbmGetDbList(0), nullptr);
}

TEST_F(DbmTest, DumpPrintsLengthsAndPrintableBytes) {
    WriteBytes("plain.db", LegacyRecord("ab", "X\x01") + LegacyRecord("k", ""));
    testing::internal::CaptureStdout();
    DumpDbm("plain");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "7 3 ==>{ab.X.}\n4 2 ==>{k.}\n");
    testing::internal::CaptureStderr();
    DumpDbm("nothere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: can't open file, nothere.db\n");
}

TEST_F(DbmTest, RecordsOverTheLimitsAreRefusedWhole) {
    std::string longKey(DBM_MAX_KEY + 1, 'k');
    EXPECT_EQ(DbmPutRecord("t", longKey.c_str(), "v", 1), 0);
    std::string value(DBM_MAX_BODY - 2 - 2, 'v');  // key "k": K = 2, body = 2 + K + value
    EXPECT_EQ(DbmPutRecord("t", "k", value.data(), static_cast<int>(value.size()) + 1), 0);
    EXPECT_FALSE(dbtest::Exists(DbFile("t")));
    ASSERT_EQ(DbmPutRecord("t", "k", value.data(), static_cast<int>(value.size())), 1);
    EXPECT_EQ(DbmGetRecordSize("t", "k"), static_cast<int>(value.size()));
    std::string maxKey(DBM_MAX_KEY, 'm');
    EXPECT_EQ(DbmPutRecord("t", maxKey.c_str(), "v", 1), 1);
    EXPECT_EQ(Get(maxKey.c_str()), "v");
}

// Each damaged tail after two sound records: they stay readable, and the next
// change keeps exactly them (plus the change).
TEST_F(DbmTest, DamagedTailsStopTheReaderAndGoAtTheNextRewrite) {
    const Bytes sound = LegacyRecord("a", "1") + LegacyRecord("b", "22");
    Bytes bigLength = LegacyRecord("c", "3");
    bigLength[0] = '\xF8', bigLength[1] = '\xFF';  // L = 65528, more than the reader takes
    Bytes keyTooLong = "\x05\x00\x00\x00\x00\x00\x00"s;
    keyTooLong[2] = 0x09;  // decoded K = 9 in a body of 5
    Bytes noTerminator = LegacyRecord("c", "3");
    noTerminator[2 + 2 + 1] ^= 0x01;  // the key's zero byte decodes as 1
    const std::vector<std::pair<const char*, Bytes>> tails = {
        {"truncated record", LegacyRecord("c", "333").substr(0, 6)},
        {"length past the end", Bytes("\x40\x00\x01\x02", 4)},
        {"one stray byte", Bytes("\x07", 1)},
        {"length over the limit", bigLength},
        {"key longer than its record", keyTooLong},
        {"key without zero byte", noTerminator},
        {"random bytes", Bytes("\x9b\x11\xc0\x3a\x77\x01\xfe\xee\x10", 9)},
    };
    for (const auto& [what, tail] : tails) {
        SCOPED_TRACE(what);
        std::filesystem::create_directories("db");
        WriteBytes(DbFile("t"), sound + tail);
        EXPECT_EQ(Get("a"), "1");
        EXPECT_EQ(Get("b"), "22");
        EXPECT_EQ(DbmGetRecordSize("t", "c"), 0);
        EXPECT_EQ(Keys(), ",a,b,");
        Put("d", "4");
        EXPECT_EQ(ReadBytes(DbFile("t")), sound + LegacyRecord("d", "4"));
    }
}

// Every change writes a replacement of its own name: one left at the old
// shared name (by a crash, or a writer of another version at work) is never
// written, followed or removed.
TEST_F(DbmTest, StaleReplacementDoesNotBreakTheNextChange) {
    Put("a", "1");
    const std::string stale = dir_ + "/db/t.vdb_new";
    WriteBytes(stale, "left over from a change that failed");
    chmod(stale.c_str(), 0444);
    Put("b", "2");
    EXPECT_EQ(Keys(), ",a,b,");
    EXPECT_EQ(ReadBytes(stale), "left over from a change that failed");
    ASSERT_EQ(unlink(stale.c_str()), 0);

    // A replacement name planted as a link is removed, never written through.
    const std::string victim = dir_ + "/victim";
    WriteBytes(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), stale.c_str()), 0);
    Put("c", "3");
    EXPECT_EQ(ReadBytes(victim), "precious");
    EXPECT_EQ(Keys(), ",a,b,c,");
}

// An entry of the database's name that is no file holds no records: reads
// find nothing at once (a FIFO never blocks them), and a change takes its
// place where a rename can. Each case runs in a child that a hang would end.
TEST_F(DbmTest, EntryThatIsNoFileHoldsNoRecords) {
    std::filesystem::create_directories("db");
    const struct {
        const char* db;
        bool fifo;
        int put;
    } cases[] = {{"fifo", true, 1}, {"directory", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        const std::string entry = DbFile(c.db);
        ASSERT_EQ(c.fifo ? mkfifo(entry.c_str(), 0666) : mkdir(entry.c_str(), 0777), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(10);
            if (!freopen("/dev/null", "w", stderr)) _exit(9);
            char buf[8];
            if (DbmGetRecord(c.db, "k", buf) != 0 || DbmGetRecordList(c.db, ",", ",")) _exit(1);
            if (DbmPutRecord(c.db, "k", "v", 1) != c.put) _exit(2);
            _exit(DbmGetRecord(c.db, "k", buf) == c.put ? 0 : 3);
        }
        int status;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// A database that is there but cannot be read is never replaced by one made
// without its records. Needs a user without the power to read it anyway.
TEST_F(DbmTest, UnreadableDatabaseIsNotOverwritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Put("a", "1");
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir_ + "/db").c_str(), 0777), 0);
    ASSERT_EQ(chmod(DbFile("t").c_str(), 0), 0);
    const Bytes before = ReadBytes(DbFile("t"));
    const std::string err = dir_ + "/err";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        if (!freopen(err.c_str(), "w", stderr)) _exit(3);
        int put = DbmPutRecord("t", "b", "2", 1);  // ten tries, one second apart
        fflush(stderr);
        _exit(put == 0 ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(DbFile("t")), before);
    EXPECT_EQ(ReadBytes(err), "ERROR: can't read t: database left unchanged\n");
    EXPECT_FALSE(dbtest::ReplacementLeft(dir_ + "/db/t.vdb"));
}

// Two processes storing at once: every store that reported success is in
// the final file, and so is nothing else.
TEST_F(DbmTest, TwoWritersAtOnceLoseNoReportedStore) {
    Put("start", "0");
    constexpr int kStores = 150;
    auto succeeded = dbtest::RunTwoWriters(dir_, kStores, [](int writer, int i) {
        std::string key = dbtest::WriterKey(writer, i);
        return DbmPutRecord("t", key.c_str(), key.data(), static_cast<int>(key.size())) == 1;
    });
    dbtest::ExpectEveryStoreKept(succeeded, kStores, 1, [&](const char* k) { return Get(k); },
                                 Keys());
    EXPECT_FALSE(dbtest::ReplacementLeft(DbFile("t")));
}

// A stale replacement of another user (in a sticky directory) is never
// opened: writing into it would hand that user the database, and a FIFO of
// that name would block the change for good. The change writes its own
// replacement instead. Each case runs as a third user in a child of its own,
// at the same time.
TEST_F(DbmTest, StaleReplacementOfAnotherUserIsLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    std::filesystem::create_directories("db");
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod("db", 01777), 0);
    const struct {
        const char* db;
        bool fifo;
    } cases[] = {{"file", false}, {"fifo", true}};
    std::vector<pid_t> children;
    for (const auto& c : cases) {
        const std::string stale = dir_ + "/db/" + c.db + ".vdb_new";
        if (c.fifo)
            ASSERT_EQ(mkfifo(stale.c_str(), 0666), 0);
        else
            WriteBytes(stale, "theirs");
        ASSERT_EQ(chmod(stale.c_str(), 0666), 0);
        ASSERT_EQ(chown(stale.c_str(), 65534, 65534), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (setgid(65533) != 0 || setuid(65533) != 0) _exit(2);
            fclose(stderr);
            alarm(30);  // a blocked open ends the child here
            _exit(DbmPutRecord(c.db, "k", "v", 1) == 1 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].db);
        int status;
        ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Get("k", cases[i].db), "v");
    }
    EXPECT_EQ(ReadBytes(dir_ + "/db/file.vdb_new"), "theirs");
}

TEST_F(DbmTest, FailedWriteOnAFullFileSystemLeavesTheDatabaseAsItWas) {
    const std::string fs = dir_ + "/fs";
    int rc = dbtest::RunOnTinyFileSystem(fs, [&]() {
        pToolPath = const_cast<char*>(fs.c_str());
        std::string big(30000, 'x');
        if (DbmPutRecord("t", "a", big.data(), static_cast<int>(big.size())) != 1) return 1;
        if (DbmPutRecord("t", "b", "2", 1) != 1) return 2;
        const std::string file = fs + "/db/t.vdb";
        const Bytes before = ReadBytes(file);
        dbtest::FillFileSystem(fs);
        testing::internal::CaptureStderr();
        int put = DbmPutRecord("t", "c", big.data(), static_cast<int>(big.size()));
        int del = DbmDeleteRecords("t", "a");
        std::string err = testing::internal::GetCapturedStderr();
        if (put != 0) return 3;
        if (del != 0) return 4;
        if (ReadBytes(file) != before) return 5;
        if (err.find("t") == std::string::npos || err.find("ERROR: ") == std::string::npos)
            return 6;
        if (dbtest::ReplacementLeft(fs + "/db/t.vdb")) return 7;
        // Space again: the next change goes through.
        unlink((fs + "/filler").c_str());
        if (DbmPutRecord("t", "c", "3", 1) != 1) return 8;
        char buf[40000];
        if (DbmGetRecord("t", "a", buf) != 30000 || DbmGetRecord("t", "c", buf) != 1) return 9;
        return 0;
    });
    if (rc < 0) GTEST_SKIP() << "no private mount namespace for a small file system here";
    EXPECT_EQ(rc, 0);
}

}  // namespace
