// Fuzz target over the in-place edits: any file content (long lines, zero
// bytes, no final line feed), any pattern and template, every edit. Each
// result must be what a plain model of the edit gives, the replacement must
// succeed, and no temporary may be left.
//
// Input: byte 0 picks the edit, byte 1 the count (skip or keep) and the
// byte code, then two fields each ended by byte 0x01 (pattern or template,
// and replacement, end pattern or codes), then the file's content.
//
// Built with clang's libFuzzer (-fsanitize=fuzzer,address) as fuzz_fileedit;
// built with VELKO_FUZZ_DRIVER as a plain program that feeds it the seed files
// and pseudo-random mutations of them, for compilers without libFuzzer.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fileedit.h"
#include "support/messages.h"
#include "tests/fuzz_common.h"

namespace {

// Does not return, so code after a failed check can rely on the condition that was tested. The
// detail carries the number of the edit when one is being judged.
[[noreturn]] void Broken(const char* what, const std::string& detail = "") {
    fprintf(stderr, "fuzz_fileedit: %s %s\n", what, detail.c_str());
    abort();
}

using fuzzcommon::WorkDir;

// Binary mode keeps every byte as stored. A file that is empty or cannot be opened gives an empty
// string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pieces the edits see: at most 511 bytes, ending with a line feed
// unless the line was longer or the file ended.
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t len = nl == std::string::npos ? text.size() - at : nl - at + 1;
        // A line of 602 bytes becomes pieces of 511 and 91 bytes, and a pattern lying across that
        // cut is found in neither. Joined again, the pieces always give the whole text.
        if (len > 511) len = 511;
        pieces.push_back(text.substr(at, len));
        at += len;
    }
    return pieces;
}

// A template split around its number: the counter begins at start, and the number shown is the
// counter less offset. Without a number, before holds the whole text.
struct Template {
    std::string before, after;
    bool numbered = false;
    long long offset = 0, start = 0;
};

// Values saturate at INT_MAX, and v stops growing once it gets there, so long long cannot
// overflow. n still counts the whole run of digits, which lets the caller cut all of it; with no
// digit both are 0.
long long Digits(const std::string& s, size_t at, size_t& n) {
    long long v = 0;
    n = 0;
    while (at + n < s.size() && s[at + n] >= '0' && s[at + n] <= '9') {
        if (v < INT_MAX) v = v * 10 + (s[at + n] - '0');
        ++n;
    }
    return v > INT_MAX ? INT_MAX : v;
}

// "%s" is taken out before "%#" is looked for, so the order matters: "%%s#" turns into "%#" and is
// numbered. Only the first of each counts. "%s1%#2: " gives start 1, offset 2, an empty before and
// ": " as after.
Template ParseModel(std::string t) {
    Template m;
    size_t s = t.find("%s");
    if (s != std::string::npos) {
        size_t n;
        m.start = Digits(t, s + 2, n);
        t.erase(s, 2 + n);
    }
    m.before = t;
    size_t h = t.find("%#");
    if (h != std::string::npos) {
        size_t n;
        m.offset = Digits(t, h + 2, n);
        m.numbered = true;
        m.before = t.substr(0, h);
        m.after = t.substr(h + 2 + n);
    }
    return m;
}

// With start 1 and offset 2, counter 1 gives nothing, 2 gives "00000: " and 3 gives "00001: ".
std::string Prefix(const Template& t, long long c) {
    if (!t.numbered) return t.before;
    if (c < t.offset) return "";
    char num[32];
    snprintf(num, sizeof num, "%05lld", c - t.offset);
    return t.before + num + t.after;
}

