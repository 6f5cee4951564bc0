// messages.cpp - messages, errors and the run log.
#include "support/messages.h"
#include "support/descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/private.h"
#include "support/textfile.h"

const char* my_name = "velko";
bool flUseLog = false;
const char* pLogPath = "/tmp";
FILE* pLog = nullptr;

namespace {

// Private state of the run log.
struct RunLogState {
    bool firstWrite = true;  // the next PutLogMsg that gets past flUseLog truncates
    std::string path;        // RunLogPath's buffer
};
RunLogState logState;

// Opens the log's path once: created (and then made mode 666) or existing,
// never through a link, never blocking on a FIFO.
int OpenLogPath(const char* path, bool* created) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A file removed between the two opens makes the exclusive create worth
    // another try; three rounds are plenty against a racing remover.
    for (int round = 0; round < 3; ++round) {
        int fd = KeepAboveStd(open(path, kFlags | O_CREAT | O_EXCL, 0666));
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = KeepAboveStd(open(path, kFlags));
        if (fd >= 0) {
            *created = false;
            return fd;
        }
        if (errno != ENOENT) return -1;
    }
    return -1;
}

}  // namespace

const char* RunLogPath() {
    logState.path = "/tmp/";
    logState.path += my_name ? my_name : "";
    logState.path += ".log";
    return logState.path.c_str();
}

int OpenRunLog(bool truncate) {
    bool created = false;
    int fd = OpenLogPath(RunLogPath(), &created);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    // Only the log itself: not a FIFO, device or directory planted at its
    // name, nor a hard link to some other file.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // The mode is set on the descriptor, so the umask cannot narrow it and
    // no path is looked up again.
    if (created) fchmod(fd, 0666);
    if (truncate && !created && ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    fcntl(fd, F_SETFL, O_APPEND);  // blocking writes from here on
    return fd;
}

void PutLogMsg(const char* fmt, ...) {
    if (!flUseLog) return;
    pLogPath = "/tmp";
    bool truncate = logState.firstWrite;
    logState.firstWrite = false;  // chosen once per run, even if this open fails

    int fd = OpenRunLog(truncate);
    if (fd >= 0) {
        pLog = fdopen(fd, "a");
        if (!pLog) close(fd);
    }
    if (!pLog) {
        std::fprintf(stderr, "ERROR: couldn't open %s\n", RunLogPath());
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(pLog, fmt, ap);
    va_end(ap);
    bool written = !std::ferror(pLog);
    written = (std::fclose(pLog) == 0) && written;
    pLog = nullptr;
    if (!written) std::fprintf(stderr, "ERROR: couldn't write %s\n", RunLogPath());
}

void SysError(const char* fmt, ...) {
    int err = errno;
    std::fprintf(stderr, "\n%s: ", my_name ? my_name : "");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, " : %s\n", std::strerror(err));
    std::exit(1);
}

void ErrorMsg(int type, int status, const char* fmt, ...) {
    // Formatted apart first: a caller may pass Line itself as a value.
    va_list ap;
    va_start(ap, fmt);
    std::string text = velko::FormatV(fmt, ap);
    va_end(ap);
    size_t n = text.size() < sizeof Line - 1 ? text.size() : sizeof Line - 1;
    std::memcpy(Line, text.data(), n);
    Line[n] = '\0';

    if (type == ERRMSG_WARNING) {
        std::fprintf(stderr, "WARNING: %s\n", Line);
    } else if (type == ERRMSG_FATAL) {
        std::fprintf(stderr, "ERROR: %s\n", Line);
        std::exit(status);
    }
}

void errormsg(const char* fmt, ...) {
    std::fprintf(stderr, "%s: ", my_name ? my_name : "");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

void exit_app(int status) {
    std::exit(status);
}

bool CreateTextFile(const char* path, const char* open_mode, int access_mode, const char* fmt,
                    ...) {
    FILE* file = path && open_mode ? OpenStreamAboveStd(path, open_mode) : nullptr;
    if (!file) {
        std::fprintf(stderr, "ERROR: couldn't open %s\n", path ? path : "");
        return false;
    }
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(file, fmt, ap);
    va_end(ap);
    bool written = std::fflush(file) == 0 && !std::ferror(file);
    if (access_mode != 0) fchmod(fileno(file), static_cast<mode_t>(access_mode));
    written = (std::fclose(file) == 0) && written;
    if (!written) std::fprintf(stderr, "ERROR: couldn't write %s\n", path);
    return written;
}
