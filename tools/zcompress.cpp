// zcompress - writes data in the .Z format of compress(1), so that the
// distribution build needs no compress program of the system.
//
//   zcompress [-c] [-f] [-b BITS] [FILE]
//
// Reads FILE (standard input without one, or for "-") and writes the
// compressed data to standard output: "-c" and "-f" are accepted for the
// command line of compress and change nothing. BITS (9 to 16, default 16) is
// the widest code. Exit status 0, or 1 after a message when reading or
// writing failed or the command line is wrong.
//
// The format, as uncompress and gzip -d read it:
//   - three header bytes: 0x1f 0x9d, then BITS with 0x80 set (block mode);
//   - LZW codes packed from the lowest bit of each byte up, starting 9 bits
//     wide; codes 0-255 are the bytes, 256 is the reset code (CLEAR) and new
//     strings are numbered from 257;
//   - the width grows by one bit once the next free code no longer fits, up
//     to BITS. Codes are written in groups of eight, a group of n-bit codes
//     being n bytes: when the width changes, or after CLEAR, the rest of the
//     current group is filled up, which is where the readers look for the
//     next code;
//   - once the table is full it is kept while the compression ratio holds;
//     it is measured every 10000 input bytes, and when it has dropped, CLEAR
//     is written and the table starts again at 9 bits.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/descriptors.h"

namespace {

constexpr int kInitBits = 9;
constexpr int kMaxBits = 16;
constexpr uint32_t kClear = 256;
constexpr uint32_t kFirst = 257;
constexpr uint32_t kInitMaxCode = (1u << kInitBits) - 1;
constexpr long kCheckGap = 10000;

// Standard output, written in large blocks.
class Output {
  public:
    bool Put(const unsigned char* bytes, size_t n) {
        count_ += static_cast<long>(n);
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        return buffer_.size() < kBlock || Flush();
    }
    bool Flush() {
        size_t done = 0;
        while (done < buffer_.size()) {
            ssize_t n = write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        buffer_.clear();
        return true;
    }
    long count() const { return count_; }

  private:
    static constexpr size_t kBlock = 1 << 16;
    std::vector<unsigned char> buffer_;
    long count_ = 0;
};

// The code writer: codes of the current width gathered in groups of eight.
class CodeWriter {
  public:
    explicit CodeWriter(Output& out) : out_(out) {}

    int bits() const { return bits_; }

    bool Put(uint32_t code) {
        for (int i = 0; i < bits_; ++i, ++offset_)
            if (code & (1u << i))
                group_[offset_ >> 3] |= static_cast<unsigned char>(1u << (offset_ & 7));
        if (offset_ == bits_ * 8) return EndGroup(bits_);
        return true;
    }

    // Fills up the current group and goes on with codes of the given width.
    bool Widen(int bits) {
        bool ok = offset_ == 0 || EndGroup(bits_);
        bits_ = bits;
        return ok;
    }

    // The codes written so far, the last group only as far as it is used.
    bool Finish() {
        if (offset_ == 0) return true;
        bool ok = out_.Put(group_, static_cast<size_t>((offset_ + 7) / 8));
        offset_ = 0;
        return ok;
    }

  private:
    bool EndGroup(int bits) {
        bool ok = out_.Put(group_, static_cast<size_t>(bits));
        std::memset(group_, 0, sizeof group_);
        offset_ = 0;
        return ok;
    }

    Output& out_;
    unsigned char group_[kMaxBits] = {};
    int offset_ = 0;  // bits of the current group in use
    int bits_ = kInitBits;
};

// The string table: (prefix code, next byte) -> code, open addressing.
class Table {
  public:
    Table() : keys_(kSize, kEmpty), codes_(kSize, 0) {}
    void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }
    // The slot of key: holding it, or the empty one where it would go.
    size_t Find(uint32_t key) const {
        size_t slot = (key * 2654435761u) & (kSize - 1);
        while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSize - 1);
        return slot;
    }
    bool Holds(size_t slot) const { return keys_[slot] != kEmpty; }
    uint32_t Code(size_t slot) const { return codes_[slot]; }
    void Add(size_t slot, uint32_t key, uint32_t code) {
        keys_[slot] = key;
        codes_[slot] = code;
    }

  private:
    static constexpr size_t kSize = 1 << 18;  // four times the largest table
    static constexpr uint32_t kEmpty = 0xffffffffu;
    std::vector<uint32_t> keys_;
    std::vector<uint32_t> codes_;
};

class Compressor {
  public:
    Compressor(Output& out, int maxBits)
        : out_(out), codes_(out), maxBits_(maxBits), tableEnd_(1u << maxBits) {}

