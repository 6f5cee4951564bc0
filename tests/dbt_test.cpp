// Tagged record database: layout, kinds, refresh, deferred writes, damage,
// limits, failed writes and the agreement of lookups with the walk.
#include "db/dbt.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/dbfile.h"
#include "memory/pool.h"
#include "support/tokens.h"
#include "tests/db_testing.h"

using dbtest::Bytes;
using dbtest::Header;
using dbtest::Numbered;
using dbtest::ReadBytes;
using dbtest::TaggedRecord;
using dbtest::WriteBytes;

namespace {

class DbtTest : public dbtest::DbDirTest {
  protected:
    // Both handles are closed here whatever the test did, so a test that closes h_ itself has to
    // set it to null, or it would be closed a second time.
    void TearDown() override {
        DbTClose(h_);
        DbTClose(other_);
        DbDirTest::TearDown();
    }
    // Closes the handle of the previous call first, so reopening makes a test read what reached
    // the file. Changes held only in memory are lost, and pointers to the old handle become
    // invalid.
    DbTHandle* Open(const char* name = "t", int flags = 0) {
        DbTClose(h_);
        h_ = DbTOpen(name, flags);
        return h_;
    }
    // An ASSERT in a helper leaves only the helper: after a failed store the calling test is
    // marked as failed but runs on.
    void Put(const char* key, const std::string& value, DbTHandle* h = nullptr) {
        ASSERT_EQ(DbmTPutRecord(h ? h : h_, key, value.data(), static_cast<int>(value.size())), 1)
            << key;
    }
    std::string Get(const char* key, DbTHandle* h = nullptr) {
        // A tagged record's length has 16 bits, so a value of such a record cannot outgrow this
        // buffer. A missing key gives length 0 and thus an empty string.
        std::string buf(65536, '\0');
        int n = DbmTGetRecord(h ? h : h_, key, buf.data());
        return buf.substr(0, n);
    }
    std::string Keys(DbTHandle* h = nullptr) {
        char* list = DbmTGetRecordList(h ? h : h_, ",", ",");
        std::string keys = list ? list : "<none>";
        PutMem(list);
        return keys;
    }

