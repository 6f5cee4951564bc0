// dbfile.cpp - file replacement and pool helpers shared by both database
// formats (see dbfile.h).
#include "db/dbfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "memory/pool.h"
#include "support/descriptors.h"

namespace velko_db {

namespace {

constexpr int kOpenTries = 10;

// A stale name that cannot be removed (another user's, in a sticky
// directory) is a failed try, never opened: writing into it would hand its
// owner the database, and a FIFO would block the open for good.
int CreateFresh(const char* path, mode_t mode) {
    if (unlink(path) != 0 && errno != ENOENT) return -1;
    int fd = OpenAboveStd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) (void)fchmod(fd, mode);  // the mode chmod would give, whatever the umask
    return fd;
}

std::string DirectoryOf(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, slash - path);
}

}  // namespace

const char* ToolDir() {
    return pToolPath && *pToolPath ? pToolPath : ".";
}

FILE* OpenReplacement(const char* path, mode_t mode) {
    for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
        int fd = CreateFresh(path, mode);
        if (fd >= 0) {
            if (FILE* fp = fdopen(fd, "wb")) return fp;
            close(fd);
        }
        fprintf(stderr, "ERROR: can't open file, %s\n", path);
        // Nothing of that name could even be made (read-only or full file
        // system, missing directory): waiting would not help.
        struct stat st;
        if (lstat(path, &st) != 0) return nullptr;
        if (attempt < kOpenTries) sleep(1);
    }
    return nullptr;
}

bool FinishReplacement(FILE* fp, struct stat* st) {
    if (!fp) return false;
    bool ok = fflush(fp) == 0;
    ok = fsync(fileno(fp)) == 0 && ok;
    if (st && fstat(fileno(fp), st) != 0) ok = false;
    ok = fclose(fp) == 0 && ok;
    return ok;
}

bool CommitReplacement(const char* from, const char* to) {
    if (rename(from, to) != 0) return false;
    int dir = OpenAboveStd(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

void DiscardReplacement(const char* path) {
    if (path) (void)unlink(path);
}

void ReportWriteFailure(const char* name) {
    fprintf(stderr, "ERROR: Can't write to %s", name);
}

void ReportUnreadable(const char* name) {
    fprintf(stderr, "ERROR: can't read %s: database left unchanged\n", name);
}

void EnsureLocalDbDir() {
    struct stat st;
    if (lstat("db", &st) == 0 || errno != ENOENT) return;
    if (mkdir("db", 0777) == 0) (void)chmod("db", 0777);
}

void MakeParentDirs(const char* path) {
    std::string dir = DirectoryOf(path);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
        }
    }
}

char* PoolText(std::string_view text) {
    char* p = static_cast<char*>(GetMem(text.size() + 1));
    if (p && !text.empty()) memcpy(p, text.data(), text.size());
    return p;
}

DbmDbLink* NewDbLink(const char* key, int klen, const char* value, int vlen) {
    auto* node = static_cast<DbmDbLink*>(GetMem(sizeof(DbmDbLink)));
    if (!node) return nullptr;
    node->pKey = static_cast<char*>(GetMem(static_cast<size_t>(klen) + vlen));
    if (!node->pKey) {
        PutMem(node);
        return nullptr;
    }
    memcpy(node->pKey, key, klen);
    if (vlen > 0) memcpy(node->pKey + klen, value, vlen);
    node->pValue = node->pKey + klen;
    node->iValueLen = vlen;
    return node;
}

}  // namespace velko_db
