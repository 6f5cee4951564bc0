// dbt.cpp - the tagged record database (see dbt.h).
//
// The image is the file's bytes as they stand; every walk decodes what it
// needs on the way and stops, cutting the image, at the first record that
// does not fit. Lookups by key go through an open-addressing index over the
// image that maps each key to its first record. The index hashes the stored
// bytes of a key's characters: in both layouts those bytes depend on the key
// alone (the chain byte of the last character is that character, XOR its
// zero byte), so the query needs only to be encoded, never a record decoded.
#include "db/dbt.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "db/dbfile.h"
#include "db/dbtheld.h"
#include "memory/pool.h"
#include "support/descriptors.h"
#include "support/private.h"
#include "support/tokens.h"

using namespace velko_db;

// Lookup index: slot i holds the first record of a key whose hash probes to
// it. A slot with pos1 0 is empty; a record's image position is pos1 - 1.
struct DbTIndex {
    struct Slot {
        uint32_t pos1;
        uint16_t klen;  // K of the record
        uint16_t tag;   // high bits of the key's hash
    };
    std::unique_ptr<Slot[]> slots;  // size slots, a power of two
    size_t size = 0;
    size_t used = 0;
};

namespace {

constexpr int kReadTries = 10;
constexpr char kMagic[] = "TVDBAA";
constexpr long kMaxCount = 999999999;  // nine digits fit the header

using PathBuf = std::array<char, DBT_MAX_PATH + 1>;

// Module state (single-threaded). Every buffer holds the longest body.
struct DbtState {
    std::array<char, 65536> legacy;  // legacy scratch: the decoded body of a walk step
    std::array<char, 65536> key;     // a decoded key of a tagged record
    std::array<char, 65536> value;   // a decoded value for a link node
    std::array<char, 65536> body;    // a legacy body being built
    std::array<char, 65536> copy;    // value carried by DbmTCopyRecord
    std::array<char, 65536> record;  // key and value of a tagged record, decoded (DbTNextRecord)
};
DbtState g;

bool LittleEndian() {
    static const unsigned char bytes[4] = {1, 2, 3, 4};
    uint32_t v;
    memcpy(&v, bytes, 4);
    return v != 0x01020304;
}

uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v << 8) | (v >> 8));
}

uint16_t Read16(const DbTHandle* h, long pos) {
    uint16_t v;
    memcpy(&v, h->pImage + pos, 2);
    return h->flSwap ? Swap16(v) : v;
}

void Write16(DbTHandle* h, long pos, uint16_t v) {
    if (h->flSwap) v = Swap16(v);
    memcpy(h->pImage + pos, &v, 2);
}

bool IsLegacy(const DbTHandle* h) {
    return h->iKind == DBT_KIND_LEGACY;
}
bool IsPathName(const char* name) {
    return name[0] == '/' || name[0] == '.';
}
long FirstRecord(const DbTHandle* h) {
    return IsLegacy(h) ? 0 : DBT_HEADER_LEN;
}

void Refresh(DbTHandle* h) {
    if (!(h->iFlags & DBT_NO_REFRESH)) DbTUpDate(h);
}

bool HandlePath(const DbTHandle* h, PathBuf& buf) {
    const char* name = h->pName;
    if (strlen(name) > static_cast<size_t>(DBT_MAX_PATH)) return false;
    int n;
    if (name[0] == '/')
        n = snprintf(buf.data(), buf.size(), "%s%s", name, strchr(name, '.') ? "" : ".vdb");
    else if (name[0] == '.')
        n = snprintf(buf.data(), buf.size(), "%s", name);
    else
        n = snprintf(buf.data(), buf.size(), "%s/db/%s.vdb", ToolDir(), name);
    return n > 0 && n <= DBT_MAX_PATH;
}

// --- index -----------------------------------------------------------------

