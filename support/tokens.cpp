// Token scanner and delimited lists (see tokens.h for the contract).
#include "support/tokens.h"

#include <cstring>
#include <string_view>

#include "memory/pool.h"
#include "support/strings.h"

char* szIn = nullptr;
char* szTokenIn = nullptr;
char chTokenDel = 0;
char GetTokenBuf[TOKEN_BUF_SIZE];

namespace {

// Longest word the list lookups accept: the pattern delimiter, word,
// delimiter must fit a 512-byte work area with its end mark.
constexpr size_t kMaxWord = 509;

bool IsDelimiter(char c, const char* delimiters) {
    return c != '\0' && delimiters && std::strchr(delimiters, c) != nullptr;
}

char TranslateEscape(char c) {
    switch (c) {
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return c;
    }
}

// The arguments of a list lookup are usable: both present, the list not
// empty and the word short enough for the pattern work area.
bool LookupArgs(const char* word, const char* list, size_t& wordLength) {
    if (!word || !list || !*list) return false;
    wordLength = std::strlen(word);
    return wordLength <= kMaxWord;
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The common scan of GetToken and GetTokenD: takes the next token from *pos
// into output (cut to outputSize - 1 characters), leaves *pos just after the
// delimiter that ended it (or at the end of the text) and sets chTokenDel.
// Returns whether the token is non-empty.
bool ScanToken(const char*& pos, const char* delimiters, char* output, size_t outputSize) {
    size_t length = 0;  // characters of the token, including any cut off
    size_t kept = 0;    // characters stored in output
    auto add = [&](char c) {
        if (kept + 1 < outputSize) output[kept++] = c;
        ++length;
    };
    const char* p = pos;
    while (*p) {
        char c = *p;
        if (c == '\\') {
            if (p[1] == '\0') {
                // A final backslash has nothing to escape: keep it as it is
                // and end the scan at the end mark.
                add('\\');
                ++p;
                break;
            }
            add(TranslateEscape(p[1]));
            p += 2;
        } else if (IsDelimiter(c, delimiters)) {
            chTokenDel = c;
            ++p;
            if (length > 0) break;
        } else {
            add(c);
            ++p;
        }
    }
    output[kept] = '\0';
    pos = p;
    return length > 0;
}

}  // namespace

char* GetToken(const char* text, const char* delimiters) {
    chTokenDel = 0;
    if (text) szIn = const_cast<char*>(text);
    GetTokenBuf[0] = '\0';
    if (!szIn) {
        szTokenIn = nullptr;
        return nullptr;
    }
    const char* pos = szIn;
    bool found = ScanToken(pos, delimiters, GetTokenBuf, sizeof GetTokenBuf);
    szIn = szTokenIn = const_cast<char*>(pos);
    return found ? GetTokenBuf : nullptr;
}

char* GetTokenDSized(const char* text, const char* delimiters, char** position, char* output,
                     size_t outputSize) {
    chTokenDel = 0;
    if (!position || !output || outputSize == 0) return nullptr;
    if (text) *position = const_cast<char*>(text);
    output[0] = '\0';
    if (!*position) return nullptr;
    if (outputSize > TOKEN_BUF_SIZE) outputSize = TOKEN_BUF_SIZE;
    const char* pos = *position;
    bool found = ScanToken(pos, delimiters, output, outputSize);
    *position = const_cast<char*>(pos);
    return found ? output : nullptr;
}

char* GetTokenD(const char* text, const char* delimiters, char** position, char* output) {
    return GetTokenDSized(text, delimiters, position, output, TOKEN_BUF_SIZE);
}

char* GetTokenParse(char* text, const char* delimiters) {
    chTokenDel = 0;
    if (text) szIn = text;
    if (!szIn) {
        szTokenIn = nullptr;
        return nullptr;
    }
    char* start = szIn;
    char* p = szIn;
    while (*p) {
        if (*p == '\\') {
            // The escaped character belongs to the token; a final backslash
            // has none, and the scan must not step over the end mark.
            p += p[1] ? 2 : 1;
        } else if (IsDelimiter(*p, delimiters)) {
            chTokenDel = *p;
            *p++ = '\0';
            if (start + 1 != p) break;
            start = p;
        } else {
            ++p;
        }
    }
    szIn = szTokenIn = p;
    return *start ? start : nullptr;
}

char* GetTokenN(const char* text, const char* delimiters, int n) {
    char* token = GetToken(text, delimiters);
    for (int i = 1; token && i < n; ++i) token = GetToken(nullptr, delimiters);
    return token;
}

int GetTokenCount(const char* text, const char* delimiters) {
    char* savedIn = szIn;
    char* savedTokenIn = szTokenIn;
    char savedBuf[TOKEN_BUF_SIZE];
    std::memcpy(savedBuf, GetTokenBuf, sizeof savedBuf);

    int count = 0;
    for (char* token = GetToken(text, delimiters); token; token = GetToken(nullptr, delimiters))
        ++count;

    szIn = savedIn;
    szTokenIn = savedTokenIn;
    std::memcpy(GetTokenBuf, savedBuf, sizeof savedBuf);
    return count;
}

char* SetTokenBuf(const char* text) {
    szIn = szTokenIn = const_cast<char*>(text);
    return szIn;
}

char* GetTokenBufInput() {
    return szIn;
}

int ParseStr(char* text, const char* delimiters, char** slots, int count) {
    if (!slots || count <= 0) return 0;
    for (int i = 0; i < count; ++i) slots[i] = nullptr;
    if (!text) return 0;
    int found = 0;
    char* p = text;
    while (*p && found < count) {
        while (IsDelimiter(*p, delimiters)) ++p;
        if (!*p) break;
        slots[found++] = p;
        while (*p && !IsDelimiter(*p, delimiters)) ++p;
        if (*p) *p++ = '\0';
    }
    return found;
}

char* StrChr(const char* text, char ch) {
    if (!text) return nullptr;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\') {
            if (!*++p) break;  // a final backslash escapes nothing
        } else if (*p == ch) {
            return const_cast<char*>(p);
        }
    }
    return nullptr;
}