    DbTHandle* h_ = nullptr;
    DbTHandle* other_ = nullptr;
};

TEST_F(DbtTest, FirstRecordOfAMissingDatabaseMakesATaggedFile) {
    ASSERT_NE(Open(), nullptr);
    // A missing file still yields a usable handle, with no image and a kind of its own. The first
    // store settles the kind as tagged.
    EXPECT_EQ(h_->iKind, DBT_KIND_NEW);
    EXPECT_EQ(h_->pImage, nullptr);
    EXPECT_EQ(Get("ab"), "");
    Put("ab", "\x58");
    EXPECT_EQ(h_->iKind, DBT_KIND_TAGGED);
    Bytes file = ReadBytes(DbFile("t"));
    ASSERT_EQ(file.size(), 24u);
    EXPECT_EQ(file.substr(0, 8), Bytes("TVDBAA1\0", 8));
    // The key bytes 61 62 00 become 61^62 = 03, 62^00 = 62 and a plain 00; the single value byte
    // 58 is its own last byte and stays as it is. With the 16 header bytes that makes 24.
    EXPECT_EQ(file.substr(16), Bytes("\x00\x06\x00\x03\x03\x62\x00\x58", 8));
    EXPECT_EQ(Get("ab"), "\x58");
    EXPECT_FALSE(dbtest::ReplacementLeft(dir_ + "/db/t.vdb"));
    EXPECT_TRUE(dbtest::Exists(dir_ + "/db"));
}

TEST_F(DbtTest, StoringAKeyTwiceKeepsTheNewestAtTheEnd) {
    Open();
    Put("a", "1");
    Put("b", "2");
    // Replacing drops the old record and appends the new one, so "a" moves behind "b" and the
    // count stays at 2.
    Put("a", "3");
    EXPECT_EQ(Keys(), ",b,a,");
    EXPECT_EQ(h_->lRecCount, 2);
    Bytes file = ReadBytes(DbFile("t"));
    EXPECT_EQ(file.substr(0, 8), Bytes("TVDBAA2\0", 8));
    EXPECT_EQ(file.substr(16), TaggedRecord("b", "2") + TaggedRecord("a", "3"));
    // Up to here the answers could come from the image in memory; the new handle has to find them
    // in the file.
    Open();
    EXPECT_EQ(h_->iKind, DBT_KIND_TAGGED);
    EXPECT_EQ(h_->lRecCount, 2);
    EXPECT_EQ(Get("a"), "3");
}

// The count takes as many digits as it needs; the filler after its zero byte
// ends at offset 15, where the records begin.
TEST_F(DbtTest, HeaderCountOfSeveralDigitsKeepsTheRecordsAtOffset16) {
    Open();
    Bytes records;
    // Going from 9 to 10 records adds a digit to the header. The filler has to shrink by one byte,
    // or each record would shift.
    for (int i = 0; i < 12; ++i) {
        std::string key = Numbered("k", i);
        Put(key.c_str(), "v");
        records += TaggedRecord(key, "v");
    }
    Bytes file = ReadBytes(DbFile("t"));
    EXPECT_EQ(file.substr(0, 9), Bytes("TVDBAA12\0", 9));
    EXPECT_EQ(file.substr(16), records);
    Open();
    EXPECT_EQ(h_->lRecCount, 12);
    EXPECT_EQ(Get("k11"), "v");
}

// The same changes made through both interfaces give the same bytes.
TEST_F(DbtTest, LegacyFileStaysByteCompatibleWithTheKeyedFileOperations) {
    for (const char* db : {"old", "ref"})
        for (const char* k : {"a", "b", "c"}) ASSERT_EQ(DbmPutRecord(db, k, k, 1), 1);
    // Both files must start out equal, or the comparisons after the changes would prove nothing.
    ASSERT_EQ(ReadBytes(DbFile("old")), ReadBytes(DbFile("ref")));

    Open("old");
    // The kind comes from the file's content: the keyed functions write no tag, so the handle
    // keeps the legacy layout in its own writes too.
    EXPECT_EQ(h_->iKind, DBT_KIND_LEGACY);
    EXPECT_EQ(Keys(), ",a,b,c,");
    EXPECT_EQ(DbmTDeleteRecord(h_, "a"), 1);
    Put("d", "dd");
    Put("b", "bb");
    ASSERT_EQ(DbmDeleteRecord("ref", "a"), 1);
    ASSERT_EQ(DbmPutRecord("ref", "d", "dd", 2), 1);
    ASSERT_EQ(DbmPutRecord("ref", "b", "bb", 2), 1);
    EXPECT_EQ(ReadBytes(DbFile("old")), ReadBytes(DbFile("ref")));
    EXPECT_EQ(h_->iKind, DBT_KIND_LEGACY);

    char buf[8];
    EXPECT_EQ(DbmGetRecord("old", "c", buf), 1);
    EXPECT_EQ(DbmGetRecord("old", "b", buf), 2);
    EXPECT_EQ(DbmGetRecord("old", "a", buf), 0);
    // Archiving an image without pending changes writes it out again, and the bytes must come out
    // the same.
    ASSERT_EQ(DbmTArchiveDb(h_), 1);
    EXPECT_EQ(ReadBytes(DbFile("old")), ReadBytes(DbFile("ref")));

    // A record the keyed reader could not take is refused for a legacy file.
    std::string value(DBM_MAX_BODY - 4 + 1, 'v');
    // Key "k" takes 2 bytes with its zero byte and the key length 2 more, so this value makes a
    // body one byte over DBM_MAX_BODY. One byte less, in the next call, just fits.
    EXPECT_EQ(DbmTPutRecord(h_, "k", value.data(), static_cast<int>(value.size())), 0);
    EXPECT_EQ(DbmTPutRecord(h_, "k", value.data(), static_cast<int>(value.size()) - 1), 1);
    EXPECT_EQ(DbmGetRecordSize("old", "k"), static_cast<int>(value.size()) - 1);
}

TEST_F(DbtTest, DeletesByKeyAndByPrefix) {
    Open();
    for (const char* k : {"a", "ab", "abc", "b"}) Put(k, k);
    // The prefix takes "ab" and "abc"; "a" is shorter than the prefix and stays.
    EXPECT_EQ(DbmTDeleteRecords(h_, "ab"), 1);
    EXPECT_EQ(Keys(), ",a,b,");
    EXPECT_EQ(h_->lRecCount, 2);
    // The two deletes report a miss differently: by prefix, no match still counts as success,
    // while deleting a single key that is absent returns 0.
    EXPECT_EQ(DbmTDeleteRecords(h_, "zz"), 1);
    EXPECT_EQ(DbmTDeleteRecord(h_, "zz"), 0);
    EXPECT_EQ(DbmTDeleteRecord(h_, ""), 0);
    EXPECT_EQ(DbmTDeleteRecord(h_, "a"), 1);
    Open();
    EXPECT_EQ(Keys(), ",b,");
    EXPECT_EQ(h_->lRecCount, 1);
}

TEST_F(DbtTest, ValuesIntoAGrowingBufferAndFilteredLists) {
    Open();
    std::string hundred(100, 'h');
    Put("big", hundred);
    Put("net1", "n");
    Put("lpq", "l");
    Put("xnet", "x");
    char small[16] = {};
    char* place = small;
    // The value's 100 bytes exceed the 16 offered, so the call points place at pool memory, which
    // the caller must give back with PutMem.
    EXPECT_EQ(DbmTGetRecordV(h_, "big", &place, sizeof small), 100);
    ASSERT_NE(place, small);
    EXPECT_EQ(std::string(place, 100), hundred);
    PutMem(place);
    // The pointer is aimed at the local array again, since the call may change it. A value that
    // fits leaves it alone, and then there is nothing to give back.
    place = small;
    EXPECT_EQ(DbmTGetRecordV(h_, "lpq", &place, sizeof small), 1);
    EXPECT_EQ(place, small);
    EXPECT_EQ(small[0], 'l');
    EXPECT_EQ(DbmTGetRecordSize(h_, "big"), 100);

    // The filter is a comma-separated list of prefixes: "net" takes "net1" and "lp" takes "lpq",
    // but "xnet" only contains "net" and is left out. An empty filter matches nothing.
    char* list = DbmTGetRecordListS(h_, "net,lp", ",", ",");
    EXPECT_STREQ(list, ",net1,lpq,");
    PutMem(list);
    EXPECT_EQ(DbmTGetRecordListS(h_, "zz", ",", ","), nullptr);
    EXPECT_EQ(DbmTGetRecordListS(h_, "", ",", ","), nullptr);
    EXPECT_TRUE(TestKeyName("lpq", "net,lp"));
    EXPECT_FALSE(TestKeyName("xnet", "net,lp"));

    // Here the text may stand anywhere in the key, unlike in the prefix filter above, so "xnet" is
    // found as well.
    DbmDbLink* links = DbmTGetDbLinkList(h_, "net");
    ASSERT_NE(links, nullptr);
    EXPECT_STREQ(links->pKey, "net1");
    EXPECT_EQ(std::string(links->pValue, links->iValueLen), "n");
    ASSERT_NE(links->pNext, nullptr);
    EXPECT_STREQ(links->pNext->pKey, "xnet");
    EXPECT_EQ(links->pNext->pNext, nullptr);
    // One call on the head releases the whole chain; the entries are not to be released one by
    // one.
    DbmFreeDbLinkList(links);

    EXPECT_EQ(DbmTCopyRecord(h_, "big", "copy"), 1);
    EXPECT_EQ(Get("copy"), hundred);
    EXPECT_EQ(DbmTCopyRecord(h_, "none", "copy2"), 0);
}

// The name filter scans the names on its own: a scan the caller has in
// progress goes on where it stood, also when the names are its last token.
TEST_F(DbtTest, NameFilterLeavesTheCallersTokenScanAlone) {
    Open();
    for (const char* k : {"net1", "lpq", "xnet"}) Put(k, "v");
    const struct {
        const char* what;
        bool namesAreTheToken;
    } cases[] = {{"names given as a text", false}, {"names in the scanner's token buffer", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // GetToken needs text it may write to and a fresh scan for each case, hence a new array in
        // every round.
        char outer[] = "net,lp y z";
        char* token = GetToken(outer, " ");
        ASSERT_STREQ(token, "net,lp");
        // In the second case the filter's names lie in the scanner's own token buffer. A filter
        // that called GetToken would overwrite the names while still reading them.
        char* list = DbmTGetRecordListS(h_, c.namesAreTheToken ? token : "net,lp", ",", ",");
        EXPECT_STREQ(list, ",net1,lpq,");
        PutMem(list);
        // The last delimiter is shared state too: a scan for commas inside the filter must not
        // leave its own value here.
        EXPECT_EQ(chTokenDel, ' ');
        EXPECT_STREQ(GetToken(nullptr, " "), "y");
        EXPECT_STREQ(GetToken(nullptr, " "), "z");
    }
}

TEST_F(DbtTest, NoArchiveKeepsChangesInMemoryUntilArchived) {
    Open();
    Put("a", "1");
    const Bytes before = ReadBytes(DbFile("t"));
    // The record "a" is already in the file, so the deferred store and delete below have something
    // on disk to differ from.
    Open("t", DBT_NO_ARCHIVE);
    Put("b", "2");
    EXPECT_EQ(DbmTDeleteRecord(h_, "a"), 1);
    EXPECT_EQ(ReadBytes(DbFile("t")), before);
    // The list comes from the image, which shows the pending changes while the file still holds
    // only "a".
    EXPECT_EQ(Keys(), ",b,");
    ASSERT_EQ(DbmTArchiveDb(h_), 1);
    Bytes file = ReadBytes(DbFile("t"));
    EXPECT_EQ(file.substr(0, 8), Bytes("TVDBAA1\0", 8));
    EXPECT_EQ(file.substr(16), TaggedRecord("b", "2"));
    DbTClose(h_);  // closing writes nothing
    h_ = nullptr;
    EXPECT_EQ(ReadBytes(DbFile("t")), file);
}

TEST_F(DbtTest, ReloadsAfterAnotherProcessChangesTheFile) {
    Open();
    Put("a", "1");
    other_ = DbTOpen("t", DBT_NO_REFRESH);
    EXPECT_EQ(Get("a", other_), "1");
    // Two changes within the same second must both be seen.
    for (const char* value : {"2", "3"}) {
        // Each round leaves "a" and "n" with one-byte values, so after both the file has 16 + 7 +
        // 7 = 30 bytes. In the second round neither the size nor a time in whole seconds need give
        // the change away.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DbTHandle* h = DbTOpen("t", 0);
            // The child leaves through _exit, so it runs neither the rest of the test nor the
            // fixture's cleanup on the directory it shares with the parent.
            _exit(DbmTPutRecord(h, "a", value, 1) == 1 && DbmTPutRecord(h, "n", value, 1) == 1 ? 0
                                                                                               : 1);
        }
        int status;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(Get("a"), value);
        EXPECT_EQ(Get("n"), value);
    }
    EXPECT_EQ(Get("a", other_), "1");  // DBT_NO_REFRESH keeps its image
    // An explicit update reloads even a handle that was opened with DBT_NO_REFRESH.
    DbTUpDate(other_);
    EXPECT_EQ(Get("a", other_), "3");

    // A handle whose file vanished keeps what it has.
    ASSERT_EQ(unlink(DbFile("t").c_str()), 0);
    EXPECT_EQ(Get("a"), "3");
}

TEST_F(DbtTest, HandlesOpenedByPath) {
    std::filesystem::create_directories("sub");
    Open((dir_ + "/sub/abs").c_str());
    Put("k", "v");
    EXPECT_EQ(ReadBytes(dir_ + "/sub/abs.vdb").substr(16), TaggedRecord("k", "v"));
    Open("./sub/rel.db");
    Put("k", "w");
    EXPECT_EQ(ReadBytes("sub/rel.db").substr(16), TaggedRecord("k", "w"));
    EXPECT_FALSE(dbtest::ReplacementLeft("sub/rel.db"));
    // A new file gets 666 less the umask; one that is there keeps its
    // permissions (CreatedFilesHonourTheUmask has the whole table).
    struct stat st;
    ASSERT_EQ(stat("sub/rel.db", &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    ASSERT_EQ(chmod("sub/rel.db", 0640), 0);
    Put("k2", "x");
    ASSERT_EQ(stat("sub/rel.db", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    Open((dir_ + "/sub/rel.db").c_str());
    EXPECT_EQ(Get("k"), "w");

    std::string tooLong = "./" + std::string(DBT_MAX_PATH, 'x');
    ASSERT_NE(Open(tooLong.c_str()), nullptr);
    EXPECT_EQ(DbmTPutRecord(h_, "k", "v", 1), 0);
    EXPECT_EQ(DbTOpen(nullptr, 0), nullptr);
}

// A database file the library creates gets 0666 less the umask, in both
// formats, by name and by path; a file that is there keeps its mode through
// a rewrite. Under 022 (the installer's umask, also for root) no new file is
// group- or world-writable.
TEST_F(DbtTest, CreatedFilesHonourTheUmask) {
    struct Case {
        mode_t mask;
        mode_t created;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {000, 0666}, {027, 0640}};
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
    };
    const mode_t saved = umask(0);
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir_ + "/db");
        std::filesystem::remove_all(dir_ + "/p");
        std::filesystem::create_directories(dir_ + "/p");
        umask(c.mask);
        Open("byname");
        Put("k", "v");
        Open((dir_ + "/p/bypath").c_str());
        Put("k", "v");
        EXPECT_EQ(DbmPutRecord("keyed", "k", "v", 1), 1);
        const std::string files[] = {DbFile("byname"), dir_ + "/p/bypath.vdb", DbFile("keyed")};
        for (const std::string& f : files) {
            EXPECT_EQ(modeOf(f), c.created) << f << " under umask 0" << std::oct << c.mask;
            if (c.mask == 022) {
                EXPECT_EQ(modeOf(f) & 022, 0u) << f;
            }
        }
        // A rewrite under another umask keeps what the file has.
        ASSERT_EQ(chmod(files[0].c_str(), 0604), 0);
        ASSERT_EQ(chmod(files[1].c_str(), 0640), 0);
        ASSERT_EQ(chmod(files[2].c_str(), 0660), 0);
        umask(c.mask ^ 077);
        Open("byname");
        Put("k2", "w");
        Open((dir_ + "/p/bypath").c_str());
        Put("k2", "w");
        EXPECT_EQ(DbmPutRecord("keyed", "k2", "w", 1), 1);
        EXPECT_EQ(modeOf(files[0]), 0604u);
        EXPECT_EQ(modeOf(files[1]), 0640u);
        EXPECT_EQ(modeOf(files[2]), 0660u);
    }
    umask(saved);
}

// A put into a directory that cannot be written fails with errno as the
// failing call set it (EACCES), not overwritten by the message printed on
// the way out (which itself fails here); the image keeps the record and nothing is left behind. The
// check runs in a child that is not root (root writes anywhere).
TEST_F(DbtTest, FailedPutLeavesErrno) {
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    std::filesystem::create_directories(dir_ + "/ro/db");
    ASSERT_EQ(chmod((dir_ + "/ro/db").c_str(), 0555), 0);
    ASSERT_EQ(chmod((dir_ + "/ro").c_str(), 0555), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        // The messages go to a full device, so printing them fails and
        // would set errno of its own.
        if (!std::freopen("/dev/full", "w", stderr)) _exit(12);
        setvbuf(stderr, nullptr, _IONBF, 0);
        std::string ro = dir_ + "/ro";
        pToolPath = ro.data();
        int result = 0;
        DbTHandle* byName = DbTOpen("t", 0);
        DbTHandle* byPath = DbTOpen((ro + "/p").c_str(), 0);
        if (!byName || !byPath) _exit(11);
        errno = 0;
        if (DbmTPutRecord(byName, "k", "v", 1) != 0 || errno != EACCES) result |= 1;
        errno = 0;
        if (DbmTPutRecord(byPath, "k", "v", 1) != 0 || errno != EACCES) result |= 2;
        errno = 0;
        if (DbmPutRecord("keyed", "k", "v", 1) != 0 || errno != EACCES) result |= 4;
        errno = 0;
        if (DbmTArchiveDb(byPath) != 0 || errno != EACCES) result |= 8;
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 by name, 2 by path, 4 keyed, 8 archive; "
                                         "10 could not leave root, 11 no handle, 12 no /dev/full";
    EXPECT_FALSE(dbtest::ReplacementLeft(dir_ + "/ro/db/t.vdb"));
    (void)chmod((dir_ + "/ro").c_str(), 0755);
    (void)chmod((dir_ + "/ro/db").c_str(), 0755);
}

TEST_F(DbtTest, RecordsOverTheLimitsAreRefusedAndTheImageKept) {
    Open();
    Put("a", "1");
    const Bytes before = ReadBytes(DbFile("t"));
    // DBT_MAX_KEY counts the characters without the zero byte: a key of exactly that length is
    // stored further down, one more is refused.
    std::string longKey(DBT_MAX_KEY + 1, 'k');
    EXPECT_EQ(DbmTPutRecord(h_, longKey.c_str(), "v", 1), 0);
    // A refused store must not first drop the old record: "a" still has to be listed afterwards.
    EXPECT_EQ(DbmTPutRecord(h_, "a", "v", 0), 0);
    EXPECT_EQ(DbmTPutRecord(h_, "", "v", 1), 0);  // a key no lookup could find
    std::string value(DBT_MAX_BODY - 4, 'v');     // key "k": body = 2 + K + value with K = 2
    EXPECT_EQ(DbmTPutRecord(h_, "k", value.data(), static_cast<int>(value.size()) + 1), 0);
    EXPECT_EQ(ReadBytes(DbFile("t")), before);
    EXPECT_EQ(Keys(), ",a,");
    Put("k", value);
    EXPECT_EQ(DbmTGetRecordSize(h_, "k"), static_cast<int>(value.size()));
    std::string maxKey(DBT_MAX_KEY, 'm');
    Put(maxKey.c_str(), "m");
    // Reopening checks that the loader accepts records of the largest size, not just that the
    // writer does.
    Open();
    EXPECT_EQ(Get(maxKey.c_str()), "m");
    EXPECT_EQ(Get("k"), value);
}

// Each damaged tail after two sound records, in both layouts: the records
// before it are found, the image is cut at it, and the next write drops it.
TEST_F(DbtTest, DamagedTailsAreCutAndDroppedByTheNextWrite) {
    const Bytes taggedSound = Header(2) + TaggedRecord("a", "1") + TaggedRecord("b", "22");
    Bytes noZero = TaggedRecord("c", "3");
    noZero[4 + 1] = 'x';  // the key's last stored byte must be its zero byte
    // Each tail breaks one rule of the layout. The truncated record, for example, is 9 bytes long
    // and cut to 7, so its length promises 7 bytes where 5 are left; in "key longer than its
    // record" a key of 9 stands in a body of 4.
    const std::vector<std::pair<const char*, Bytes>> taggedTails = {
        {"length over the whole image", Bytes("\xFF\xFF\x00\x02", 4) + TaggedRecord("c", "3")},
        {"body past the image end", Bytes("\x00\x30\x00\x02zz", 6)},
        {"truncated record", TaggedRecord("c", "333").substr(0, 7)},
        {"key longer than its record", Bytes("\x00\x04\x00\x09\x01\x00\x00\x00", 8)},
        {"key without zero byte", noZero},
        {"zero key length", Bytes("\x00\x03\x00\x00v", 5)},
        {"one stray byte", Bytes("\x01", 1)},
    };
    for (const auto& [what, tail] : taggedTails) {
        SCOPED_TRACE(what);
        std::filesystem::create_directories("db");
        WriteBytes(DbFile("t"), taggedSound + tail);
        Open();
        EXPECT_EQ(Get("a"), "1");
        EXPECT_EQ(Get("b"), "22");
        EXPECT_EQ(Get("c"), "");
        // The image ends after the last sound record, while lFileSize keeps the size on disk with
        // the tail included, so the two differ for a damaged file.
        EXPECT_EQ(h_->lImageLen, static_cast<long>(taggedSound.size()));
        EXPECT_EQ(h_->lFileSize, static_cast<long>((taggedSound + tail).size()));
        EXPECT_EQ(Keys(), ",a,b,");
        Put("d", "4");
        Bytes file = ReadBytes(DbFile("t"));
        EXPECT_EQ(file.substr(16), taggedSound.substr(16) + TaggedRecord("d", "4"));
    }

    DbTClose(h_);
    h_ = nullptr;
    ASSERT_EQ(DbmPutRecord("l", "a", "1", 1), 1);
    ASSERT_EQ(DbmPutRecord("l", "b", "22", 2), 1);
    const Bytes legacySound = ReadBytes(DbFile("l"));
    // These lengths have the low byte first: 40 00 promises 64 bytes where 2 follow, and the
    // random bytes begin with 0x119B = 4507. In the middle case 09 00 00 decodes to a key length
    // of 9 in a body of 3.
    const std::vector<std::pair<const char*, Bytes>> legacyTails = {
        {"length past the end", Bytes("\x40\x00\x01\x02", 4)},
        {"key longer than its record", Bytes("\x03\x00\x09\x00\x00", 5)},
        {"random bytes", Bytes("\x9b\x11\xc0\x3a\x77\x01\xfe\xee\x10", 9)},
    };
    for (const auto& [what, tail] : legacyTails) {
        SCOPED_TRACE(what);
        WriteBytes(DbFile("l"), legacySound + tail);
        Open("l");
        EXPECT_EQ(h_->iKind, DBT_KIND_LEGACY);
        EXPECT_EQ(Get("a"), "1");
        EXPECT_EQ(Get("b"), "22");
        EXPECT_EQ(h_->lImageLen, static_cast<long>(legacySound.size()));
        // Writing the image without any change is enough to drop the tail, since the image was cut
        // when it was loaded.
        ASSERT_EQ(DbmTArchiveDb(h_), 1);
        EXPECT_EQ(ReadBytes(DbFile("l")), legacySound);
    }
}

// The index answers as the walk does: the first record of a key in image
// order, over random changes with duplicate keys planted in the file.
TEST_F(DbtTest, LookupsAgreeWithTheWalkOverRandomChanges) {
    // The header claims 0 records although 40 follow, so lookups and the walk have to go by the
    // records themselves.
    Bytes file = Header(0);
    // Keys k0 to k14 occur twice. For k3 the values are "3" and later "28", and a lookup must
    // return "3".
    for (int i = 0; i < 40; ++i) file += TaggedRecord(Numbered("k", i % 25), std::to_string(i));
    std::filesystem::create_directories("db");
    WriteBytes(DbFile("t"), file);
    Open("t", DBT_NO_ARCHIVE);
    // A fixed seed makes the changes the same in each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::string key = Numbered("k", rng() % 40);
        switch (rng() % 4) {
            case 0:
                Put(key.c_str(), std::to_string(round));
                break;
            case 1:
                (void)DbmTDeleteRecord(h_, key.c_str());
                break;
            // The first two characters make a prefix that can hit several keys: from "k17" comes
            // "k1", which removes k1 and k10 to k19. Finding nothing is normal here, so the result
            // is ignored.
            case 2:
                (void)DbmTDeleteRecords(h_, key.substr(0, 2).c_str());
                break;
            default:
                break;
        }
        std::map<std::string, std::string> first;
        DbTRecordInfo info;
        // The last argument is 0 to begin the walk and 1 to go on from the record that info
        // describes.
        for (auto* r = WalkDbTRecords(h_, &info, 0); r; r = WalkDbTRecords(h_, &info, 1)) {
            // The record length includes the key length's two bytes: "k3" with value "3" has 2 + 3
            // + 1 = 6, which leaves 6 - 3 - 2 = 1 for the value.
            std::string k(info.iKeyLen, '\0'), v(info.iRecLen - info.iKeyLen - 2, '\0');
            // The handle keeps the reading position, so the key must be read before the value.
            DbmTGetData(h_, k.data(), info.iKeyLen);
            DbmTGetData(h_, v.data(), static_cast<int>(v.size()));
            // The key was read with its zero byte, which c_str() drops. emplace leaves an existing
            // entry alone, so the first record of a duplicate key wins, as it must in a lookup.
            first.emplace(k.c_str(), v);
        }
        for (int i = 0; i < 40; ++i) {
            std::string k = Numbered("k", i);
            auto it = first.find(k);
            // No stored value is empty, so an empty answer can only mean a missing key.
            ASSERT_EQ(Get(k.c_str()), it == first.end() ? "" : it->second)
                << k << " round " << round;
        }
    }
}

TEST_F(DbtTest, FailedWriteOnAFullFileSystemLeavesTheFileAsItWas) {
    const std::string fs = dir_ + "/fs";
    int rc = dbtest::RunOnTinyFileSystem(fs, [&]() {
        // Points the database directory into the small file system. The string belongs to the
        // enclosing test and outlives the body that uses the pointer.
        pToolPath = const_cast<char*>(fs.c_str());
        DbTHandle* h = DbTOpen("t", 0);
        std::string big(30000, 'x');
        // The steps return different numbers, so the result tells which one failed; 0 means all
        // passed.
        if (DbmTPutRecord(h, "a", big.data(), static_cast<int>(big.size())) != 1) return 1;
        if (DbmTPutRecord(h, "b", "2", 1) != 1) return 2;
        const std::string file = fs + "/db/t.vdb";
        const Bytes before = ReadBytes(file);
        dbtest::FillFileSystem(fs);
        testing::internal::CaptureStderr();
        int put = DbmTPutRecord(h, "c", big.data(), static_cast<int>(big.size()));
        // A delete needs room as well: the remaining records are written to a replacement before
        // the old file goes.
        int del = DbmTDeleteRecords(h, "b");
        std::string err = testing::internal::GetCapturedStderr();
        if (put != 0 || del != 0) return 3;
        if (ReadBytes(file) != before) return 4;
        if (err.find("ERROR: ") == std::string::npos) return 5;
        if (dbtest::ReplacementLeft(fs + "/db/t.vdb")) return 6;
        // The image keeps the changes; with room again they reach the file.
        char buf[40000];
        // A failed write returns 0 but does not undo the change in memory, so handle and file
        // differ until a later write succeeds.
        if (DbmTGetRecord(h, "c", buf) != 30000 || DbmTGetRecord(h, "b", buf) != 0) return 7;
        unlink((fs + "/filler").c_str());
        if (DbmTArchiveDb(h) != 1) return 8;
        // A second handle reads from the file, where the first would answer from its image.
        DbTHandle* again = DbTOpen("t", 0);
        if (DbmTGetRecord(again, "c", buf) != 30000 || DbmTGetRecord(again, "a", buf) != 30000)
            return 9;
        return 0;
    });
    if (rc < 0) GTEST_SKIP() << "no private mount namespace for a small file system here";
    EXPECT_EQ(rc, 0);
}

// Two processes, each with a handle of its own opened before the other
// wrote, storing at once: every store that reported success is in the final
// file (each change reloads what the other wrote, under the writers' lock).
TEST_F(DbtTest, TwoWritersAtOnceLoseNoReportedStore) {
    Open();
    Put("start", "0");
    constexpr int kStores = 150;
    auto succeeded = dbtest::RunTwoWriters(dir_, kStores, [](int writer, int i) {
        // Opened at the first call in each process and kept for the later ones, so its image grows
        // stale whenever the other writer stores something.
        static DbTHandle* h = DbTOpen("t", 0);
        std::string key = dbtest::WriterKey(writer, i);
        return DbmTPutRecord(h, key.c_str(), key.data(), static_cast<int>(key.size())) == 1;
    });
    // Both entries are indexed below, so a missing one has to end the test here.
    ASSERT_EQ(succeeded.size(), 2u);
    Open();
    dbtest::ExpectEveryStoreKept(succeeded, kStores, 1, [&](const char* k) { return Get(k); },
                                 Keys());
    // The 1 is the "start" record stored before the writers ran.
    const long total = 1 + static_cast<long>(succeeded[0].size() + succeeded[1].size());
    EXPECT_EQ(h_->lRecCount, total) << "the header counts every record";
    EXPECT_FALSE(dbtest::ReplacementLeft(DbFile("t")));
}

TEST_F(DbtTest, StaleReplacementDoesNotBreakTheNextWrite) {
    Open();
    Put("a", "1");
    const std::string stale = dir_ + "/db/t.vdb_new";
    const std::string victim = dir_ + "/victim";
    WriteBytes(victim, "precious");
    // The link sits at the fixed name beside the database; a write that followed it would destroy
    // the victim's content.
    ASSERT_EQ(symlink(victim.c_str(), stale.c_str()), 0);
    Put("b", "2");
    EXPECT_EQ(ReadBytes(victim), "precious");
    Open();
    EXPECT_EQ(Keys(), ",a,b,");
}

// A FIFO in the database file's place holds no records: opening never
// blocks on it, and the first write takes its place. Run in a child that a
// hang would end.
TEST_F(DbtTest, FifoInTheFilesPlaceCountsAsMissing) {
    std::filesystem::create_directories("db");
    ASSERT_EQ(mkfifo(DbFile("t").c_str(), 0666), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // If opening blocks, the alarm's signal ends the child, and WIFEXITED in the parent is
        // then false.
        alarm(10);
        DbTHandle* h = DbTOpen("t", 0);
        if (!h || h->pImage || h->iKind != DBT_KIND_NEW) _exit(1);
        _exit(DbmTPutRecord(h, "k", "v", 1) == 1 ? 0 : 2);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Open();
    EXPECT_EQ(Get("k"), "v");
}

// A file that exists but cannot be read is never replaced by the empty image
// that stands in for it. Needs a user without the power to read it anyway.
TEST_F(DbtTest, UnreadableFileIsNotOverwritten) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    Open();
    Put("a", "1");
    DbTClose(h_);
    h_ = nullptr;
    // Everyone may write to the directories, so the child could rename a new file over the
    // database. Only the refusal to write after a failed load keeps the old one.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir_ + "/db").c_str(), 0777), 0);
    ASSERT_EQ(chmod(DbFile("t").c_str(), 0), 0);
    const Bytes before = ReadBytes(DbFile("t"));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to change first: once the user is no longer root, setgid would fail.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        fclose(stderr);
        DbTHandle* h = DbTOpen("t", DBT_NO_REFRESH);  // ten tries, one second apart
        // Opening gives a handle even when the load failed; flLoadFailed tells it apart from one
        // for a missing file, whose first store is allowed.
        _exit(h->flLoadFailed && DbmTPutRecord(h, "b", "2", 1) == 0 ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(DbFile("t")), before);
}

// One legacy record as the file holds it: machine byte order, the whole
// body (K, the key with its zero byte, the value) one chain.
Bytes LegacyRecord(const Bytes& key, const Bytes& value) {
    const size_t k = key.size() + 1, l = 2 + k + value.size();
    Bytes body = {static_cast<char>(k & 0xFF), static_cast<char>(k >> 8)};
    body += key + '\0' + value;
    velko_db::XorEncode(reinterpret_cast<unsigned char*>(body.data()), body.size());
    return Bytes{static_cast<char>(l & 0xFF), static_cast<char>(l >> 8)} + body;
}

struct Walked {
    Bytes key, value;
};

// Every record of h as a walk gives it, the key without its zero byte.
std::vector<Walked> WalkAll(DbTHandle* h) {
    std::vector<Walked> out;
    DbTRecordInfo info;
    for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1)) {
        const int vlen = info.iRecLen - info.iKeyLen - 2;
        Walked w{Bytes(info.iKeyLen, '\0'), Bytes(vlen, '\0')};
        if (h->iKind == DBT_KIND_LEGACY) {
            memcpy(w.key.data(), info.pKey, info.iKeyLen);
            memcpy(w.value.data(), info.pValue, vlen);
        } else {
            DbmTGetData(h, w.key.data(), info.iKeyLen);
            DbmTGetData(h, w.value.data(), vlen);
        }
        w.key.pop_back();
        out.push_back(w);
    }
    return out;
}