// Multiplies a by b and folds the 128-bit product: the hash's mixing step.
inline uint64_t Fold(uint64_t a, uint64_t b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// The steps of a lookup, compiled into each lookup as one piece: a lookup
// is a few dozen instructions, and the calls between its steps were a good
// part of them.
#define VELKO_LOOKUP [[gnu::always_inline]] inline

using xorchain::Load32;
using xorchain::Load64;

// Hash of n bytes. Short keys, the common case, take two loads (which may
// overlap) and two multiplications, never a loop or a call.
VELKO_LOOKUP uint64_t HashBytes(const unsigned char* p, size_t n) {
    constexpr uint64_t k0 = 0xA0761D6478BD642Full, k1 = 0xE7037ED1A0B428DBull,
                       k2 = 0x8EBC6AF09C88C6E3ull;
    uint64_t seed = k0 ^ n, a, b;
    if (n <= 16) {
        if (n >= 8) {
            a = Load64(p);
            b = Load64(p + n - 8);
        } else if (n >= 4) {
            a = Load32(p);
            b = Load32(p + n - 4);
        } else if (n > 0) {
            a = (uint64_t{p[0]} << 16) | (uint64_t{p[n >> 1]} << 8) | p[n - 1];
            b = 0;
        } else {
            a = b = 0;
        }
    } else {
        size_t i = 0;
        for (; i + 16 < n; i += 16) seed = Fold(Load64(p + i) ^ k1, Load64(p + i + 8) ^ seed);
        a = Load64(p + n - 16);
        b = Load64(p + n - 8);
    }
    return Fold(k1 ^ n, Fold(a ^ k2, b ^ seed));
}

// True when the n bytes at a and b are equal; a call-free compare for the
// short keys that are the rule.
inline bool SameBytes(const unsigned char* a, const unsigned char* b, size_t n) {
    if (n > 16) return memcmp(a, b, n) == 0;
    if (n >= 8) return Load64(a) == Load64(b) && Load64(a + n - 8) == Load64(b + n - 8);
    if (n >= 4) return Load32(a) == Load32(b) && Load32(a + n - 4) == Load32(b + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Stored bytes of a record's key characters (K - 1 of them).
const unsigned char* StoredKey(const DbTHandle* h, long pos) {
    return reinterpret_cast<const unsigned char*>(h->pImage + pos + 4);
}

void ResetIndex(DbTHandle* h) {
    delete h->pIndex;
    h->pIndex = nullptr;
}

// Slot of the record whose stored key characters are enc (n bytes), or the
// empty slot where it belongs.
VELKO_LOOKUP size_t Probe(const DbTHandle* h, const DbTIndex& idx, const unsigned char* enc, size_t n,
             uint64_t hash) {
    size_t mask = idx.size - 1;
    auto tag = static_cast<uint16_t>(hash >> 48);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const DbTIndex::Slot& s = idx.slots[i];
        if (s.pos1 == 0) return i;
        if (s.tag == tag && s.klen == n + 1 && SameBytes(StoredKey(h, s.pos1 - 1), enc, n))
            return i;
    }
}

uint64_t RecordHash(const DbTHandle* h, long pos, int klen) {
    return HashBytes(StoredKey(h, pos), klen - 1);
}

// Records the record at pos (key length klen, key hash) unless a record of
// the same key came before it.
void IndexInsert(const DbTHandle* h, DbTIndex& idx, long pos, int klen, uint64_t hash) {
    DbTIndex::Slot& s = idx.slots[Probe(h, idx, StoredKey(h, pos), klen - 1, hash)];
    if (s.pos1 != 0) return;
    s = {static_cast<uint32_t>(pos + 1), static_cast<uint16_t>(klen),
         static_cast<uint16_t>(hash >> 48)};
    ++idx.used;
}

// Has the system give memory fresh from it its pages at once, rather than
// one fault per page as they are first written: for an image about to be
// read and a table about to be filled, which touch every page anyway. An
// area of 2 MiB or more asks for large pages besides: the faults, not the
// copy, are most of the cost of reading a big file into fresh memory (a
// 135 MB image is about 33,000 faults of 4 KiB pages, and 68 of 2 MiB),
// and a table visited at random misses the translation cache far less.
// Only whole large pages inside the area are made large, so the area takes
// no more memory than it did. A system without these requests faults the
// pages in one by one, as before.
void Prefault(void* p, size_t n) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif
    constexpr size_t kLargePage = size_t{2} << 20;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (to <= from) return;
    if (to - from >= kLargePage) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// Gives idx a zeroed table of size slots; false without memory.
bool MakeTable(DbTIndex& idx, size_t size) {
    auto* slots = new (std::nothrow) DbTIndex::Slot[size];
    if (!slots) return false;
    Prefault(slots, size * sizeof *slots);
    memset(slots, 0, size * sizeof *slots);
    idx.slots.reset(slots);
    idx.size = size;
    idx.used = 0;
    return true;
}

// The table is at most three quarters full. Filled that far, a lookup
// still probes about two slots on average (the tags keep each probe to one
// compare), and a table sized for its records is up to half the size of a
// half-full one: its pages are fresh memory, each a fault at the open.
bool Fits(size_t records, size_t size) {
    return records * 4 <= size * 3;
}

size_t TableSize(size_t records) {
    size_t size = 16;
    while (!Fits(records, size)) size *= 2;
    return size;
}

// Doubles the table when one more record would fill it past three
// quarters; false without memory.
bool MakeRoom(const DbTHandle* h, DbTIndex& idx) {
    if (Fits(idx.used + 1, idx.size)) return true;
    DbTIndex grown;
    if (!MakeTable(grown, idx.size * 2)) return false;
    for (size_t i = 0; i < idx.size; ++i)
        if (const DbTIndex::Slot& s = idx.slots[i]; s.pos1)
            IndexInsert(h, grown, s.pos1 - 1, s.klen, RecordHash(h, s.pos1 - 1, s.klen));
    idx = std::move(grown);
    return true;
}

// Walks the whole image (cutting a damaged tail where a walk would) and
// indexes its records, in one pass. The table is sized from the header's
// count (a tagged file's count is exact; a wrong or missing one only makes
// the table grow), so the index is all the memory the build takes. The
// table is visited at random: each record's slot is fetched a few records
// ahead of its insert, through a small ring of the records in between.
// The records are read frame by frame, as a walk step reads them, without
// the walk's bookkeeping per record; the walk position and cursor are left
// where a whole walk leaves them. Without memory the handle stays without
// index and lookups walk the image.
void BuildIndex(DbTHandle* h) {
    ResetIndex(h);
    if (!h->pImage || h->lImageLen >= static_cast<long>(UINT32_MAX)) return;
    std::unique_ptr<DbTIndex> idx(new (std::nothrow) DbTIndex);
    if (!idx) return;
    // No record is under 5 bytes; a legacy file has no count.
    const bool legacy = IsLegacy(h);
    long hint = legacy ? h->lImageLen / 64 : h->lRecCount;
    if (!MakeTable(*idx, TableSize(std::clamp<long>(hint, 16, h->lImageLen / 5 + 16)))) return;

    struct Pending {
        uint64_t hash;
        uint32_t pos;
        int klen;
    };
    constexpr size_t kAhead = 16;  // a power of two
    std::array<Pending, kAhead> ring;
    size_t walked = 0;
    bool ok = true;
    auto insert = [&](const Pending& r) {
        if (!ok) return;
        // The table was sized for the count: it grows only past a wrong one.
        if (!Fits(idx->used + 1, idx->size) && !(ok = MakeRoom(h, *idx))) return;
        IndexInsert(h, *idx, r.pos, r.klen, r.hash);
    };

    // The walk, made for the image's kind and byte order (a call per record
    // kind would test both on every record); the image's bounds are held
    // apart from the handle, which the inserts' stores could otherwise be
    // taken to change.
    const auto* bytes = reinterpret_cast<const unsigned char*>(h->pImage);
    const auto end = static_cast<size_t>(h->lImageLen);
    auto* scratch = reinterpret_cast<unsigned char*>(g.legacy.data());
    size_t pos = static_cast<size_t>(FirstRecord(h));
    long last = -1;
    auto walk = [&]<bool kLegacy, bool kSwap>() {
        RecordFrame f;
        while (pos < end) {
            if (!ReadRecordFrame(bytes, end, pos, kLegacy, kSwap, scratch, &f)) {
                h->lImageLen = static_cast<long>(pos);  // the damaged tail is cut, as a walk cuts it
                return;
            }
            if (f.klen >= 2) {
                Pending next{HashBytes(bytes + pos + 4, static_cast<size_t>(f.klen) - 1),
                             static_cast<uint32_t>(pos), f.klen};
                __builtin_prefetch(&idx->slots[next.hash & (idx->size - 1)], 1);
                Pending& slot = ring[walked++ % kAhead];
                if (walked > kAhead) insert(slot);
                slot = next;
            }
            last = static_cast<long>(pos);
            pos += 2 + static_cast<size_t>(f.len);
        }
    };
    if (legacy)
        h->flSwap ? walk.operator()<true, true>() : walk.operator()<true, false>();
    else
        h->flSwap ? walk.operator()<false, true>() : walk.operator()<false, false>();
    for (size_t i = walked > kAhead ? walked - kAhead : 0; i < walked; ++i) insert(ring[i % kAhead]);
    h->lWalkPos = static_cast<long>(pos);
    if (last >= 0) h->lCursor = legacy ? static_cast<long>(pos) : last + 4;
    if (ok) h->pIndex = idx.release();
}

// Keeps the index in step with a record appended at pos.
void IndexAppend(DbTHandle* h, long pos, int klen) {
    DbTIndex* idx = h->pIndex;
    if (!idx || klen < 2) return;
    if (pos + 1 >= static_cast<long>(UINT32_MAX) || !MakeRoom(h, *idx)) return ResetIndex(h);
    IndexInsert(h, *idx, pos, klen, RecordHash(h, pos, klen));
}

// The decoded key of the record a walk step just described; for a tagged
// image the cursor then stands on the encoded value.
const char* DecodeKey(DbTHandle* h, const DbTRecordInfo& info) {
    if (IsLegacy(h)) return info.pKey;
    DbmTGetData(h, g.key.data(), info.iKeyLen);
    return g.key.data();
}

// Slot of the first record of key (klen bytes with its zero byte) in the
// index, or none; builds the index when there is none.
VELKO_LOOKUP const DbTIndex::Slot* IndexedSlot(DbTHandle* h, const char* key, size_t klen) {
    if (!h->pIndex) BuildIndex(h);
    if (!h->pIndex) return nullptr;
    // The stored bytes of the key characters: the chain of the key with its
    // zero byte, less its last byte.
    std::array<unsigned char, DBT_MAX_KEY + 1> enc;
    static_assert(DBT_MAX_KEY + 1 >= 8, "a short key is written as one word");
    XorEncodeKeyTo(enc.data(), reinterpret_cast<const unsigned char*>(key), klen);
    uint64_t hash = HashBytes(enc.data(), klen - 1);
    const DbTIndex::Slot& s = h->pIndex->slots[Probe(h, *h->pIndex, enc.data(), klen - 1, hash)];
    return &s;
}

// Image position of the first record of key (klen with its zero byte), or -1.
long FindPosition(DbTHandle* h, const char* key, size_t klen) {
    if (const DbTIndex::Slot* s = IndexedSlot(h, key, klen))
        return s->pos1 ? static_cast<long>(s->pos1) - 1 : -1;
    DbTRecordInfo info;
    for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1))
        if (static_cast<size_t>(info.iKeyLen) == klen && memcmp(DecodeKey(h, info), key, klen) == 0)
            return info.lRecPos;
    return -1;
}

