// dbscan.cpp - one walk over a database file mapped read-only (see dbscan.h).
#include "db/dbscan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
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

// Buffers of the walk: a decoded legacy body, a tagged key and value decoded.
struct ScanBuffers {
    std::array<unsigned char, 65536> body;
    std::array<unsigned char, 65536> record;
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
        if (!legacy) XorEncode(reinterpret_cast<unsigned char*>(wanted.data()), wanted.size());
    }
    // Lengths are stored most significant byte first in a tagged file, in
    // machine order in a legacy one.
    const bool swap = !legacy && std::endian::native == std::endian::little;
    bool visiting = visit != nullptr;
    size_t pos = legacy ? 0 : DBT_HEADER_LEN;
    RecordFrame f;
    while (pos < n && ReadRecordFrame(p, n, pos, legacy, swap, g.body.data(), &f)) {
        const bool wantedHere = !key || (static_cast<size_t>(f.klen) == wanted.size() &&
                                         memcmp(f.key, wanted.data(), wanted.size()) == 0);
        if (visiting && wantedHere) {
            DbScanRecord r;
            r.key = reinterpret_cast<const char*>(DecodeRecord(f, legacy, g.record.data()));
            r.klen = f.klen;
            r.value = r.key + f.klen;
            r.vlen = f.ValueLen();
            r.pos = static_cast<long>(pos);
            visiting = visit(&r, ctx) != 0;
        }
        pos += 2 + static_cast<size_t>(f.len);
    }
    info->end = static_cast<long>(pos);
    return 0;
}
