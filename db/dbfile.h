// dbfile.h - pieces shared by the keyed record files (dbm.cpp), the tagged
// record database (dbt.cpp) and the one-shot scan (dbscan.cpp): the XOR
// chain, the reading of one record, the file replacement and small pool
// helpers. Private to db/: not part of the library's interface.
//
// File replacement, the one way both formats change a database file:
//   WriterLock lock(dbPath);                   // before the database is read
//   ... read the database as it now stands ...
//   std::string newPath;
//   FILE* fp = OpenReplacement(dbPath, ReplacementMode(dbPath), &newPath);
//   ... write ..., then FinishReplacement(fp, &st) (flush, fsync, close)
//   CommitReplacement(newPath, dbPath)         // rename, fsync the directory
//   on any failure: DiscardReplacement(newPath); the database is untouched.
//   The lock is released when it goes out of scope, after the rename.
//
// Writers and readers
//   Writers of the databases of one directory take turns: WriterLock holds
//   an advisory lock (flock) on the directory from the moment the writer
//   reads the database to the rename of its replacement, so every change is
//   made to the file as the previous writer left it and none is lost.
//   Each writer writes a replacement of its own, "<database>_new.XXXXXX"
//   (a fresh name, made exclusively), so even a writer that takes no lock
//   can never write into another's replacement. Readers take no lock: the
//   rename shows them the old or the new file whole. Locks nest within the
//   process (the same directory is locked once, counted). A directory that
//   cannot be locked (a file system without flock) is written unlocked, as
//   before locking existed.
#ifndef VELKO_DB_DBFILE_H
#define VELKO_DB_DBFILE_H

#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <string_view>

#include "db/dbm.h"

namespace velko_db {

// XOR chain over n bytes: s[i] = b[i] ^ b[i+1], the last byte as is.
//
// Both directions work eight bytes at a time on little-endian machines.
// Encoding is local (a stored byte depends on two neighbours). Decoding is a
// suffix XOR: b[i] is the XOR of s[i] to s[n-1]. A word's own part of that
// is three shifts and XORs; what the bytes after it add is one byte, the
// XOR of everything after the word, carried from word to word backwards with
// one XOR per word (the only chain between words) and spread over the word
// by a multiplication.
// Unaligned loads and stores of a word in the machine's byte order.
template <typename Word>
inline Word LoadWord(const unsigned char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
template <typename Word>
inline void StoreWord(unsigned char* p, Word w) {
    std::memcpy(p, &w, sizeof w);
}

namespace xorchain {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr auto Load64 = LoadWord<uint64_t>;
constexpr auto Load32 = LoadWord<uint32_t>;
constexpr auto Store64 = StoreWord<uint64_t>;
constexpr auto Store32 = StoreWord<uint32_t>;

}  // namespace xorchain

// A short run (4 to 8 bytes, such as a key) encoded as one word on a
// little-endian machine: its bytes read with two loads that may overlap,
// encoded at once; the bytes of the word from n on are zero.
inline uint64_t XorEncodeShortWord(const unsigned char* src, size_t n) {
    using namespace xorchain;
    uint64_t w = Load32(src) | (uint64_t{Load32(src + n - 4)} << (8 * (n - 4)));
    return w ^ (w >> 8);
}

// Encodes the n bytes of src into dst (which may be src itself, or lie
// anywhere not overlapping it otherwise).
inline void XorEncodeTo(unsigned char* dst, const unsigned char* src, size_t n) {
    using namespace xorchain;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (dst != src && n >= 4 && n <= 8) {
            // A short run: stored as two words that may overlap.
            uint64_t w = XorEncodeShortWord(src, n);
            Store32(dst, static_cast<uint32_t>(w));
            Store32(dst + n - 4, static_cast<uint32_t>(w >> (8 * (n - 4))));
            return;
        }
        for (; i + 9 <= n; i += 8) {
            uint64_t w = Load64(src + i);
            Store64(dst + i, w ^ (w >> 8) ^ (uint64_t{src[i + 8]} << 56));
        }
        if (dst != src && n >= 8 && i < n) {
            // The last word, overlapping the one before: its bytes encode
            // the same again.
            uint64_t w = Load64(src + n - 8);
            Store64(dst + n - 8, w ^ (w >> 8));
            return;
        }
    }
    for (; i + 1 < n; ++i) dst[i] = src[i] ^ src[i + 1];
    if (i < n) dst[i] = src[i];
}

// XorEncodeTo into a dst that does not overlap src and has room for eight
// bytes whatever n, for a key about to be hashed and compared: a short run
// is written with one store (the bytes from n to 8 zero), so that reads of
// it that follow at once are served from that store, where reads across two
// stores that overlap would wait for both.
inline void XorEncodeKeyTo(unsigned char* dst, const unsigned char* src, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 4 && n <= 8) return xorchain::Store64(dst, XorEncodeShortWord(src, n));
    }
    XorEncodeTo(dst, src, n);
}

