// untrusted.cpp - the one way files that someone else could have planted are
// opened and read (see untrusted.h).
#include "support/untrusted.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/descriptors.h"

namespace velko {

namespace {

// The kind of a special file, for the refusal's words.
const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    return "a special file";
}

// True when the last component of path is a symbolic link (what ELOOP from
// an open with O_NOFOLLOW most often means; a loop on the way is the rest).
bool IsLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

UntrustedFile UntrustedFile::Open(const char* path, Links links, int flags) {
    UntrustedFile f;
    if (!path || !*path) {
        f.outcome_ = Outcome::kMissing;
        f.error_ = ENOENT;
        return f;
    }
    int how = (flags & O_ACCMODE) == O_RDWR ? O_RDWR : O_RDONLY;
    how |= O_NONBLOCK | O_NOCTTY;
    if (links == Links::kRefuse) how |= O_NOFOLLOW;
    f.fd_.reset(OpenAboveStd(path, how, 0));
    if (f.fd() < 0) {
        f.error_ = errno;
        if (f.error_ == ENOENT || f.error_ == ENOTDIR) {
            f.outcome_ = Outcome::kMissing;
        } else if (links == Links::kRefuse && f.error_ == ELOOP && IsLink(path)) {
            f.outcome_ = Outcome::kLink;
        } else {
            f.outcome_ = Outcome::kFailed;
        }
        return f;
    }
    if (fstat(f.fd(), &f.status_) != 0) {
        f.error_ = errno;
        f.outcome_ = Outcome::kFailed;
        f.fd_.reset();
        return f;
    }
    if (!S_ISREG(f.status_.st_mode)) {
        f.error_ = S_ISDIR(f.status_.st_mode) ? EISDIR : EINVAL;
        f.outcome_ = Outcome::kNotRegular;
        f.fd_.reset();
        return f;
    }
    int fl = fcntl(f.fd(), F_GETFL);
    if (fl == -1 || fcntl(f.fd(), F_SETFL, fl & ~O_NONBLOCK) == -1) {
        f.error_ = errno;
        f.outcome_ = Outcome::kFailed;
        f.fd_.reset();
        return f;
    }
    f.outcome_ = Outcome::kOpened;
    f.error_ = 0;
    return f;
}

std::string UntrustedFile::Reason() const {
    switch (outcome_) {
        case Outcome::kOpened:
            return "";
        case Outcome::kLink:
            return "a symbolic link";
        case Outcome::kNotRegular:
            return std::string(KindOf(status_.st_mode)) + ", not a regular file";
        case Outcome::kTooLarge:
            return "larger than " + std::to_string(limit_) + " bytes";
        case Outcome::kMissing:
        case Outcome::kFailed:
            break;
    }
    return std::strerror(error_);
}

bool UntrustedFile::SizeWithin(size_t limit) {
    if (outcome_ != Outcome::kOpened) return false;
    if (static_cast<unsigned long long>(status_.st_size) <= limit) return true;
    error_ = EFBIG;
    limit_ = limit;
    outcome_ = Outcome::kTooLarge;
    return false;
}

bool UntrustedFile::ReadAll(std::string& text, size_t limit) {
    text.clear();
    if (outcome_ != Outcome::kOpened) return false;
    // The size seen is a hint only: the file may grow or shrink meanwhile.
    const off_t seen = status_.st_size;
    if (seen > 0) text.reserve(static_cast<size_t>(seen) < limit ? static_cast<size_t>(seen) : limit);
    char chunk[65536];
    for (;;) {
        // One byte more than the limit allows tells a file that holds more.
        const size_t room = limit - text.size();
        const size_t want = room >= sizeof chunk ? sizeof chunk : room + 1;
        ssize_t n = read(fd(), chunk, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            outcome_ = Outcome::kFailed;
            return false;
        }
        if (n == 0) return true;
        size_t got = static_cast<size_t>(n);
        if (got > limit - text.size()) {
            text.append(chunk, limit - text.size());
            error_ = EFBIG;
            limit_ = limit;
            outcome_ = Outcome::kTooLarge;
            return false;
        }
        text.append(chunk, got);
    }
}

}  // namespace velko