// --- image -----------------------------------------------------------------

void ReleaseImage(DbTHandle* h) {
    ResetIndex(h);
    h->flFillSet = 0;
    PutMem(h->pImage);
    h->pImage = nullptr;
    h->lImageLen = h->lImageCap = 0;
}

// Makes room for need bytes; false (the image untouched) without memory.
bool Reserve(DbTHandle* h, long need) {
    if (need <= h->lImageCap) return true;
    long cap = std::max(need, h->lImageCap + h->lImageCap / 2);
    void* p = h->pImage ? AdjustMem(h->pImage, cap) : GetMem(cap);
    if (!p) return false;
    h->pImage = static_cast<char*>(p);
    h->lImageCap = cap;
    return true;
}

// Drops the damaged tail from the record at pos on.
void CutImage(DbTHandle* h, long pos) {
    h->lImageLen = pos;
    ResetIndex(h);
}

void RememberFile(DbTHandle* h, const struct stat& st) {
    h->lFileTime = st.st_mtim.tv_sec;
    h->lFileNsec = st.st_mtim.tv_nsec;
    h->lFileSize = st.st_size;
    h->ulFileDev = st.st_dev;
    h->ulFileIno = st.st_ino;
}

bool SameFile(const DbTHandle* h, const struct stat& st) {
    return h->lFileTime == st.st_mtim.tv_sec && h->lFileNsec == st.st_mtim.tv_nsec &&
           h->lFileSize == st.st_size && h->ulFileDev == st.st_dev && h->ulFileIno == st.st_ino;
}