// Files the ordinary operations never write (a key twice, an empty value,
// keys with a zero byte inside or none at all, any byte), rebuilt from their
// walk into another file: the same bytes, header filler included, and the
// first record of a key is the one a lookup finds.
TEST_F(DbtTest, FilesRebuiltFromTheirWalkAreTheSameBytes) {
    const std::vector<std::pair<Bytes, Bytes>> records = {
        {"a", "first"}, {"b b\t\n", "\x80\xFF\0\r\""}, {"a", "second"},
        {"e", ""},      {Bytes("z\0z", 3), "v"},          {"", "no key"}};
    Bytes tagged = Bytes("TVDBAA6\0\x01\x02\xFE\0\x7F\x80 q", 16), legacy;
    for (const auto& [k, v] : records) {
        tagged += TaggedRecord(k, v);
        legacy += LegacyRecord(k, v);
    }
    for (const auto& [kind, file] :
         {std::pair{DBT_KIND_TAGGED, tagged}, std::pair{DBT_KIND_LEGACY, legacy}}) {
        SCOPED_TRACE(kind);
        WriteBytes(dir_ + "/source.vdb", file);
        other_ = DbTOpen("./source.vdb", DBT_NO_REFRESH);
        ASSERT_EQ(other_->iKind, kind);
        const std::vector<Walked> walked = WalkAll(other_);
        ASSERT_EQ(walked.size(), records.size());
        DbTClose(other_);
        other_ = nullptr;

        // The target holds records of its own, which the rebuild drops.
        Open("./copy.vdb", DBT_NO_REFRESH | DBT_NO_ARCHIVE);
        Put("old", "gone");
        DbTResetImage(h_, kind, file.data() + 8, 8);
        EXPECT_EQ(Keys(), "<none>");
        for (const Walked& w : walked)
            ASSERT_EQ(DbmTAppendRecord(h_, w.key.data(), static_cast<int>(w.key.size()),
                                       w.value.data(), static_cast<int>(w.value.size())),
                      1);
        EXPECT_EQ(Get("a"), "first");
        ASSERT_EQ(DbmTArchiveDb(h_), 1);
        EXPECT_EQ(ReadBytes(dir_ + "/copy.vdb"), file);
        unlink((dir_ + "/copy.vdb").c_str());
    }
}

