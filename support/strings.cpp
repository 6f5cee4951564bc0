// String, path and conversion functions (see strings.h for the contract).
#include "support/strings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "memory/pool.h"
#include "support/messages.h"
#include "support/private.h"

namespace {

// Result buffers of the path splitters and the name builder, one per function.
struct ResultBuffers {
    char stripPath[128];     // StripPath
    char stripExt[128];      // StripExt
    char stripPathExt[128];  // StripPathExt
    char stripFn[256];       // StripFn
    char genName[128];       // GenName
} g_result;

// A pool area of at least size + 1 bytes; ends the program when the pool is
// exhausted.
char* MustGetMem(size_t size) {
    char* area = static_cast<char*>(GetMem(size == 0 ? 1 : size));
    if (!area) SysError("%s", OutOfMem);
    return area;
}

// Pool copy of len bytes of text.
char* CopyText(const char* text, size_t len) {
    char* copy = MustGetMem(len);
    memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// C-locale character classes; bytes above 127 belong to none of them.
using velko::IsAsciiAlnum;
using velko::IsAsciiAlpha;
using velko::IsAsciiDigit;
using velko::IsAsciiPrint;
using velko::IsAsciiSpace;
using velko::ToAsciiLower;
using velko::ToAsciiUpper;

// Copies text into a result buffer of N bytes, cut to N - 1 characters. The
// text may lie in the buffer itself (a splitter applied to its own last
// result, as in StripFn(StripFn(path))), so the areas may overlap.
template <size_t N>
char* Store(char (&buffer)[N], std::string_view text) {
    size_t n = std::min(text.size(), N - 1);
    if (n > 0) std::memmove(buffer, text.data(), n);
    buffer[n] = '\0';
    return buffer;
}

std::string_view View(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// A name cut at the first dot that follows a character other than a dot.
std::string_view WithoutExt(std::string_view name) {
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] == '.' && name[i - 1] != '.') return name.substr(0, i);
    return name;
}

template <bool kIgnoreCase>
char* Search(const char* text, const char* pattern) {
    if (!text || !pattern || !*pattern) return nullptr;
    auto same = [](char a, char b) {
        return kIgnoreCase ? ToAsciiUpper(static_cast<unsigned char>(a)) ==
                                 ToAsciiUpper(static_cast<unsigned char>(b))
                           : a == b;
    };
    for (const char* t = text; *t; ++t) {
        if (!same(*t, *pattern)) continue;
        const char* a = t;
        const char* p = pattern;
        while (*p && *a && same(*a, *p)) ++a, ++p;
        if (!*p) return const_cast<char*>(t);
    }
    return nullptr;
}

}  // namespace

char* SaveStrF(const char* fmt, ...) {
    if (!fmt) return nullptr;
    size_t scratchSize = (strlen(fmt) / 4096 + 2) * 4096;
    char* scratch = MustGetMem(scratchSize);
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    int n = vsnprintf(scratch, scratchSize, fmt, ap);
    va_end(ap);
    size_t len = n < 0 ? 0 : static_cast<size_t>(n);
    if (n < 0) scratch[0] = '\0';
    if (len >= scratchSize) {
        // The values grew the text beyond the scratch area: format it again
        // into an area of its own size rather than cut it.
        PutMem(scratch);
        scratch = MustGetMem(len);
        vsnprintf(scratch, len + 1, fmt, again);
    }
    va_end(again);
    char* text = CopyText(scratch, len);
    PutMem(scratch);
    return text;
}

char* SaveStr_(const char* text) {
    return text ? CopyText(text, strlen(text)) : nullptr;
}