// Decodes the n bytes of src into dst (which may be src itself, or lie
// anywhere not overlapping it otherwise). Blocks of sixteen bytes (SSE2) or
// eight run from the end; the bytes before the last whole block are decoded
// as one more block at the start, overlapping it, from the source as it
// was before anything was written (dst may be src), with the decoded byte
// after that block as its carry.
inline void XorDecodeTo(unsigned char* dst, const unsigned char* src, size_t n) {
    using namespace xorchain;
#if defined(__SSE2__)
    if (n >= 16) {
        auto suffix = [](__m128i x) {
            x = _mm_xor_si128(x, _mm_srli_si128(x, 1));
            x = _mm_xor_si128(x, _mm_srli_si128(x, 2));
            x = _mm_xor_si128(x, _mm_srli_si128(x, 4));
            return _mm_xor_si128(x, _mm_srli_si128(x, 8));  // lane k: XOR of lanes k to 15
        };
        auto spread = [](__m128i x) {  // lane 0 in every lane
            return _mm_shuffle_epi32(_mm_shufflelo_epi16(_mm_unpacklo_epi8(x, x), 0), 0);
        };
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        __m128i carry = _mm_setzero_si128();  // the decoded byte after the block
        size_t i = n;
        for (; i >= 16; i -= 16) {
            __m128i x = suffix(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i - 16)));
            x = _mm_xor_si128(x, carry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i - 16), x);
            carry = spread(x);
        }
        if (i > 0) {
            carry = _mm_set1_epi8(static_cast<char>(dst[16]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_xor_si128(suffix(head), carry));
        }
        return;
    }
#endif
    size_t i = n;
    uint64_t after = 0;  // decoded byte right after position i (0 past the end)
    if constexpr (std::endian::native == std::endian::little) {
        if (n >= 8) {
            auto suffix = [](uint64_t w) {
                w ^= w >> 8;
                w ^= w >> 16;
                return w ^ (w >> 32);  // byte k: XOR of the word's bytes k to 7
            };
            const uint64_t head = Load64(src);
            for (; i >= 8; i -= 8) {
                uint64_t w = suffix(Load64(src + i - 8));
                Store64(dst + i - 8, w ^ (after * kEveryByte));
                after ^= w & 0xff;
            }
            if (i > 0) Store64(dst, suffix(head) ^ (dst[8] * kEveryByte));
            return;
        }
    }
    auto b = static_cast<unsigned char>(after);
    while (i-- > 0) dst[i] = b = static_cast<unsigned char>(src[i] ^ b);
}

// XOR chain over n bytes in place.
inline void XorEncode(unsigned char* p, size_t n) {
    XorEncodeTo(p, p, n);
}
// Inverse of XorEncode, in place.
inline void XorDecode(unsigned char* p, size_t n) {
    XorDecodeTo(p, p, n);
}

// ---- records ---------------------------------------------------------------
//
// One reading of a record of either kind, for the walk of a handle's image
// (dbt.cpp) and the scan of a mapped file (dbscan.cpp), so that both find the
// same records and cut the damage at the same byte.
//   A record: 2 bytes L (machine order in a legacy file, most significant
//   byte first in a tagged one), then L bytes of body.
//   Legacy body, one chain: K (2 bytes, machine order), the key with its
//   zero byte, the value.
//   Tagged body: K plain, then the key with its zero byte as one chain and
//   the value as a second one.
//   Sound when L >= 2, the body lies within the bytes, 1 <= K, K + 2 <= L
//   and the key's last byte (its zero byte) is zero. The last byte of a
//   chain is stored as it is, so a tagged key's zero byte is checked without
//   decoding anything.

// The lengths of a sound record, and its key as stored.
struct RecordFrame {
    int len;                   // L
    int klen;                  // K: the key with its zero byte
    const unsigned char* key;  // a tagged key's chain in the bytes; a legacy key decoded
    int ValueLen() const { return len - klen - 2; }
};

// A 2-byte length at p, byte-reversed when swap.
inline int Length16(const unsigned char* p, bool swap) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? static_cast<uint16_t>((v << 8) | (v >> 8)) : v;
}