int FindToken(const char* word, const char* list) {
    size_t wordLength;
    if (!LookupArgs(word, list, wordLength)) return 0;
    const char d = list[0];

    char pattern[kMaxWord + 3];
    pattern[0] = d;
    std::memcpy(pattern + 1, word, wordLength);
    pattern[wordLength + 1] = d;
    pattern[wordLength + 2] = '\0';

    const char* match = StrStr(list, pattern);
    if (!match) {
        // The last item may lack its trailing delimiter, and the empty word
        // matches the empty text after a trailing one.
        const char* last = std::strrchr(list, d);
        if (std::strcmp(last + 1, word) == 0) match = last;
    }
    if (!match) return 0;
    int position = 0;
    for (const char* p = list; p <= match; ++p)
        if (*p == d) ++position;
    return position;
}

int FindTokenC(const char* word, const char* list) {
    size_t wordLength;
    if (!LookupArgs(word, list, wordLength)) return 0;
    const char d = list[0];
    int position = 0;
    for (const char* p = list; *p; ++p) {
        if (*p != d) continue;
        ++position;
        size_t i = 0;
        while (i < wordLength && p[1 + i] && FoldCase(p[1 + i]) == FoldCase(word[i])) ++i;
        if (i == wordLength && (p[1 + i] == d || p[1 + i] == '\0')) return position;
    }
    return 0;
}

int FindTokenWithDelim(const char* list, const char* word, char delimiter) {
    if (!list || !word) return 0;
    // The pieces are compared where they stand in the list; no copy is needed.
    const std::string_view w(word);
    std::string_view rest(list);
    for (int piece = 1;; ++piece) {
        size_t end = rest.find(delimiter);
        if (end == std::string_view::npos) return rest == w ? piece : 0;
        if (rest.substr(0, end) == w) return piece;
        rest.remove_prefix(end + 1);
    }
}

void SortTokens(char* list, char delimiter, bool flIgnoreCase) {
    if (!list) return;
    char* out = list;
    while (*out && *out == delimiter) ++out;
    const size_t total = std::strlen(out);
    if (total == 0) return;

    char* copy = static_cast<char*>(GetMem(total + 1));
    if (!copy) return;  // no memory: the list stays as it was
    std::memcpy(copy, out, total + 1);

    // The item at p: its length, its delimiter included when it has one (only
    // the last item of the copy may end at the end mark instead).
    struct Item {
        size_t length;
        bool delimited;
    };
    auto itemAt = [delimiter](const char* p) {
        const char* end = StrChr(p, delimiter);
        return end ? Item{size_t(end - p + 1), true} : Item{std::strlen(p), false};
    };
    auto less = [flIgnoreCase](const char* a, const char* b, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(flIgnoreCase ? FoldCase(a[i]) : a[i]);
            unsigned char y = static_cast<unsigned char>(flIgnoreCase ? FoldCase(b[i]) : b[i]);
            if (x != y) return x < y;
            if (x == 0) return false;
        }
        return false;
    };

    size_t written = 0;
    size_t remaining = total;
    while (remaining > 0) {
        char* best = copy;
        Item bestItem = itemAt(copy);
        for (char* p = copy + bestItem.length; *p;) {
            Item item = itemAt(p);
            if (less(p, best, item.length)) best = p, bestItem = item;
            p += item.length;
        }
        std::memcpy(out + written, best, bestItem.length);
        written += bestItem.length;
        size_t after = remaining - size_t(best - copy) - bestItem.length;
        std::memmove(best, best + bestItem.length, after + 1);
        remaining -= bestItem.length;
        if (!bestItem.delimited && remaining > 0) out[written++] = delimiter;
    }
    // The output is one longer than the input only when the last item had no
    // delimiter and did not sort last; that list keeps its length and ends
    // without a delimiter again, so nothing is written beyond the caller's
    // text.
    if (written > total) --written;
    out[written] = '\0';
    PutMem(copy);
}
