// dbscan.cpp - one walk over a database file mapped read-only (see dbscan.h).
#include "db/dbscan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "db/dbfile.h"
#include "db/dbt.h"
#include "support/descriptors.h"

using namespace velko_db;

namespace {

// The file's bytes, mapped read-only; owns the mapping.
class Mapping {
  public:
    explicit Mapping(const char* path) {
        // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer; this way the
        // open returns and the S_ISREG test turns it down with EINVAL.
        int fd = OpenAboveStd(path, O_RDONLY | O_NONBLOCK, 0);
        if (fd < 0) {
            error_ = errno;
            return;
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            error_ = errno;
        } else if (!S_ISREG(st.st_mode)) {
            error_ = EINVAL;
        } else if (st.st_size > 0) {
            // mmap refuses a length of 0, so an empty file skips it and stays without data, with
            // size 0 and no error.
            void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                error_ = errno;
            } else {
                data_ = static_cast<const unsigned char*>(p);
                size_ = static_cast<size_t>(st.st_size);
            }
        }
        // The mapping outlives its descriptor, and errno is already saved in error_, so close
        // cannot disturb the result.
        close(fd);
    }
    ~Mapping() {
        if (data_) munmap(const_cast<unsigned char*>(data_), size_);
    }
    // A copy would unmap the same range a second time.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    int error() const { return error_; }
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    int error_ = 0;
};

// Buffers of the walk: a decoded legacy body, a decoded key and value.
struct ScanBuffers {
    // Lengths in the file are 16-bit, so a body, key or value of at most 65535 bytes fits each
    // buffer.
    std::array<unsigned char, 65536> body;
    std::array<char, 65536> key;
    std::array<char, 65536> value;
};
// Shared by all walks: a visit that starts another walk may find its own record's bytes
// overwritten.
ScanBuffers g;

}  // namespace

int DbScanFile(const char* path, const char* key, int (*visit)(const DbScanRecord*, void*),
               void* ctx, DbScanInfo* info) {
    if (!path || !info) return EINVAL;
    Mapping map(path);
    if (map.error()) return map.error();
    const unsigned char* p = map.data();
    const size_t n = map.size();
    // A file under 5 bytes counts as legacy before memcmp could read past its end.
    const bool legacy = n > 0 && (n < 5 || memcmp(p, "TVDBA", 5) != 0);
    *info = {n == 0   ? DBT_KIND_NEW
             : legacy ? DBT_KIND_LEGACY
                      : DBT_KIND_TAGGED,
             static_cast<long>(n), static_cast<long>(n), 0};
    if (n == 0) return 0;
    if (!legacy && n < static_cast<size_t>(DBT_HEADER_LEN)) {
        info->headerCut = 1;
        return 0;
    }
    // The query as a tagged file stores it: the chain of the key's bytes.
    std::string wanted;
    if (key) {
        wanted.assign(key, strlen(key) + 1);
        // Encoding the query once spares decoding each tagged key: "ab" with its zero byte becomes
        // 03 62 00, compared directly with the stored bytes.
        if (!legacy) XorEncode(reinterpret_cast<unsigned char*>(wanted.data()), wanted.size());
    }
    // Records start at any offset, odd ones too, hence memcpy. On a little-endian machine the
    // tagged bytes 00 06 load as 0x0600 and swap to 6.
    auto load16 = [legacy](const unsigned char* at) {
        uint16_t v;
        memcpy(&v, at, 2);
        return legacy ? v : static_cast<uint16_t>((v << 8) | (v >> 8));
    };
    bool visiting = visit != nullptr;
    size_t pos = legacy ? 0 : DBT_HEADER_LEN;
    while (pos < n) {
        if (pos + 2 > n) break;
        const size_t len = load16(p + pos);
        // A body must at least hold K. This test comes before K is read, and it keeps the whole
        // body inside the mapping.
        if (len < 2 || pos + 2 + len > n) break;
        DbScanRecord r;
        const unsigned char* storedKey;
        if (legacy) {
            // The mapping is read-only and decoding works in place, so the body is copied first.
            // Its single chain runs from the end, so even K is unknown until all of it is decoded.
            memcpy(g.body.data(), p + pos + 2, len);
            XorDecode(g.body.data(), len);
            uint16_t k;
            memcpy(&k, g.body.data(), 2);
            r.klen = k;
            if (r.klen < 1 || static_cast<size_t>(r.klen) + 2 > len || g.body[2 + r.klen - 1] != 0)
                break;
            storedKey = g.body.data() + 2;
        } else {
            r.klen = load16(p + pos + 2);
            // The last byte of the key's chain is its zero byte, stored as it is.
            if (r.klen < 1 || static_cast<size_t>(r.klen) + 2 > len || p[pos + 4 + r.klen - 1] != 0)
                break;
            storedKey = p + pos + 4;
        }
        // With L = 6 and K = 3 the value has 6 - 3 - 2 = 1 byte.
        r.vlen = static_cast<int>(len) - r.klen - 2;
        r.pos = static_cast<long>(pos);
        const bool wantedHere = !key || (static_cast<size_t>(r.klen) == wanted.size() &&
                                         memcmp(storedKey, wanted.data(), wanted.size()) == 0);
        if (visiting && wantedHere) {
            if (legacy) {
                r.key = reinterpret_cast<const char*>(storedKey);
                r.value = r.key + r.klen;
            } else {
                // In a tagged record key and value are separate chains, so each is decoded on its
                // own, and only for a record that is visited.
                memcpy(g.key.data(), storedKey, r.klen);
                XorDecode(reinterpret_cast<unsigned char*>(g.key.data()), r.klen);
                memcpy(g.value.data(), storedKey + r.klen, r.vlen);
                XorDecode(reinterpret_cast<unsigned char*>(g.value.data()), r.vlen);
                r.key = g.key.data();
                r.value = g.value.data();
            }
            visiting = visit(&r, ctx) != 0;
        }
        pos += 2 + len;
    }
    // Either the file size or the start of the record that ended the walk.
    info->end = static_cast<long>(pos);
    return 0;
}