// Reads the record at pos of bytes[0, size): true with *f filled when it is
// sound, false when it does not fit or is malformed (the damage starts at
// pos). swap byte-reverses the lengths (a tagged file on a little-endian
// machine). A legacy body is decoded into scratch (room for 65535 bytes),
// where f->key then points: key and value follow each other there.
inline bool ReadRecordFrame(const unsigned char* bytes, size_t size, size_t pos, bool legacy,
                            bool swap, unsigned char* scratch, RecordFrame* f) {
    if (pos + 2 > size) return false;
    const size_t len = static_cast<size_t>(Length16(bytes + pos, swap));
    if (len < 2 || pos + 2 + len > size) return false;
    const unsigned char* body = bytes + pos + 2;
    size_t klen;
    if (legacy) {
        std::memcpy(scratch, body, len);
        XorDecode(scratch, len);
        klen = static_cast<size_t>(Length16(scratch, false));
        if (klen < 1 || klen + 2 > len || scratch[2 + klen - 1] != 0) return false;
        f->key = scratch + 2;
    } else {
        klen = static_cast<size_t>(Length16(body, swap));
        if (klen < 1 || klen + 2 > len || body[2 + klen - 1] != 0) return false;
        f->key = body + 2;
    }
    f->len = static_cast<int>(len);
    f->klen = static_cast<int>(klen);
    return true;
}

// The key and value of a sound record decoded, the value right after the
// key: for a legacy record where ReadRecordFrame left them, for a tagged one
// into out (room for L - 2 bytes). Gives where the key begins.
inline const unsigned char* DecodeRecord(const RecordFrame& f, bool legacy, unsigned char* out) {
    if (legacy) return f.key;
    XorDecodeTo(out, f.key, static_cast<size_t>(f.klen));
    if (f.ValueLen() > 0)
        XorDecodeTo(out + f.klen, f.key + f.klen, static_cast<size_t>(f.ValueLen()));
    return out;
}

// The tool directory, "." while pToolPath is none.
const char* ToolDir();

// Serialises the writers of the databases in the directory of dbPath (see
// Writers and readers); the lock lasts as long as the object.
class WriterLock {
  public:
    explicit WriterLock(const char* dbPath);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

  private:
    int slot_;  // the process-wide lock entry this holds, -1 for none
};

// Keeps errno as it stands over its scope: the reports and clean-ups after
// a failed call must not overwrite what that call set.
class KeepErrno {
  public:
    KeepErrno() : saved_(errno) {}
    ~KeepErrno() { errno = saved_; }
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;

  private:
    int saved_;
};

// The mode of a replacement of dbPath: that of the file there (its
// permission bits), or for a new database 0666 less the process's umask,
// as a file made by open(..., 0666) gets.
mode_t ReplacementMode(const char* dbPath);

// Creates a replacement of dbPath's own, "<dbPath>_new.XXXXXX" (a new name,
// made exclusively: never an existing file or link), with the given mode
// (ReplacementMode), opens it for writing and puts its path in *newPath.
// On failure prints "ERROR: can't open file, <dbPath>_new" and gives none,
// errno as the failing call set it. The functions below leave errno, on a
// failure, as their failing call set it too.
FILE* OpenReplacement(const char* dbPath, mode_t mode, std::string* newPath);
// Flushes, fsyncs and closes a replacement stream; st (when given) receives
// the file's status as written. False when any step failed.
bool FinishReplacement(FILE* fp, struct stat* st);
// Renames from over to and makes the rename durable (fsync of the directory).
bool CommitReplacement(const char* from, const char* to);
// Removes a replacement file that must not take the database's place.
void DiscardReplacement(const char* path);
// "ERROR: Can't write to <name>" on standard error (no line end).
void ReportWriteFailure(const char* name);
// "ERROR: can't read <name>: database left unchanged": a change refused
// because the database file is there but its records could not be read.
void ReportUnreadable(const char* name);
// Makes "db" in the current directory with mode 777 when it has no such
// entry; a failure is left to the database's own directory handling.
void EnsureLocalDbDir();
// Makes every missing directory of the directory part of path.
void MakeParentDirs(const char* path);

// A new DbmDbLink whose key copy holds the key (klen bytes with its zero byte)
// followed by the value; none when the pool is exhausted.
DbmDbLink* NewDbLink(const char* key, int klen, const char* value, int vlen);

}  // namespace velko_db

#endif