enum class ReadResult { kRead, kEmpty, kMissing, kFailed };

// Reads the whole file through one descriptor, so the image and the status
// it is remembered by belong to the same file even while it is replaced.
ReadResult ReadImage(const char* path, char** data, long* len, struct stat* st) {
    for (int attempt = 1; attempt <= kReadTries; ++attempt) {
        // Never blocks on a FIFO put in the file's place since its status was taken.
        int fd = OpenAboveStd(path, O_RDONLY | O_NONBLOCK, 0);
        if (fd < 0 && errno == ENOENT) return ReadResult::kMissing;
        if (fd >= 0 && fstat(fd, st) == 0) {
            if (!S_ISREG(st->st_mode)) {
                close(fd);
                return ReadResult::kMissing;  // no file: as DbTUpDate takes it
            }
            if (st->st_size == 0) {
                close(fd);
                return ReadResult::kEmpty;
            }
            auto* p = static_cast<char*>(GetMem(st->st_size));
            if (!p) {
                close(fd);
                return ReadResult::kFailed;  // no memory: another try would not help
            }
            Prefault(p, st->st_size);
            long got = 0;
            bool error = false;
            while (got < st->st_size) {
                ssize_t n = read(fd, p + got, st->st_size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) error = true;
                if (n <= 0) break;
                got += n;
            }
            close(fd);
            if (!error && got > 0) {
                *data = p;
                *len = got;
                return ReadResult::kRead;
            }
            PutMem(p);
        } else if (fd >= 0) {
            close(fd);
        }
        if (attempt < kReadTries) sleep(1);
    }
    return ReadResult::kFailed;
}

// A header-only image of kind new (no file, an empty one, or an unreadable one).
void MakeEmptyImage(DbTHandle* h) {
    ReleaseImage(h);
    h->lFileTime = h->lFileNsec = h->lFileSize = 0;
    h->ulFileDev = h->ulFileIno = 0;
    h->lCursor = h->lWalkPos = h->lRecCount = 0;
    DbTSetDbType(h, DBT_KIND_NEW);
    if (!Reserve(h, DBT_HEADER_LEN)) return;
    h->lImageLen = DBT_HEADER_LEN;
    UpdateHeader(h);
}

long HeaderCount(const DbTHandle* h) {
    char digits[DBT_HEADER_LEN] = {};
    long end = std::min<long>(h->lImageLen, DBT_HEADER_LEN);
    if (end > 6) memcpy(digits, h->pImage + 6, end - 6);
    long count = strtol(digits, nullptr, 10);
    return std::clamp(count, 0L, kMaxCount);
}

void LoadImage(DbTHandle* h, const char* path) {
    char* data = nullptr;
    long len = 0;
    struct stat st;
    switch (ReadImage(path, &data, &len, &st)) {
        case ReadResult::kMissing:
            return;  // vanished since its status was taken: keep what we have
        case ReadResult::kEmpty:
            MakeEmptyImage(h);
            h->flLoadFailed = 0;
            RememberFile(h, st);
            return;
        case ReadResult::kFailed:
            // Taken as empty for reading, but never written over: its records
            // are still in the file. The next access tries again.
            MakeEmptyImage(h);
            h->flLoadFailed = 1;
            return;
        case ReadResult::kRead:
            break;
    }
    ReleaseImage(h);
    h->pImage = data;
    h->lImageLen = h->lImageCap = len;
    h->lCursor = h->lWalkPos = 0;
    h->flLoadFailed = 0;
    RememberFile(h, st);
    if (len >= 5 && memcmp(data, kMagic, 5) == 0) {
        DbTSetDbType(h, DBT_KIND_TAGGED);
        h->lRecCount = HeaderCount(h);
    } else {
        DbTSetDbType(h, DBT_KIND_LEGACY);
        h->lRecCount = 0;
    }
    BuildIndex(h);
}

// Walk step at the walk position (see WalkDbTRecords). The cursor is left
// after a legacy record and on a tagged record's encoded key.
DbTRecordInfo* Step(DbTHandle* h, DbTRecordInfo* info) {
    long start = h->lWalkPos;
    if (start >= h->lImageLen) return nullptr;
    RecordFrame f;
    auto* legacy = reinterpret_cast<unsigned char*>(g.legacy.data());
    if (!ReadRecordFrame(reinterpret_cast<const unsigned char*>(h->pImage),
                         static_cast<size_t>(h->lImageLen), static_cast<size_t>(start), IsLegacy(h),
                         h->flSwap, legacy, &f))
        return CutImage(h, start), nullptr;
    if (IsLegacy(h)) {
        info->pKey = g.legacy.data() + 2;
        info->pValue = info->pKey + f.klen;
        h->lCursor = start + 2 + f.len;
    } else {
        info->pKey = info->pValue = nullptr;
        h->lCursor = start + 4;
    }
    info->iRecLen = f.len;
    info->iKeyLen = f.klen;
    info->lRecPos = start;
    h->lWalkPos = start + 2 + f.len;
    return info;
}