    bool Header() {
        const unsigned char header[3] = {0x1f, 0x9d, static_cast<unsigned char>(0x80 | maxBits_)};
        return out_.Put(header, sizeof header);
    }

    bool Feed(const unsigned char* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const uint32_t c = bytes[i];
            ++in_;
            if (!started_) {
                prefix_ = c;
                started_ = true;
                continue;
            }
            const uint32_t key = (prefix_ << 8) | c;
            const size_t slot = table_.Find(key);
            if (table_.Holds(slot)) {
                prefix_ = table_.Code(slot);
                continue;
            }
            if (!Emit(prefix_)) return false;
            prefix_ = c;
            if (next_ < tableEnd_) {
                table_.Add(slot, key, next_++);
            } else if (in_ >= checkpoint_ && !CheckRatio()) {
                return false;
            }
        }
        return true;
    }

    bool Finish() {
        if (started_ && !Emit(prefix_)) return false;
        return codes_.Finish() && out_.Flush();
    }

  private:
    // Writes a code and widens the codes once the next free one does not fit
    // the current width (the readers widen at the same point).
    bool Emit(uint32_t code) {
        if (!codes_.Put(code)) return false;
        if (next_ <= maxCode_) return true;
        const int bits = codes_.bits() + 1;
        maxCode_ = bits == maxBits_ ? tableEnd_ : (1u << bits) - 1;
        return codes_.Widen(bits);
    }

    // Keeps the full table while the ratio of input to output bytes grows;
    // otherwise starts a new one after CLEAR.
    bool CheckRatio() {
        checkpoint_ = in_ + kCheckGap;
        const long written = out_.count();
        long ratio;
        if (in_ > 0x007fffff) {
            const long scaled = written >> 8;
            ratio = scaled == 0 ? 0x7fffffff : in_ / scaled;
        } else {
            ratio = written == 0 ? 0x7fffffff : (in_ << 8) / written;
        }
        if (ratio > ratio_) {
            ratio_ = ratio;
            return true;
        }
        ratio_ = 0;
        table_.Clear();
        next_ = kFirst;
        maxCode_ = kInitMaxCode;
        return codes_.Put(kClear) && codes_.Widen(kInitBits);
    }

    Output& out_;
    CodeWriter codes_;
    Table table_;
    const int maxBits_;
    const uint32_t tableEnd_;  // one past the last code of the widest width
    uint32_t next_ = kFirst;   // the next free code
    // Largest code of the current width; the width grows when the next free
    // code passes it. It starts at 511 whatever BITS is, so with BITS 9 a
    // full table widens the codes to 10 bits, as the readers expect.
    uint32_t maxCode_ = kInitMaxCode;
    uint32_t prefix_ = 0;  // code of the string matched so far
    bool started_ = false;
    long in_ = 0;  // input bytes so far
    long checkpoint_ = kCheckGap;
    long ratio_ = 0;
};

void Usage(FILE* to) {
    std::fputs(
        "usage: zcompress [-c] [-f] [-b BITS] [FILE]\n"
        "Writes FILE (standard input without one) to standard output in the .Z format of\n"
        "compress(1), codes at most BITS wide (9 to 16, default 16). -c and -f change nothing.\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    EnsureStdStreams();
    int bits = kMaxBits;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("zcompress (velko) %s\n", VELKO_VERSION);
            return 0;
        }
        if (arg == "-c" || arg == "-f" || arg == "-cf" || arg == "-fc") continue;
        if (arg == "-b" && i + 1 < argc) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < kInitBits || value > kMaxBits) {
                std::fprintf(stderr, "zcompress: -b wants 9 to 16, not %s\n", argv[i]);
                return 1;
            }
            bits = static_cast<int>(value);
            continue;
        }
        if ((arg.size() > 1 && arg[0] == '-') || path != nullptr) {
            Usage(stderr);
            return 1;
        }
        path = argv[i];
    }

    int in = STDIN_FILENO;
    if (path != nullptr && std::strcmp(path, "-") != 0) {
        in = open(path, O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            std::fprintf(stderr, "zcompress: %s: %s\n", path, std::strerror(errno));
            return 1;
        }
    }
    Output out;
    Compressor compressor(out, bits);
    bool ok = compressor.Header();
    std::vector<unsigned char> buffer(1 << 16);
    while (ok) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "zcompress: %s: %s\n", path ? path : "standard input",
                         std::strerror(errno));
            return 1;
        }
        if (n == 0) break;
        ok = compressor.Feed(buffer.data(), static_cast<size_t>(n));
    }
    if (!ok || !compressor.Finish()) {
        std::fprintf(stderr, "zcompress: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
