// fileedit.cpp - in-place editing of text files: the copy frame, the
// exclusive temporary and the edits themselves.
#include "support/fileedit.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/descriptors.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/textfile.h"
#include "support/untrusted.h"

char Fn[FILEEDIT_NAME_SIZE];
char FnOut[FILEEDIT_NAME_SIZE];

namespace {

constexpr size_t kBlock = 1 << 20;  // read and write size of the copy

// Builds the edited file's name and its temporary's name ("%s.%sout").
// False, after a message, when one of them does not fit its area.
bool BuildNames(const char* base, const char* ext, char (&in)[FILEEDIT_NAME_SIZE],
                char (&out)[FILEEDIT_NAME_SIZE]) {
    if (!base || !*base) {
        fprintf(stderr, "ERROR: no file name given to edit\n");
        return false;
    }
    if (!ext) ext = "";
    int n = *ext ? snprintf(in, sizeof in, "%s.%s", base, ext) : snprintf(in, sizeof in, "%s", base);
    int m = snprintf(out, sizeof out, "%s.%sout", base, ext);
    if (n < 0 || m < 0 || n >= static_cast<int>(sizeof in) || m >= static_cast<int>(sizeof out)) {
        fprintf(stderr, "ERROR: file name too long, %s.%s\n", base, ext);
        return false;
    }
    return true;
}

// Reports a failed write or replacement of the temporary.
void ReportFailure(const char* what, const char* name, int err) {
    fprintf(stderr, "ERROR: couldn't %s %s: %s\n", what, name, strerror(err));
}

constexpr size_t kPieceMax = FILEEDIT_PIECE - 1;  // bytes of one piece, line feed included

// Owner of the temporary output of one edit. It is created exclusively
// beside the edited file, never following or truncating anything planted at
// its name; until Replace succeeds the destructor (or Discard) closes and
// removes it, so a failed edit leaves nothing behind. It is written either
// through its descriptor (the edits) or through a stream (the caller-driven
// pair).
class Temporary {
  public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { Discard(); }

    // Creates a temporary of its own, "<name>.XXXXXX" with six random
    // characters, with mode 0600 (widened to the edited file's mode only when
    // complete); like is the status of the edited file. Whatever stands at
    // name itself (a temporary left by an edit that was killed, a planted
    // link) is neither used nor touched, so it cannot block a later edit.
    // Ends the program through SysError, naming name, when no temporary can
    // be created beside it.
    void Create(const char* name, const struct stat& like) {
        Discard();
        std::string unique = std::string(name) + ".XXXXXX";
        int fd = mkostemp(unique.data(), O_CLOEXEC);
        if (fd >= 0) {
            fd_ = KeepAboveStd(fd);
            if (fd_ < 0) unlink(unique.c_str());
        }
        if (fd_ < 0) SysError("can't open file, %s", name);
        name_ = unique;
        like_ = like;
    }

    // A stream on the temporary, made on the first call; ends the program
    // (after removing the temporary) when none can be made.
    FILE* Stream() {
        if (!stream_ && fd_ >= 0) {
            stream_ = fdopen(fd_, "w");
            if (!stream_) {
                int err = errno;
                Discard();
                errno = err;
                SysError("can't open file, %s", name_.c_str());
            }
            setvbuf(stream_, nullptr, _IOFBF, kBlock);
        }
        return stream_;
    }

    int fd() const { return fd_; }
    FILE* stream() const { return stream_; }
    bool active() const { return fd_ >= 0; }
    const char* name() const { return name_.c_str(); }

    // Completes the temporary and puts it in target's place: flush, owner
    // and mode of the edited file, sync, close, one rename, sync of the
    // directory. 0 when target is replaced; 1, with the temporary removed
    // and target as it was, on any failure.
    int Replace(const char* target) {
        if (fd_ < 0) return 1;
        if (stream_ && (ferror(stream_) || fflush(stream_) != 0))
            return Fail("write", errno ? errno : EIO);
        struct stat st;
        if (fstat(fd_, &st) != 0) return Fail("write", errno);
        if ((st.st_uid != like_.st_uid || st.st_gid != like_.st_gid) &&
            fchown(fd_, like_.st_uid, like_.st_gid) != 0)
            return Fail("replace", errno);
        // After the owner, since changing the owner clears set-id bits.
        if (fchmod(fd_, like_.st_mode & 07777) != 0) return Fail("replace", errno);
        if (fsync(fd_) != 0) return Fail("write", errno);
        int rc = stream_ ? fclose(stream_) : close(fd_);
        int err = errno;
        stream_ = nullptr;
        fd_ = -1;
        if (rc != 0) {
            unlink(name_.c_str());
            ReportFailure("write", name_.c_str(), err);
            return 1;
        }
        if (rename(name_.c_str(), target) != 0) {
            err = errno;
            unlink(name_.c_str());
            ReportFailure("replace", target, err);
            return 1;
        }
        SyncDirectory(target);
        return 0;
    }