bool KeyMatches(DbTHandle* h, const DbTRecordInfo& info, const char* key, size_t klen, int n) {
    if (n == 0) {
        if (static_cast<size_t>(info.iKeyLen) != klen) return false;
        return memcmp(DecodeKey(h, info), key, klen) == 0;
    }
    if (info.iKeyLen - 1 < n) return false;
    return memcmp(DecodeKey(h, info), key, n) == 0;
}

// Body length L of a record of a key of klen characters and a value of len
// bytes, or 0 when it is over the limits of h's kind.
long RecordBody(const DbTHandle* h, size_t klen, int len) {
    if (klen > static_cast<size_t>(DBT_MAX_KEY) || len < 0) return 0;
    long body = static_cast<long>(len) + static_cast<long>(klen + 1) + 2;
    return body > (IsLegacy(h) ? long{DBM_MAX_BODY} : long{DBT_MAX_BODY}) ? 0 : body;
}

// Room for one more record of that body after what the image holds (its
// header too when a tagged image has none yet); false without memory.
bool ReserveRecord(DbTHandle* h, long body) {
    long base = IsLegacy(h) ? h->lImageLen : std::max<long>(h->lImageLen, DBT_HEADER_LEN);
    return Reserve(h, base + body + 2);
}

// Writes a record of key (klen characters and the zero byte after them) and
// value as the image's last, in the layout of its kind; a new image becomes
// tagged. 0 (the image as it was) over a limit or without memory.
int AppendRecord(DbTHandle* h, const char* key, size_t klen, const void* value, int len) {
    long body = RecordBody(h, klen, len);
    if (body == 0 || !ReserveRecord(h, body)) return 0;
    if (h->iKind == DBT_KIND_NEW) DbTSetDbType(h, DBT_KIND_TAGGED);
    if (!IsLegacy(h) && h->lImageLen < DBT_HEADER_LEN) {
        memset(h->pImage + h->lImageLen, 0, DBT_HEADER_LEN - h->lImageLen);
        h->lImageLen = DBT_HEADER_LEN;
    }
    long pos = h->lImageLen;
    h->lCursor = pos;
    Write16(h, pos, static_cast<uint16_t>(body));
    h->lCursor += 2;
    if (IsLegacy(h)) {
        // The whole body is one chain: K, the key with its zero byte, the value.
        char* b = g.body.data();
        auto k = static_cast<uint16_t>(klen + 1);
        memcpy(b, &k, 2);
        memcpy(b + 2, key, klen);
        b[2 + klen] = '\0';
        if (len > 0) memcpy(b + 3 + klen, value, len);
        DbmTPutData(h, b, static_cast<int>(body));
    } else {
        // K plain, then the key with its zero byte and the value, a chain each.
        Write16(h, h->lCursor, static_cast<uint16_t>(klen + 1));
        h->lCursor += 2;
        char* k = g.key.data();
        memcpy(k, key, klen);
        k[klen] = '\0';
        DbmTPutData(h, k, static_cast<int>(klen + 1));
        if (len > 0) DbmTPutData(h, value, len);
        ++h->lRecCount;
    }
    h->lImageLen += body + 2;
    IndexAppend(h, pos, static_cast<int>(klen + 1));
    return 1;
}

// PurgeTRecord without giving memory back, for a caller about to append.
int Purge(DbTHandle* h, const char* key, int n) {
    if (!h || !h->pImage || !key || !*key) return 0;
    size_t klen = strlen(key) + 1;
    // The index knows every key of the image: an absent key needs no walk.
    // (Building it costs one walk, and keeps a run of stores of new keys
    // from walking the image once per store.)
    if (n == 0 && klen - 1 <= static_cast<size_t>(DBT_MAX_KEY) && FindPosition(h, key, klen) < 0)
        return 0;
    int removed = 0;
    DbTRecordInfo info;
    for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1)) {
        if (!KeyMatches(h, info, key, klen, n)) continue;
        long start = info.lRecPos, next = h->lWalkPos;
        memmove(h->pImage + start, h->pImage + next, h->lImageLen - next);
        h->lImageLen -= next - start;
        if (h->lRecCount > 0) --h->lRecCount;
        h->lWalkPos = start;
        removed = 1;
    }
    if (removed) ResetIndex(h);
    return removed;
}

void CopyValue(DbTHandle* h, const DbTRecordInfo& info, void* dest, int vlen) {
    if (vlen <= 0) return;
    if (IsLegacy(h))
        memcpy(dest, info.pValue, vlen);
    else
        DbmTGetData(h, dest, vlen);  // the cursor stands on the value
}

int ValueLen(const DbTRecordInfo& info) {
    return info.iRecLen - info.iKeyLen - 2;
}