int StrLen(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

char* StrStr(const char* text, const char* pattern) {
    // Same result as the character-by-character search, through the C
    // library's faster one; an empty pattern never matches.
    if (!text || !pattern || !*pattern) return nullptr;
    return const_cast<char*>(std::strstr(text, pattern));
}

char* StrCaseStr(const char* text, const char* pattern) {
    return Search<true>(text, pattern);
}

char* StrNChr(const char* text, char ch, int n) {
    if (!text || n < 1 || ch == '\0') return nullptr;
    for (const char* t = text; *t; ++t)
        if (*t == ch && --n == 0) return const_cast<char*>(t);
    return nullptr;
}

char* StrNStr(const char* text, const char* pattern, int n) {
    if (n < 1) return nullptr;
    for (char* match = StrStr(text, pattern); match; match = StrStr(match + 1, pattern))
        if (--n == 0) return match;
    return nullptr;
}

char* SkipSpace(const char* text) {
    if (!text) return nullptr;
    while (IsAsciiSpace(static_cast<unsigned char>(*text))) ++text;
    return const_cast<char*>(text);
}

char* StripPath(const char* path) {
    return Store(g_result.stripPath, velko::PathLastPart(View(path)));
}

char* StripFn(const char* path) {
    return Store(g_result.stripFn, velko::PathDirPart(View(path)));
}

char* StripExt(const char* name) {
    return Store(g_result.stripExt, WithoutExt(View(name)));
}

char* StripPathExt(const char* path) {
    return Store(g_result.stripPathExt, WithoutExt(velko::PathLastPart(View(path))));
}

char* StripAllBackslashes(char* text) {
    if (!text) return nullptr;
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != '\\') *out++ = *in;
    *out = '\0';
    return text;
}

char* StripNonPrint(char* text, bool flKeepLineEnds) {
    if (!text) return nullptr;
    char* out = text;
    for (const char* in = text; *in; ++in) {
        unsigned char c = static_cast<unsigned char>(*in);
        if (IsAsciiPrint(c) || (flKeepLineEnds && (c == '\r' || c == '\n'))) *out++ = *in;
    }
    *out = '\0';
    return text;
}

void SetVarContent(void* destination, const void* source, size_t length, bool flReverse) {
    if (!destination || !source || length == 0) return;
    // memmove first, so that overlapping or identical areas are handled too.
    std::memmove(destination, source, length);
    if (flReverse) {
        auto* d = static_cast<unsigned char*>(destination);
        std::reverse(d, d + length);
    }
}

float CvtFloatFormat(float value, int fromUnit, int toUnit) {
    constexpr double kCmPerInch = 2.54;
    constexpr double kPointsPerInch = 72.0;
    auto known = [](int unit) { return unit >= UNIT_INCH && unit <= UNIT_POINT; };
    if (!known(fromUnit) || !known(toUnit)) return value;
    double v = value;
    switch (fromUnit * 3 + toUnit) {
        case UNIT_CM * 3 + UNIT_INCH:
            return static_cast<float>(v / kCmPerInch);
        case UNIT_POINT * 3 + UNIT_INCH:
            return static_cast<float>(v / kPointsPerInch);
        case UNIT_INCH * 3 + UNIT_CM:
            return static_cast<float>(v * kCmPerInch);
        case UNIT_POINT * 3 + UNIT_CM:
            return static_cast<float>(v / kPointsPerInch * kCmPerInch);
        case UNIT_INCH * 3 + UNIT_POINT:
            return static_cast<float>(v * kPointsPerInch);
        case UNIT_CM * 3 + UNIT_POINT:
            return static_cast<float>(v / kCmPerInch * kPointsPerInch);
        default:
            return value;
    }
}

char* GenName(const char* text) {
    char* out = g_result.genName;
    const char* const end = out + sizeof g_result.genName - 1;
    const char* t = text ? text : "";
    while (*t && !IsAsciiAlpha(static_cast<unsigned char>(*t))) ++t;
    while (*t) {
        bool first = true;
        for (; IsAsciiAlnum(static_cast<unsigned char>(*t)); ++t, first = false) {
            if (out == end) continue;  // cut, but keep scanning for the end
            unsigned char c = static_cast<unsigned char>(*t);
            *out++ = first ? ToAsciiUpper(c) : ToAsciiLower(c);
        }
        while (*t && !IsAsciiAlnum(static_cast<unsigned char>(*t))) ++t;
    }
    *out = '\0';
    return g_result.genName;
}

char* Gets(char* buffer, int size) {
    if (!buffer || size < 1) return nullptr;
    buffer[0] = '\0';
    // Reads one byte; EOF only at a real end of input (or a read error), an
    // interrupted read is retried.
    auto next = [] {
        for (;;) {
            int c = std::getc(stdin);
            if (c != EOF || !std::ferror(stdin) || errno != EINTR) return c;
            std::clearerr(stdin);
        }
    };
    int stored = 0;
    if (size == 1) {
        // No room for a character: only tell end of input from more input,
        // leaving the input untouched.
        int c = next();
        if (c == EOF) return nullptr;
        std::ungetc(c, stdin);
        return buffer;
    }
    while (stored < size - 1) {
        int c = next();
        if (c == EOF) {
            if (stored == 0) return nullptr;
            break;
        }
        if (c == '\n') break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return buffer;
}