    // Closes and removes an unfinished temporary; nothing when none is open.
    void Discard() {
        if (fd_ < 0) return;
        if (stream_) {
            fclose(stream_);
        } else {
            close(fd_);
        }
        stream_ = nullptr;
        fd_ = -1;
        unlink(name_.c_str());
    }

    // Fails the edit: the temporary goes, the reason is reported.
    int Fail(const char* what, int err) {
        Discard();
        ReportFailure(what, name_.c_str(), err);
        return 1;
    }

  private:
    // Makes the rename itself lasting; a directory that cannot be synced
    // changes nothing about the result (the rename has been done).
    static void SyncDirectory(const char* target) {
        std::string dir(velko::PathDirPart(target));
        int fd = OpenAboveStd(dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
        if (fd < 0) return;
        fsync(fd);
        close(fd);
    }

    int fd_ = -1;
    FILE* stream_ = nullptr;
    std::string name_;
    struct stat like_ {};
};

// The copy's two block buffers: the module is not re-entrant, and blocks of
// this size keep the number of system calls small.
char g_in[kBlock];
char g_out[kBlock];

// Output of one edit: collects the edited text in g_out and writes it in
// blocks. Every block written is handed to the disk at once (when the
// system offers that), so that the final sync finds little left to do and
// the disk works while the rest of the file is edited.
class Writer {
  public:
    explicit Writer(int fd) : fd_(fd) {}

    void Put(const char* data, size_t len) {
        if (len == 0) return;  // data may then be none (a template of none)
        if (len > kBlock - used_) {
            Flush();
            if (len >= kBlock) return WriteOut(data, len);
        }
        memcpy(g_out + used_, data, len);
        used_ += len;
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }

    // Writes what is collected; false when any write failed (see error()).
    bool Flush() {
        if (used_) WriteOut(g_out, used_);
        used_ = 0;
        return error_ == 0;
    }
    int error() const { return error_; }

  private:
    void WriteOut(const char* data, size_t len) {
        if (error_) return;
        const off_t from = written_;
        while (len) {
            ssize_t n = write(fd_, data, len);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : ENOSPC;
                return;
            }
            data += n;
            len -= static_cast<size_t>(n);
            written_ += n;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        sync_file_range(fd_, from, written_ - from, SYNC_FILE_RANGE_WRITE);
#else
        (void)from;
#endif
    }

    int fd_;
    size_t used_ = 0;
    off_t written_ = 0;
    int error_ = 0;
};

// Input of one edit, read in blocks into g_in and handed out in pieces of
// at most kPieceMax bytes that end with a line feed unless the line was
// longer or the file ends. Pieces keep every byte, zero bytes too; a piece
// is valid until the next call.
class PieceReader {
  public:
    explicit PieceReader(int fd) : fd_(fd) {}

    bool Next(const char*& piece, size_t& len) {
        if (end_ - pos_ < kPieceMax) Fill();
        if (pos_ == end_) return false;
        size_t have = end_ - pos_ < kPieceMax ? end_ - pos_ : kPieceMax;
        const char* start = g_in + pos_;
        const char* nl = static_cast<const char*>(memchr(start, '\n', have));
        len = nl ? static_cast<size_t>(nl - start) + 1 : have;
        piece = start;
        pos_ += len;
        return true;
    }

    // The rest of the input block by block.
    bool NextBlock(const char*& data, size_t& len) {
        if (pos_ == end_) Fill();
        if (pos_ == end_) return false;
        data = g_in + pos_;
        len = end_ - pos_;
        pos_ = end_;
        return true;
    }

    int error() const { return error_; }

  private:
    // Moves what is left to the front and reads until the block is full
    // or the input ends.
    void Fill() {
        if (eof_) return;
        size_t left = end_ - pos_;
        memmove(g_in, g_in + pos_, left);
        pos_ = 0;
        end_ = left;
        while (end_ < kBlock) {
            ssize_t n = read(fd_, g_in + end_, kBlock - end_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) error_ = errno;
                eof_ = true;
                return;
            }
            end_ += static_cast<size_t>(n);
        }
    }

