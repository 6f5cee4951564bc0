// dbfile.cpp - file replacement and pool helpers shared by both database
// formats (see dbfile.h).
#include "db/dbfile.h"
#include "db/dbtheld.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "memory/pool.h"
#include "support/descriptors.h"

namespace velko_db {

namespace {

// "a/b.vdb" gives "a", "b.vdb" gives "." and "/b.vdb" gives "/", so the result is never empty and
// can be opened as a directory.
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

namespace {

// The directory locks this process holds; one per directory, counted.
struct HeldLock {
    dev_t dev;
    ino_t ino;
    int fd;     // the locked directory, -1 for a free entry
    int depth;  // WriterLocks holding it
};
// Entries are never erased, only marked free with fd -1, because each WriterLock remembers its
// entry by index.
std::vector<HeldLock> heldLocks;

}  // namespace

WriterLock::WriterLock(const char* dbPath) : slot_(-1) {
    int fd = OpenAboveStd(DirectoryOf(dbPath).c_str(), O_RDONLY | O_DIRECTORY, 0);
    struct stat st;
    if (fd < 0) return;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    // The directory is matched by device and inode, so two spellings of one path share an entry.
    // This must come before flock: a second descriptor from a separate open would wait for the
    // lock this process already holds.
    for (size_t i = 0; i < heldLocks.size(); ++i) {
        HeldLock& held = heldLocks[i];
        if (held.fd >= 0 && held.dev == st.st_dev && held.ino == st.st_ino) {
            close(fd);
            ++held.depth;
            slot_ = static_cast<int>(i);
            return;
        }
    }
    int rc;
    // Blocks until the other writer is done; a signal only restarts the wait.
    while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        close(fd);
        return;
    }
    HeldLock entry = {st.st_dev, st.st_ino, fd, 1};
    for (size_t i = 0; i < heldLocks.size(); ++i) {
        if (heldLocks[i].fd < 0) {
            heldLocks[i] = entry;
            slot_ = static_cast<int>(i);
            return;
        }
    }
    heldLocks.push_back(entry);
    slot_ = static_cast<int>(heldLocks.size() - 1);
}

WriterLock::~WriterLock() {
    if (slot_ < 0) return;
    KeepErrno keep;  // a failed change's errno outlives the unlock
    HeldLock& held = heldLocks[slot_];
    if (--held.depth > 0) return;
    close(held.fd);  // releases the lock
    held.fd = -1;
}

mode_t ReplacementMode(const char* dbPath) {
    struct stat st;
    if (stat(dbPath, &st) == 0) return st.st_mode & 0777;
    mode_t mask = umask(0);  // the only way to read it; set back at once
    umask(mask);
    return 0666 & ~mask;
}

FILE* OpenReplacement(const char* dbPath, mode_t mode, std::string* newPath) {
    std::string name = std::string(dbPath) + "_new.XXXXXX";
    int fd = KeepAboveStd(mkostemp(name.data(), O_CLOEXEC));
    if (fd >= 0) {
        (void)fchmod(fd, mode);  // mkostemp makes 600; the file gets the mode asked for
        if (FILE* fp = fdopen(fd, "wb")) {
            *newPath = name;
            return fp;
        }
        KeepErrno keep;
        close(fd);
        unlink(name.c_str());
    }
    KeepErrno keep;
    fprintf(stderr, "ERROR: can't open file, %s_new\n", dbPath);
    return nullptr;
}

bool FinishReplacement(FILE* fp, struct stat* st) {
    if (!fp) return false;
    // The first step that fails sets errno; the later ones leave it.
    int error = 0;
    auto step = [&error](bool done) {
        if (!done && error == 0) error = errno ? errno : EIO;
        return done;
    };
    bool ok = step(fflush(fp) == 0);
    ok = step(fsync(fileno(fp)) == 0) && ok;
    if (st && !step(fstat(fileno(fp), st) == 0)) ok = false;
    ok = step(fclose(fp) == 0) && ok;
    if (!ok) errno = error;
    return ok;
}

namespace {
// Database files this process has replaced (see DbFileWrites).
unsigned long gFileWrites = 0;
}  // namespace

unsigned long DbFileWrites() {
    return gFileWrites;
}

bool CommitReplacement(const char* from, const char* to) {
    if (rename(from, to) != 0) return false;
    KeepErrno keep;  // the rename is done: what the directory's fsync meets is no failure
    ++gFileWrites;
    int dir = OpenAboveStd(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

void DiscardReplacement(const char* path) {
    KeepErrno keep;
    if (path) (void)unlink(path);
}

void ReportWriteFailure(const char* name) {
    KeepErrno keep;
    fprintf(stderr, "ERROR: Can't write to %s", name);
}

void ReportUnreadable(const char* name) {
    KeepErrno keep;
    fprintf(stderr, "ERROR: can't read %s: database left unchanged\n", name);
}

void EnsureLocalDbDir() {
    struct stat st;
    // lstat also counts a dangling link named "db" as present.
    if (lstat("db", &st) == 0 || errno != ENOENT) return;
    if (mkdir("db", 0777) == 0) (void)chmod("db", 0777);
}

void MakeParentDirs(const char* path) {
    std::string dir = DirectoryOf(path);
    // For "a/b/c.vdb" this makes "a", then "a/b". Starting at 1 skips the leading slash of an
    // absolute path.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
        }
    }
}

DbmDbLink* NewDbLink(const char* key, int klen, const char* value, int vlen) {
    auto* node = static_cast<DbmDbLink*>(GetMem(sizeof(DbmDbLink)));
    if (!node) return nullptr;
    // Key and value share one block, so releasing pKey releases both. With key "ab", klen is 3 and
    // the value starts at offset 3.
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