// The decoding walk over files of both kinds with a key twice, an empty
// value, a key with a zero byte inside, a value long enough for the wide
// decoder, and each kind of damaged tail: it gives the records the file
// holds, in order, at their positions, ends where the plain walk ends and
// cuts the image at the same byte, and the first record of a key is what a
// lookup gives.
TEST_F(DbtTest, DecodingWalkGivesTheRecordsTheFileHolds) {
    // Longer than one block of the decoder, with a byte outside ASCII.
    auto Long = [] { return Bytes(300, 'x') + '\x80' + "end"; };
    struct Record {
        Bytes key, value;
    };
    const std::vector<Record> records = {
        {"a", "first"},          {"b", "22"},    {"a", "second"}, {"e", ""}, {"long", Long()},
        {Bytes("z\0z", 3), "v"}, {"b", "again"},
    };
    Bytes noZero = TaggedRecord("c", "3");
    noZero[4 + 1] = 'x';
    struct Case {
        const char* what;
        int kind;
        Bytes tail;
    };
    const std::vector<Case> cases = {
        {"tagged, sound", DBT_KIND_TAGGED, ""},
        {"tagged, truncated record", DBT_KIND_TAGGED, TaggedRecord("c", "333").substr(0, 7)},
        {"tagged, key without zero byte", DBT_KIND_TAGGED, noZero},
        {"tagged, key longer than its record", DBT_KIND_TAGGED,
         Bytes("\x00\x04\x00\x09\x01\x00\x00\x00", 8)},
        {"tagged, one stray byte", DBT_KIND_TAGGED, Bytes("\x01", 1)},
        {"legacy, sound", DBT_KIND_LEGACY, ""},
        {"legacy, length past the end", DBT_KIND_LEGACY, Bytes("\x40\x00\x01\x02", 4)},
        {"legacy, key longer than its record", DBT_KIND_LEGACY, Bytes("\x03\x00\x09\x00\x00", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool tagged = c.kind == DBT_KIND_TAGGED;
        Bytes sound = tagged ? Header(static_cast<int>(records.size())) : "";
        std::vector<long> positions;
        for (const Record& r : records) {
            positions.push_back(static_cast<long>(sound.size()));
            sound += tagged ? TaggedRecord(r.key, r.value) : LegacyRecord(r.key, r.value);
        }
        WriteBytes(dir_ + "/walk.vdb", sound + c.tail);
        Open("./walk.vdb", DBT_NO_REFRESH);
        ASSERT_EQ(h_->iKind, c.kind);

        std::vector<Record> walked;
        std::map<Bytes, Bytes> first;
        DbTRecord r;
        for (auto* p = DbTNextRecord(h_, &r, 0); p; p = DbTNextRecord(h_, &r, 1)) {
            ASSERT_EQ(p, &r);
            ASSERT_LT(walked.size(), records.size());
            const size_t i = walked.size();
            EXPECT_EQ(r.lRecPos, positions[i]);
            EXPECT_EQ(r.iKeyLen, static_cast<int>(records[i].key.size()) + 1);
            EXPECT_EQ(r.iRecLen, r.iKeyLen + r.iValueLen + 2);
            ASSERT_EQ(r.pKey[r.iKeyLen - 1], '\0');
            walked.push_back({Bytes(r.pKey, r.iKeyLen - 1), Bytes(r.pValue, r.iValueLen)});
            first.emplace(walked.back().key, walked.back().value);
        }
        ASSERT_EQ(walked.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(walked[i].key, records[i].key) << i;
            EXPECT_EQ(walked[i].value, records[i].value) << i;
        }
        EXPECT_EQ(h_->lImageLen, static_cast<long>(sound.size()));
        for (const auto& [key, value] : first) {
            if (key.find('\0') == Bytes::npos) {
                EXPECT_EQ(Get(key.c_str()), value) << key;
            }
        }
        EXPECT_EQ(Get("a"), "first");

        // The plain walk of another handle: the same records, the same cut.
        other_ = DbTOpen("./walk.vdb", DBT_NO_REFRESH);
        std::vector<long> plain;
        DbTRecordInfo info;
        for (auto* p = WalkDbTRecords(other_, &info, 0); p; p = WalkDbTRecords(other_, &info, 1))
            plain.push_back(info.lRecPos);
        EXPECT_EQ(plain, positions);
        EXPECT_EQ(other_->lImageLen, h_->lImageLen);
        DbTClose(other_);
        other_ = nullptr;

        // Step 0 starts again from the first record.
        ASSERT_NE(DbTNextRecord(h_, &r, 0), nullptr);
        ASSERT_NE(DbTNextRecord(h_, &r, 1), nullptr);
        ASSERT_NE(DbTNextRecord(h_, &r, 0), nullptr);
        EXPECT_EQ(Bytes(r.pValue, r.iValueLen), "first");
    }

    DbTRecord r;
    EXPECT_EQ(DbTNextRecord(nullptr, &r, 0), nullptr);
    EXPECT_EQ(DbTNextRecord(h_, nullptr, 0), nullptr);
    Open("./missing.vdb", DBT_NO_REFRESH);
    EXPECT_EQ(DbTNextRecord(h_, &r, 0), nullptr);
}

// The records the limits refuse leave the image as it was; a filler of fewer
// bytes than the header has room for is completed, and an empty legacy image
// is written as an empty file.
TEST_F(DbtTest, AppendsOverTheLimitsAreRefusedAndShortFillersCompleted) {
    Open("./t.vdb", DBT_NO_REFRESH | DBT_NO_ARCHIVE);
    DbTResetImage(h_, DBT_KIND_TAGGED, "\xAA\xBB", 2);
    ASSERT_EQ(DbmTAppendRecord(h_, "a", 1, "1", 1), 1);
    const Bytes image(h_->pImage + 16, h_->lImageLen - 16);
    const std::string longKey(DBT_MAX_KEY + 1, 'k'), value(DBT_MAX_BODY - 4, 'v');
    EXPECT_EQ(DbmTAppendRecord(h_, longKey.data(), static_cast<int>(longKey.size()), "v", 1), 0);
    EXPECT_EQ(DbmTAppendRecord(h_, "k", 1, value.data(), static_cast<int>(value.size()) + 1), 0);
    EXPECT_EQ(DbmTAppendRecord(h_, nullptr, 1, "v", 1), 0);
    EXPECT_EQ(DbmTAppendRecord(h_, "k", 1, nullptr, 1), 0);
    EXPECT_EQ(Bytes(h_->pImage + 16, h_->lImageLen - 16), image);
    EXPECT_EQ(h_->lRecCount, 1);
    ASSERT_EQ(DbmTAppendRecord(h_, "k", 1, value.data(), static_cast<int>(value.size())), 1);
    ASSERT_EQ(DbmTArchiveDb(h_), 1);
    Bytes file = ReadBytes(dir_ + "/t.vdb");
    EXPECT_EQ(file.substr(0, 10), Bytes("TVDBAA2\0\xAA\xBB", 10));
    EXPECT_EQ(file.substr(16), TaggedRecord("a", "1") + TaggedRecord("k", value));

    DbTResetImage(h_, DBT_KIND_LEGACY, nullptr, 0);
    EXPECT_EQ(DbmTAppendRecord(h_, "k", 1, value.data(), static_cast<int>(value.size())), 0);
    ASSERT_EQ(DbmTArchiveDb(h_), 1);
    EXPECT_EQ(ReadBytes(dir_ + "/t.vdb"), "");
}

}  // namespace