// Image position and length of the value of key's first record (klen bytes
// with its zero byte); false when there is none. The walk position and the
// cursor are left after the record, as the walk that reached it leaves them.
// The value's stored bytes decode on their own in both layouts (a chain
// decodes from its end), so neither the header nor the key is read again.
VELKO_LOOKUP bool FindValue(DbTHandle* h, const char* key, size_t klen, long* vpos, int* vlen) {
    if (!h->pImage || klen < 2 || klen - 1 > static_cast<size_t>(DBT_MAX_KEY)) return false;
    long pos;
    int keyLen;
    if (const DbTIndex::Slot* s = IndexedSlot(h, key, klen)) {
        if (!s->pos1) return false;
        pos = static_cast<long>(s->pos1) - 1;
        keyLen = s->klen;
    } else {
        DbTRecordInfo info;
        if (!FindTRecord(h, key, &info)) return false;
        pos = info.lRecPos;
        keyLen = info.iKeyLen;
    }
    int len = Read16(h, pos);
    *vpos = pos + 4 + keyLen;
    *vlen = len - keyLen - 2;
    h->lWalkPos = h->lCursor = pos + 2 + len;
    return true;
}

void DecodeValue(const DbTHandle* h, long vpos, int vlen, void* dest) {
    if (vlen > 0)
        XorDecodeTo(static_cast<unsigned char*>(dest),
                    reinterpret_cast<const unsigned char*>(h->pImage + vpos), vlen);
}

// DbmTGetRecordV after the refresh.
VELKO_LOOKUP int GetRecordV(DbTHandle* h, const char* key, size_t klen, char** place, int size) {
    long vpos;
    int vlen;
    if (!FindValue(h, key, klen, &vpos, &vlen)) return 0;
    if (vlen > size || !*place) {
        auto* buf = static_cast<char*>(GetMem(std::max(vlen, 1)));
        if (!buf) return 0;
        *place = buf;
    }
    DecodeValue(h, vpos, vlen, *place);
    return vlen;
}

// Calls visit(info, key) for every record in image order.
template <typename Visit>
void ForEachRecord(DbTHandle* h, Visit visit) {
    DbTRecordInfo info;
    for (auto* r = WalkDbTRecords(h, &info, 0); r; r = WalkDbTRecords(h, &info, 1))
        visit(info, DecodeKey(h, info));
}

char* KeyList(DbTHandle* h, const char* names, const char* sep, const char* tail) {
    Refresh(h);
    std::string list;
    bool any = false;
    ForEachRecord(h, [&](const DbTRecordInfo&, const char* key) {
        if (names && !TestKeyName(key, names)) return;
        list += sep;
        list += key;
        any = true;
    });
    if (!any) return nullptr;
    list += tail;
    return velko::PoolText(list);
}

// The writer lock of the handle's file (see db/dbfile.h), taken before the
// refresh that a change starts with; the directories a first write makes
// are made first, so that even the first writers take turns.
std::unique_ptr<WriterLock> LockForChange(DbTHandle* h) {
    PathBuf path;
    if (!HandlePath(h, path)) return nullptr;
    if (!IsPathName(h->pName)) {
        EnsureLocalDbDir();
        MakeParentDirs(path.data());
    }
    return std::make_unique<WriterLock>(path.data());
}

// Refreshes the image for a change; false (said) when the file is there but
// could not be read, so the image does not stand for it.
bool ReadyToChange(DbTHandle* h) {
    Refresh(h);
    if (!h->flLoadFailed) return true;
    ReportUnreadable(h->pName);
    return false;
}

// Removes the records matching key (n as for PurgeTRecord) and writes the
// file unless DBT_NO_ARCHIVE; notFound is the result when nothing matched.
// A failed write is never reported as success.
int DeleteMatching(DbTHandle* h, const char* key, int n, int notFound) {
    auto lock = LockForChange(h);
    if (!ReadyToChange(h)) return 0;
    if (!PurgeTRecord(h, key, n)) return notFound;
    if (h->iFlags & DBT_NO_ARCHIVE) return 1;
    return DbmTArchiveDb(h);
}

}  // namespace

DbTHandle* DbTOpen(const char* name, int flags) {
    if (!name) return nullptr;
    auto* h = static_cast<DbTHandle*>(GetMem(sizeof(DbTHandle)));
    if (!h) return nullptr;
    h->pName = velko::PoolText(name);
    if (!h->pName) {
        PutMem(h);
        return nullptr;
    }
    h->iFlags = flags;
    DbTUpDate(h);
    return h;
}

void DbTClose(DbTHandle* h) {
    if (!h) return;
    ReleaseImage(h);
    PutMem(h->pName);
    PutMem(h);
}