    int fd_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    int error_ = 0;
};

// The first occurrence of pattern in the piece, or none; a pattern of none
// is never found. The search skips to candidates by the first byte.
inline const char* Find(const char* piece, size_t len, const char* pattern, size_t plen) {
    if (!pattern) return nullptr;
    if (plen == 0) return piece;
    const char* end = piece + len;
    const char first = pattern[0];
    for (const char* p = piece; static_cast<size_t>(end - p) >= plen; ++p) {
        p = static_cast<const char*>(memchr(p, first, end - p - plen + 1));
        if (!p) return nullptr;
        if (memcmp(p + 1, pattern + 1, plen - 1) == 0) return p;
    }
    return nullptr;
}

// Opens the file to edit as a file someone else could have planted
// (support/untrusted.h): a link at its name is not followed (the edit would
// replace the link, not what it leads to), the open never blocks, and only a
// regular file is edited. Ends the program when the file cannot be opened
// ("can't open file, <name>" through SysError) or is refused ("can't open
// file, <name>: a FIFO, not a regular file", status 1); nothing is touched.
velko::UntrustedFile OpenToEdit(const char* name) {
    velko::UntrustedFile f = velko::UntrustedFile::Open(name, velko::Links::kRefuse);
    if (f) return f;
    using Outcome = velko::UntrustedFile::Outcome;
    if (f.outcome() == Outcome::kLink || f.outcome() == Outcome::kNotRegular)
        ErrorMsg(ERRMSG_FATAL, 1, "can't open file, %s: %s", name, f.Reason().c_str());
    errno = f.error();
    SysError("can't open file, %s", name);
}

// The open files of one edit: the input opened by OpenToEdit, a temporary
// of its own created beside it. Returns 1 when the names were refused,
// else the result of replacing the file after body(reader, out) has copied
// the input (a read or write error fails the edit).
template <class Body>
int RunEdit(const char* base, const char* ext, Body body) {
    char in_name[FILEEDIT_NAME_SIZE];
    char out_name[FILEEDIT_NAME_SIZE];
    if (!BuildNames(base, ext, in_name, out_name)) return 1;
    velko::UntrustedFile in = OpenToEdit(in_name);
    Temporary tmp;
    tmp.Create(out_name, in.status());
    PieceReader reader(in.fd());
    Writer out(tmp.fd());
    body(reader, out);
    in.Close();
    if (reader.error()) {
        tmp.Discard();
        ReportFailure("read", in_name, reader.error());
        return 1;
    }
    if (!out.Flush()) return tmp.Fail("write", out.error());
    return tmp.Replace(in_name);
}

// Every piece through edit(piece, len, out).
template <class Edit>
int EditPieces(const char* base, const char* ext, Edit edit) {
    return RunEdit(base, ext, [&](PieceReader& r, Writer& out) {
        const char* piece;
        size_t len;
        while (r.Next(piece, len)) edit(piece, len, out);
    });
}

// A byte code read with "%i" (decimal, 0x hexadecimal, 0 octal); false when
// the text is none or does not begin with a number.
bool ReadCode(const char* text, int& code) {
    return text && sscanf(text, "%i", &code) == 1;
}

// Every byte of value code becomes the len bytes of repl, block by block.
int ReplaceBytes(const char* base, const char* ext, int code, const char* repl, size_t rlen) {
    return RunEdit(base, ext, [&](PieceReader& r, Writer& out) {
        const char* data;
        size_t len;
        const int byte = code;
        while (r.NextBlock(data, len)) {
            const char* end = data + len;
            while (data < end) {
                const char* hit = (byte >= 0 && byte <= UCHAR_MAX)
                                      ? static_cast<const char*>(memchr(data, byte, end - data))
                                      : nullptr;
                if (!hit) {
                    out.Put(data, end - data);
                    break;
                }
                out.Put(data, hit - data);
                out.Put(repl, rlen);
                data = hit + 1;
            }
        }
    });
}

// The template of FileInsert split at its number marker.
struct Prefix {
    std::string_view before;   // the whole template when there is no marker
    std::string_view after;    // text after the marker's digits
    bool numbered = false;     // a "%#" marker is present
    long long offset = 0;      // N of "%#N"
    long long start = 0;       // counter start from "%sN"
};

// Digits at text (none: 0), capped at INT_MAX; count gets their number.
long long ReadDigits(const char* text, size_t& count) {
    long long v = 0;
    count = 0;
    while (text[count] >= '0' && text[count] <= '9') {
        if (v < INT_MAX) v = v * 10 + (text[count] - '0');
        ++count;
    }
    return v > INT_MAX ? INT_MAX : v;
}

// Reads the start value and number marker; the "%s" and its digits are
// cut out of the caller's template.
Prefix ParseTemplate(char* tmpl) {
    Prefix p;
    if (!tmpl) return p;
    if (char* s = strstr(tmpl, "%s")) {
        size_t n;
        p.start = ReadDigits(s + 2, n);
        memmove(s, s + 2 + n, strlen(s + 2 + n) + 1);
    }
    p.before = tmpl;
    if (char* m = strstr(tmpl, "%#")) {
        size_t n;
        p.offset = ReadDigits(m + 2, n);
        p.numbered = true;
        p.before = std::string_view(tmpl, m - tmpl);
        p.after = std::string_view(m + 2 + n);
    }
    return p;
}

// Writes the prefix of each piece. The numbered prefix is kept whole
// (text before the marker, the number, text after it) and its number is
// counted up in place, since the counter goes up by one per piece.
class PrefixWriter {
  public:
    explicit PrefixWriter(const Prefix& p) : p_(p) {}

