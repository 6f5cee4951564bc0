// untrusted.h - opening a file that someone else could have planted.
//
// Purpose
//   A file in /tmp or a spool, a settings or help file whose path a user
//   gives, a file being edited in place: any of them may have been replaced
//   by a FIFO (an open for reading waits for a writer that never comes), a
//   device (/dev/zero never ends, a terminal would become the controlling
//   one), a directory, or a symbolic link to somewhere else. Every reader of
//   such a file opens it through UntrustedFile, so that one rule holds for
//   all of them. Private to the library (C++ only, not installed).
//
// The rule
//   - The last component of the path is opened without following a link
//     when the caller expects none there (Links::kRefuse): a link, dangling
//     or not, is refused as a link. Links in the directories above it are
//     followed in either case.
//   - The open never blocks and never takes a terminal: O_NONBLOCK and
//     O_NOCTTY, then the status is asked of the descriptor (fstat), never of
//     the path again. Only a regular file is kept; a FIFO, device, socket or
//     directory is closed at once and refused. For the regular file kept,
//     O_NONBLOCK is cleared again, so that reads behave as usual.
//   - What is read whole is bounded: ReadAll takes a limit and refuses a
//     file that holds more, instead of reading for as long as it grows.
//   - The descriptor is close-on-exec and numbered above the standard
//     streams (support/descriptors.h).
//   A device node is opened before its status shows what it is (that is
//   what makes the status the file's own); the open does not wait and takes
//   no terminal, and the device is closed without a byte read.
//
// Users
//   The in-place edits (support/fileedit.h, links refused), the settings
//   file's reader and store (menus/), the whole-file reads of
//   support/textfile.h and through them the help loader and the language
//   table, the tools vdb and vcat, and the installer's record of an
//   unfinished run.
//
// Calling sequence
//   velko::UntrustedFile f = velko::UntrustedFile::Open(path, velko::Links::kRefuse);
//   if (!f) report(f.Reason());        // naming path, see Reason below
//   f.fd(), f.status()                 // the open regular file
//   f.ReadAll(text, limit)             // or: the whole file, bounded
//   f.SizeWithin(limit), then read     // or: bounded by the size seen
//   f.Release()                        // or: the descriptor handed on
//   f.Close(), or the end of f's scope  // the descriptor closed
//
// Outcomes (outcome())
//   kOpened       a regular file is open: fd() >= 0, status() is its fstat
//   kMissing      no such entry (ENOENT, or ENOTDIR: a part of the way is no
//                 directory)
//   kLink         a symbolic link where none is expected (Links::kRefuse)
//   kNotRegular   a FIFO, device, socket or directory: refused, closed
//   kTooLarge     ReadAll or SizeWithin: the file holds more than the limit
//   kFailed       any other failure of open, fstat or read
//   error() is the errno that goes with the outcome (ELOOP for a link,
//   EISDIR for a directory, EINVAL for the other special files, EFBIG for
//   kTooLarge), so that a caller reporting through strerror says something
//   true. Reason() is the outcome in words for a message that names the
//   file: "a FIFO, not a regular file", "a symbolic link", "larger than 1024
//   bytes", or the system's text.
//
// Ownership
//   The object owns the descriptor and closes it when it goes; Release
//   hands it to the caller (who then closes it), leaving the object empty.
#ifndef VELKO_SUPPORT_UNTRUSTED_H
#define VELKO_SUPPORT_UNTRUSTED_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "support/private.h"

namespace velko {

// Whether a symbolic link may stand at the last component of the path.
enum class Links { kFollow, kRefuse };

class UntrustedFile {
  public:
    enum class Outcome { kOpened, kMissing, kLink, kNotRegular, kTooLarge, kFailed };

    // Opens path for reading by the rule above; flags may add O_RDWR
    // in place of the read-only access (and nothing else that changes the
    // open, such as O_CREAT or O_TRUNC).
    [[nodiscard]] static UntrustedFile Open(const char* path, Links links, int flags = 0);

    explicit operator bool() const { return outcome_ == Outcome::kOpened; }
    Outcome outcome() const { return outcome_; }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }
    const struct stat& status() const { return status_; }

    // The outcome in words (see Outcomes); "" for kOpened.
    std::string Reason() const;

    // Reads the whole file into text (replacing it), at most limit bytes:
    // true when the file ended within the limit. A file that holds more
    // gives false with outcome kTooLarge (text then holds the first limit
    // bytes); a read error false with kFailed. Reads from the current
    // position; only for an opened file.
    [[nodiscard]] bool ReadAll(std::string& text, size_t limit);

    // True when the size the file had when opened is at most limit; false
    // with outcome kTooLarge otherwise. For a caller that reads the size seen
    // into an area of its own (a file that grows meanwhile is cut there).
    [[nodiscard]] bool SizeWithin(size_t limit);

    // The descriptor, now the caller's; the object is left without one.
    int Release() { return fd_.release(); }
    // Closes the descriptor now.
    void Close() { fd_.reset(); }

  private:
    Fd fd_;
    Outcome outcome_ = Outcome::kFailed;
    int error_ = 0;
    size_t limit_ = 0;  // the limit of a ReadAll that found more
    struct stat status_ {};
};

}  // namespace velko

#endif