std::string ReplaceByte(const std::string& text, int code, const std::string& with) {
    std::string out;
    for (char c : text) {
        // The cast makes bytes above 127 compare as 128 to 255 where char is signed.
        if (static_cast<unsigned char>(c) == code) {
            out += with;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    my_name = "fuzz_fileedit";
    if (size < 2) return 0;
    const int op = data[0] % 12;
    const int count = data[1] % 4;
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    auto field = [&]() {
        size_t end = rest.find('\x01');
        std::string f(rest.substr(0, end == std::string_view::npos ? rest.size() : end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Patterns are texts: they end at a zero byte.
        return std::string(f.c_str());
    };
    const std::string one = field();
    const std::string two = field();
    const std::string content(rest);
    const std::string base = WorkDir() + "/f";
    const std::string file = base + ".txt";
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }

    std::string want;
    int result = -1;
    const char* b = base.c_str();
    auto pieces = Pieces(content);
    auto find = [](const std::string& piece, const std::string& pattern) { return piece.find(pattern); };
    switch (op) {
        case 0:
            result = FileChange(b, "txt", one.c_str(), two.c_str());
            for (auto& p : pieces) {
                size_t at = find(p, one);
                want += at == std::string::npos ? p : p.substr(0, at) + two + p.substr(at + one.size());
            }
            break;
        case 1:
        case 2: {
            int skip = op == 1 ? count : 0;
            result = op == 1 ? FileDel(b, "txt", skip, one.c_str()) : FileDelFormat(b, "txt", "", one.c_str());
            int seen = 0;
            for (auto& p : pieces) {
                size_t at = find(p, one);
                want += at == std::string::npos || seen++ < skip ? p : p.substr(0, at) + p.substr(at + one.size());
            }
            break;
        }
        case 3:
        case 4:
        case 5: {
            const char mode[2] = {"abl"[op - 3], 0};
            result = FileDelFormat(b, "txt", mode, one.c_str());
            for (auto& p : pieces) {
                size_t at = find(p, one);
                if (at == std::string::npos) {
                    want += p;
                } else if (op == 3) {
                    want += p.substr(0, at + one.size()) + "\n";
                } else if (op == 4) {
                    want += p.substr(at);
                }
            }
            break;
        }
        case 6:
        case 7: {
            std::vector<char> tmpl(one.begin(), one.end());
            tmpl.push_back('\0');
            Template t = ParseModel(one);
            result = op == 6 ? FileInsert(b, "txt", tmpl.data())
                             : FileSearchInsert(b, "txt", tmpl.data(), two.c_str());
            long long c = t.start;
            for (auto& p : pieces) {
                if (op == 6 || find(p, two) != std::string::npos) want += Prefix(t, c++);
                want += p;
            }
            break;
        }
        case 8: {
            result = FileDelLine(b, "txt", count, one.c_str());
            int seen = 0;
            for (auto& p : pieces)
                if (find(p, one) == std::string::npos || seen++ < count) want += p;
            break;
        }
        case 9: {
            result = FileDelLinePair(b, "txt", count, one.c_str(), two.c_str());
            int keep = count;
            unsigned char open = 0;
            for (auto& p : pieces) {
                if (find(p, one) != std::string::npos) {
                    if (keep > 0) {
                        --keep;
                        want += p;
                    } else {
                        ++open;
                    }
                } else if (open > 0 && find(p, two) != std::string::npos) {
                    --open;
                } else {
                    want += p;
                }
            }
            break;
        }
        case 10: {
            // Codes: each byte of the second field as a decimal number.
            std::string codes, with;
            for (unsigned char c : two) {
                if (with.size() == FILEEDIT_MAX_CODES) break;
                codes += (codes.empty() ? "" : ",") + std::to_string(c);
                with += static_cast<char>(c);
            }
            const int code = data[1];
            result = FileChangeChar(b, "txt", std::to_string(code).c_str(), codes.c_str());
            want = ReplaceByte(content, code, with);
            break;
        }
        default: {
            const int code = data[1];
            result = FileDelFormat(b, "txt", "c", std::to_string(code).c_str());
            want = ReplaceByte(content, code, "");
            break;
        }
    }
    if (result != 0) Broken("the edit failed, op", std::to_string(op));
    if (ReadAll(file) != want) Broken("the edit gave another text than the model, op", std::to_string(op));
    if (access((file + "out").c_str(), F_OK) == 0) Broken("a temporary was left behind");
    return 0;
}

#ifdef VELKO_FUZZ_DRIVER
namespace {

// The edits of the smoke run: a character that matters to the edits
// inserted, a byte changed, the input cut (never below its two head bytes),
// or its second half repeated.
void Edit(std::string& s, fuzzcommon::Xorshift& next) {
    switch (next() % 4) {
        case 0:
            s.insert(next() % (s.size() + 1), 1, "\n=%#sX\x01"[next() % 7]);
            break;
        case 1:
            s[next() % s.size()] = static_cast<char>(next());
            break;
        case 2:
            s.resize(2 + next() % (s.size() - 1));
            break;
        default:
            s += s.substr(s.size() / 2);
            break;
    }
}

}  // namespace

// Seeds: tests/fuzz-seeds/fileedit/, then mutations of them.
int main(int argc, char** argv) {
    return fuzzcommon::SmokeMain(argc, argv, {"fileedit", 0x9E3779B97F4A7C15ull, 6, Edit});
}
#endif