    // The prefix for counter value c.
    void Put(Writer& out, long long c) {
        if (!p_.numbered) return out.Put(p_.before);
        if (c < p_.offset) return;
        const long long n = c - p_.offset;
        if (n != shown_ + 1 || !CountUp()) Format(n);
        shown_ = n;
        out.Put(text_);
    }

  private:
    // n as "%05lld" between the texts before and after the marker.
    void Format(long long n) {
        char num[24];
        int len = snprintf(num, sizeof num, "%05lld", n);
        text_.assign(p_.before);
        digits_ = text_.size();
        text_.append(num, static_cast<size_t>(len));
        digitsEnd_ = text_.size();
        text_.append(p_.after);
    }

    // Adds one to the number in place; false when it needs one more digit.
    bool CountUp() {
        for (size_t i = digitsEnd_; i > digits_; --i) {
            char& d = text_[i - 1];
            if (d != '9') {
                ++d;
                return true;
            }
            d = '0';
        }
        return false;
    }

    const Prefix& p_;
    std::string text_;
    size_t digits_ = 0;     // the number's place in text_
    size_t digitsEnd_ = 0;
    long long shown_ = -2;  // the number text_ holds
};

// The temporary of OpenIOFiles, kept until ReplaceInputFile.
Temporary g_pair;

size_t Length(const char* text) { return text ? strlen(text) : 0; }

}  // namespace

int FileChange(const char* base, const char* ext, const char* pattern, const char* repl) {
    const size_t plen = Length(pattern);
    const std::string_view with(repl ? repl : "");
    return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
        const char* hit = Find(piece, len, pattern, plen);
        if (!hit) return out.Put(piece, len);
        out.Put(piece, hit - piece);
        out.Put(with);
        out.Put(hit + plen, len - (hit - piece) - plen);
    });
}

int FileChangeChar(const char* base, const char* ext, const char* code, const char* codes) {
    int byte;
    if (!ReadCode(code, byte)) {
        fprintf(stderr, "ERROR: not a character code, %s\n", code ? code : "");
        return 1;
    }
    char repl[FILEEDIT_MAX_CODES];
    size_t rlen = 0;
    for (const char* p = codes; p && *p && rlen < sizeof repl;) {
        int value;
        if (!ReadCode(p, value) || value == 0) break;
        repl[rlen++] = static_cast<char>(value);
        p = strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return ReplaceBytes(base, ext, byte, repl, rlen);
}

int FileDel(const char* base, const char* ext, int skip, const char* pattern) {
    const size_t plen = Length(pattern);
    int seen = 0;
    return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
        const char* hit = Find(piece, len, pattern, plen);
        if (!hit || seen++ < skip) return out.Put(piece, len);
        out.Put(piece, hit - piece);
        out.Put(hit + plen, len - (hit - piece) - plen);
    });
}