void DbTUpDate(DbTHandle* h) {
    if (!h || !h->pName) return;
    PathBuf path;
    if (!HandlePath(h, path)) return;
    struct stat st;
    if (stat(path.data(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (h->pImage && !h->flLoadFailed && SameFile(h, st)) return;
    LoadImage(h, path.data());
}

void DbTSetDbType(DbTHandle* h, int kind) {
    if (!h) return;
    h->iKind = kind;
    h->flSwap = (kind == DBT_KIND_NEW || kind == DBT_KIND_TAGGED) && LittleEndian();
}

void UpdateHeader(DbTHandle* h) {
    if (!h || !h->pImage || h->lImageCap < DBT_HEADER_LEN) return;
    char* p = h->pImage;
    memcpy(p, kMagic, 6);
    int digits =
        snprintf(p + 6, DBT_HEADER_LEN - 6, "%li", std::clamp(h->lRecCount, 0L, kMaxCount));
    int given = h->flFillSet ? h->iFillLen : 0;
    for (int i = 6 + digits + 1, k = 0; i < DBT_HEADER_LEN; ++i, ++k)
        p[i] = k < given ? static_cast<char>(h->abFill[k]) : static_cast<char>(rand() % 256);
}

void DbmTPutData(DbTHandle* h, const void* bytes, int n) {
    if (!h || !h->pImage || !bytes || n <= 0 || h->lCursor < 0 || h->lCursor + n > h->lImageCap)
        return;
    auto* out = reinterpret_cast<unsigned char*>(h->pImage + h->lCursor);
    memcpy(out, bytes, n);
    XorEncode(out, n);
    h->lCursor += n;
}

void DbmTGetData(DbTHandle* h, void* dest, int n) {
    if (!h || !h->pImage || !dest || n <= 0 || h->lCursor < 0 || h->lCursor + n > h->lImageLen)
        return;
    auto* out = static_cast<unsigned char*>(dest);
    memcpy(out, h->pImage + h->lCursor, n);
    XorDecode(out, n);
    h->lCursor += n;
}

DbTRecordInfo* WalkDbTRecords(DbTHandle* h, DbTRecordInfo* info, int step) {
    if (!h || !h->pImage || !info) return nullptr;
    if (step == 0) h->lWalkPos = FirstRecord(h);
    return Step(h, info);
}

DbTRecord* DbTNextRecord(DbTHandle* h, DbTRecord* rec, int step) {
    if (!rec) return nullptr;
    DbTRecordInfo info;
    if (!WalkDbTRecords(h, &info, step)) return nullptr;
    const char* key = info.pKey;
    if (!IsLegacy(h)) {
        // The chains of key and value follow each other at the cursor.
        RecordFrame f{info.iRecLen, info.iKeyLen,
                      reinterpret_cast<const unsigned char*>(h->pImage + h->lCursor)};
        key = reinterpret_cast<const char*>(
            DecodeRecord(f, false, reinterpret_cast<unsigned char*>(g.record.data())));
        h->lCursor = h->lWalkPos;
    }
    rec->pKey = key;
    rec->pValue = key + info.iKeyLen;
    rec->iKeyLen = info.iKeyLen;
    rec->iValueLen = ValueLen(info);
    rec->iRecLen = info.iRecLen;
    rec->lRecPos = info.lRecPos;
    return rec;
}

bool FindTRecord(DbTHandle* h, const char* key, DbTRecordInfo* info) {
    if (!h || !h->pImage || !key || !*key || !info) return false;
    size_t klen = strlen(key) + 1;
    if (klen - 1 > static_cast<size_t>(DBT_MAX_KEY)) return false;
    long pos = FindPosition(h, key, klen);
    if (pos < 0) return false;
    // Describe the record as the walk that reached it would have.
    h->lWalkPos = pos;
    if (!Step(h, info)) return false;
    if (!IsLegacy(h)) DecodeKey(h, *info);
    return true;
}

int PurgeTRecord(DbTHandle* h, const char* key, int n) {
    int removed = Purge(h, key, n);
    if (removed && h->lImageLen < h->lImageCap) {
        if (void* p = AdjustMem(h->pImage, std::max(h->lImageLen, 1L))) {
            h->pImage = static_cast<char*>(p);
            h->lImageCap = std::max(h->lImageLen, 1L);
        }
    }
    return removed;
}

int DbmTPutRecord(DbTHandle* h, const char* key, const void* value, int len) {
    // An empty key could never be found, replaced or deleted again.
    if (!h || !key || !*key || !value || len <= 0) return 0;
    auto lock = LockForChange(h);
    if (!ReadyToChange(h)) return 0;
    size_t klen = strlen(key);
    long body = RecordBody(h, klen, len);
    // Room first, so that running out of memory leaves the image as it was:
    // the purge gives no memory back, so the append then has its room.
    if (body == 0 || !ReserveRecord(h, body)) return 0;
    Purge(h, key, 0);
    if (!AppendRecord(h, key, klen, value, len)) return 0;
    if (h->iFlags & DBT_NO_ARCHIVE) return 1;
    return DbmTArchiveDb(h);
}

void DbTResetImage(DbTHandle* h, int kind, const void* fill, int n) {
    if (!h) return;
    ResetIndex(h);
    h->lImageLen = 0;
    h->lCursor = h->lWalkPos = h->lRecCount = 0;
    h->flLoadFailed = 0;
    h->flFillSet = 0;
    DbTSetDbType(h, kind == DBT_KIND_LEGACY ? DBT_KIND_LEGACY : DBT_KIND_TAGGED);
    if (IsLegacy(h)) return;
    if (fill && n > 0) {
        h->iFillLen = static_cast<unsigned char>(std::min<size_t>(n, sizeof h->abFill));
        memcpy(h->abFill, fill, h->iFillLen);
        h->flFillSet = 1;
    }
    // Without memory the header is made by the first append or the archive.
    // Its filler is left to the archive, which writes the header anew: no
    // pseudo-random bytes are drawn for an image that is never written.
    if (!Reserve(h, DBT_HEADER_LEN)) return;
    memset(h->pImage, 0, DBT_HEADER_LEN);
    memcpy(h->pImage, kMagic, 6);
    h->pImage[6] = '0';
    h->lImageLen = DBT_HEADER_LEN;
}

int DbmTAppendRecord(DbTHandle* h, const void* key, int klen, const void* value, int len) {
    if (!h || klen < 0 || len < 0 || (klen > 0 && !key) || (len > 0 && !value)) return 0;
    return AppendRecord(h, static_cast<const char*>(key), static_cast<size_t>(klen), value, len);
}

int DbmTDeleteRecord(DbTHandle* h, const char* key) {
    if (!h || !key || !*key) return 0;
    return DeleteMatching(h, key, 0, 0);
}

int DbmTDeleteRecords(DbTHandle* h, const char* prefix) {
    if (!h || !prefix || !*prefix) return 0;
    return DeleteMatching(h, prefix, static_cast<int>(strlen(prefix)), 1);
}

int DbmTGetRecord(DbTHandle* h, const char* key, void* dest) {
    if (!h || !key || !dest) return 0;
    Refresh(h);
    long vpos;
    int vlen;
    if (!FindValue(h, key, strlen(key) + 1, &vpos, &vlen)) return 0;
    DecodeValue(h, vpos, vlen, dest);
    return vlen;
}

int DbmTGetRecordV(DbTHandle* h, const char* key, char** place, int size) {
    if (!h || !key || !place) return 0;
    Refresh(h);
    return GetRecordV(h, key, strlen(key) + 1, place, size);
}

int velko_db::DbTGetRecordVHeld(DbTHandle* h, const char* key, size_t klen, char** place,
                                int size) {
    if (!h || !key || !place) return 0;
    return GetRecordV(h, key, klen, place, size);
}

int DbmTGetRecordSize(DbTHandle* h, const char* key) {
    if (!h || !key) return 0;
    Refresh(h);
    long vpos;
    int vlen;
    return FindValue(h, key, strlen(key) + 1, &vpos, &vlen) ? vlen : 0;
}

int DbmTCopyRecord(DbTHandle* h, const char* from, const char* to) {
    if (!h || !from || !to) return 0;
    int len = DbmTGetRecord(h, from, g.copy.data());
    if (len <= 0) return 0;
    return DbmTPutRecord(h, to, g.copy.data(), len);
}

char* DbmTGetRecordList(DbTHandle* h, const char* sep, const char* tail) {
    if (!h || !sep || !tail) return nullptr;
    return KeyList(h, nullptr, sep, tail);
}

char* DbmTGetRecordListS(DbTHandle* h, const char* names, const char* sep, const char* tail) {
    if (!h || !names || !*names || !sep || !tail) return nullptr;
    return KeyList(h, names, sep, tail);
}

DbmDbLink* DbmTGetDbLinkList(DbTHandle* h, const char* pattern) {
    if (!h || !pattern) return nullptr;
    Refresh(h);
    DbmDbLink* first = nullptr;
    DbmDbLink** next = &first;
    bool exhausted = false;
    ForEachRecord(h, [&](const DbTRecordInfo& info, const char* key) {
        if (exhausted || !strstr(key, pattern)) return;
        int vlen = ValueLen(info);
        CopyValue(h, info, g.value.data(), vlen);
        DbmDbLink* node = NewDbLink(key, info.iKeyLen, g.value.data(), vlen);
        if (!node) {
            exhausted = true;
            return;
        }
        *next = node;
        next = &node->pNext;
    });
    if (exhausted) {
        DbmFreeDbLinkList(first);
        return nullptr;
    }
    return first;
}

int DbmTArchiveDb(DbTHandle* h) {
    if (!h || !h->pName) return 0;
    if (h->flLoadFailed) {
        ReportUnreadable(h->pName);
        return 0;
    }
    PathBuf path;
    if (!HandlePath(h, path)) return 0;
    if (h->iKind == DBT_KIND_TAGGED) {
        if (h->lImageLen < DBT_HEADER_LEN) {
            if (!Reserve(h, DBT_HEADER_LEN)) return 0;
            memset(h->pImage + h->lImageLen, 0, DBT_HEADER_LEN - h->lImageLen);
            h->lImageLen = DBT_HEADER_LEN;
        }
        UpdateHeader(h);
    }
    auto lock = LockForChange(h);  // held already when the change took it
    std::string newPath;
    // The file there keeps its permissions; a new one gets 0666 less the umask.
    FILE* fp = OpenReplacement(path.data(), ReplacementMode(path.data()), &newPath);
    if (!fp) return 0;
    bool ok = h->lImageLen == 0 ||
              fwrite(h->pImage, 1, h->lImageLen, fp) == static_cast<size_t>(h->lImageLen);
    bool reported = !ok;
    if (!ok) ReportWriteFailure(h->pName);
    struct stat st;
    if (!FinishReplacement(fp, &st) && ok) {
        ok = false;
        if (!reported) ReportWriteFailure(h->pName);
        reported = true;
    }
    if (ok) {
        ok = CommitReplacement(newPath.c_str(), path.data());
        if (!ok && !reported) ReportWriteFailure(h->pName);
    }
    if (!ok) {
        DiscardReplacement(newPath.c_str());
        return 0;
    }
    // The file now holds exactly the image: no need to read it back.
    RememberFile(h, st);
    return 1;
}

bool TestKeyName(const char* key, const char* names) {
    if (!key || !names) return false;
    // A scan of its own (GetTokenD: same tokens as GetToken), so that a scan
    // the caller has in progress goes on where it stood, and names may be the
    // caller's last token in GetTokenBuf itself.
    const char savedDel = chTokenDel;
    char* pos = nullptr;
    char name[TOKEN_BUF_SIZE];
    bool found = false;
    for (char* n = GetTokenDSized(names, ",", &pos, name, sizeof name); n;
         n = GetTokenDSized(nullptr, ",", &pos, name, sizeof name))
        if (strncmp(key, n, strlen(n)) == 0) found = true;
    chTokenDel = savedDel;
    return found;
}
