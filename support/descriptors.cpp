// descriptors.cpp - descriptors above the standard ones (see descriptors.h).
#include "support/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int KeepAboveStd(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int err = errno;
    close(fd);
    errno = err;
    return moved;
}

int OpenAboveStd(const char* path, int flags, mode_t mode) {
    if (!path) {
        errno = EFAULT;
        return -1;
    }
    return KeepAboveStd(open(path, flags | O_CLOEXEC, mode));
}

FILE* OpenStreamAboveStd(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EFAULT;
        return nullptr;
    }
    // "e": the descriptor is opened close-on-exec.
    std::string withCloexec = std::string(mode) + "e";
    FILE* f = std::fopen(path, withCloexec.c_str());
    if (!f || fileno(f) > STDERR_FILENO) return f;
    // The stream got a standard number: give it a copy above them. The copy
    // shares the open file (and so its access mode and position).
    int moved = fcntl(fileno(f), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int err = errno;
    std::fclose(f);
    if (moved < 0) {
        errno = err;
        return nullptr;
    }
    FILE* again = fdopen(moved, mode);
    if (!again) {
        err = errno;
        close(moved);
        errno = err;
    }
    return again;
}

DIR* OpenDirAboveStd(const char* path) {
    int fd = OpenAboveStd(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return dir;
}

void EnsureStdStreams(void) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself, the lower ones being open.
        int opened = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (opened != fd) {
            if (opened < 0 || dup2(opened, fd) != fd) _exit(127);
            close(opened);
        }
    }
}