int FileDelFormat(const char* base, const char* ext, const char* mode, const char* pattern) {
    const char kind = mode ? mode[0] : '\0';
    const size_t plen = Length(pattern);
    switch (kind) {
        case '\0':
            return FileDel(base, ext, 0, pattern);
        case 'a':
            return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
                const char* hit = Find(piece, len, pattern, plen);
                if (!hit) return out.Put(piece, len);
                out.Put(piece, hit - piece + plen);
                out.Put("\n", 1);
            });
        case 'b':
            return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
                const char* hit = Find(piece, len, pattern, plen);
                if (!hit) return out.Put(piece, len);
                out.Put(hit, len - (hit - piece));
            });
        case 'c': {
            int byte;
            if (!ReadCode(pattern, byte)) {
                fprintf(stderr, "ERROR: not a character code, %s\n", pattern ? pattern : "");
                return 1;
            }
            return ReplaceBytes(base, ext, byte, "", 0);
        }
        case 'l':
            return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
                if (!Find(piece, len, pattern, plen)) out.Put(piece, len);
            });
        default:
            return 1;
    }
}

int FileInsert(const char* base, const char* ext, char* tmpl) {
    const Prefix p = ParseTemplate(tmpl);
    PrefixWriter prefix(p);
    long long c = p.start;
    return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
        prefix.Put(out, c++);
        out.Put(piece, len);
    });
}

int FileSearchInsert(const char* base, const char* ext, char* tmpl, const char* pattern) {
    const Prefix p = ParseTemplate(tmpl);
    const size_t plen = Length(pattern);
    PrefixWriter prefix(p);
    long long c = p.start;
    return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
        if (Find(piece, len, pattern, plen)) prefix.Put(out, c++);
        out.Put(piece, len);
    });
}

int FileDelLine(const char* base, const char* ext, int keep, const char* pattern) {
    const size_t plen = Length(pattern);
    int seen = 0;
    return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
        if (!Find(piece, len, pattern, plen) || seen++ < keep) out.Put(piece, len);
    });
}

int FileDelLinePair(const char* base, const char* ext, int keep, const char* start,
                    const char* end) {
    const size_t slen = Length(start);
    const size_t elen = Length(end);
    unsigned char open = 0;  // pairs opened and not yet closed (8 bits, as stored)
    return EditPieces(base, ext, [&](const char* piece, size_t len, Writer& out) {
        if (Find(piece, len, start, slen)) {
            if (keep > 0) {
                --keep;
                out.Put(piece, len);
            } else {
                ++open;
            }
        } else if (open > 0 && Find(piece, len, end, elen)) {
            --open;
        } else {
            out.Put(piece, len);
        }
    });
}

FILE* OpenIOFiles(const char* base, const char* ext) {
    if (!base || !*base) {
        fprintf(stderr, "ERROR: no file name given to edit\n");
        return nullptr;
    }
    if (!ext) ext = "";
    char name[FILEEDIT_NAME_SIZE];
    char out[FILEEDIT_NAME_SIZE];
    int n = *ext ? snprintf(name, sizeof name, "%s.%s", base, ext)
                 : snprintf(name, sizeof name, "%s", base);
    int m = n < 0 ? -1 : snprintf(out, sizeof out, "%sout", name);
    if (n < 0 || m < 0 || n >= static_cast<int>(sizeof name) || m >= static_cast<int>(sizeof out)) {
        fprintf(stderr, "ERROR: file name too long, %s.%s\n", base, ext);
        return nullptr;
    }
    memcpy(Fn, name, sizeof Fn);
    memcpy(FnOut, out, sizeof FnOut);
    if (pIn) {
        fclose(pIn);
        pIn = nullptr;
    }
    velko::UntrustedFile in = OpenToEdit(Fn);
    const struct stat like = in.status();
    pIn = fdopen(in.fd(), "r");
    if (!pIn) SysError("can't open file, %s", Fn);
    in.Release();
    FileStatus = 0;
    // A previous unfinished pair is abandoned; another stream in pOut is
    // simply closed.
    if (g_pair.active() && pOut == g_pair.stream()) {
        g_pair.Discard();
    } else if (pOut) {
        fclose(pOut);
    }
    pOut = nullptr;
    g_pair.Create(FnOut, like);
    pOut = g_pair.Stream();
    return pOut;
}

int ReplaceInputFile(void) {
    if (pIn) {
        fclose(pIn);
        pIn = nullptr;
        FileStatus = 1;
    }
    if (!g_pair.active() || !pOut || pOut != g_pair.stream()) return 1;
    pOut = nullptr;
    return g_pair.Replace(Fn);
}
