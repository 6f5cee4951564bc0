// nls.cpp - the translation catalogue: fetches by set and number or by key,
// the formatted forms with their format check, and the text-menu and
// template converters (see nls.h). Language resolution is in transconf.cpp.
#include "nls/nls.h"

#include <time.h>

#include <bit>
#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "db/dbtheld.h"
#include "memory/pool.h"
#include "nls/nlsformat.h"
#include "nls/nlsstate.h"

DbTHandle* pDrvCoreDB = nullptr;
DbTHandle* pPrtHelpDB = nullptr;
DbTHandle* pPrtCoreDB = nullptr;
char NlsBuf[NLS_BUF_SIZE];
char TmpKey[NLS_TMPKEY_SIZE];

namespace {

// Private state of the fetches; overwritten by the next call.
struct FetchState {
    // The shared miss text of fetches without a catalogue. Static, so that it
    // can neither fail to be made nor be released by a caller by mistake.
    char errorText[6] = "Error";
    // A value is read here before it is copied out (one byte more than the
    // value limit, so that a value without its end mark is still ended).
    char value[NLS_VALUE_SIZE + 1];
    // The key built from set and number: returned on a miss in modes 0 and 3.
    char key[NLS_KEY_SIZE];
};
FetchState fs;

// Writes v in decimal at p (room for 11 characters); the position after
// its last digit. Set and message numbers below 10,000, the rule, take
// their digits two at a time from a table.
char* PutDecimal(char* p, int v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    if (v < 0 || v >= 10000) return std::to_chars(p, p + 11, v).ptr;
    auto u = static_cast<unsigned>(v);
    if (u < 10) {
        *p = static_cast<char>('0' + u);
        return p + 1;
    }
    if (u < 100) {
        std::memcpy(p, kPairs + 2 * u, 2);
        return p + 2;
    }
    if (u < 1000) {
        *p = static_cast<char>('0' + u / 100);
        std::memcpy(p + 1, kPairs + 2 * (u % 100), 2);
        return p + 3;
    }
    std::memcpy(p, kPairs + 2 * (u / 100), 2);
    std::memcpy(p + 2, kPairs + 2 * (u % 100), 2);
    return p + 4;
}

// Puts c in front of the n characters held in w (the first character in
// its low byte, at most eight); false when w is full.
bool Prepend(uint64_t& w, int& n, char c) {
    if (n == 8) return false;
    w = (w << 8) | static_cast<unsigned char>(c);
    ++n;
    return true;
}

// Puts the decimal digits of v in front of the characters held in w, as
// Prepend; false when they do not fit.
bool PrependDecimal(uint64_t& w, int& n, unsigned v) {
    do {
        if (!Prepend(w, n, static_cast<char>('0' + v % 10))) return false;
        v /= 10;
    } while (v);
    return true;
}

// "set_number" with its end mark as the bytes of one word, on a
// little-endian machine, and its length; false when it takes more than
// eight bytes or a number is not positive.
bool KeyWord(int set, int number, uint64_t& w, int& n) {
    w = 0;  // the end mark
    n = 1;
    return std::endian::native == std::endian::little && set > 0 && number > 0 &&
           PrependDecimal(w, n, static_cast<unsigned>(number)) && Prepend(w, n, '_') &&
           PrependDecimal(w, n, static_cast<unsigned>(set));
}

// Builds "set_number" in the key buffer; its length with the end mark.
// A key of at most eight bytes with its end mark, the rule, is made in a
// register and written with one store: the lookup reads the key as words
// right away, and a read that spans several small stores would wait for
// all of them to reach the cache.
size_t BuildKey(int set, int number) {
    static_assert(2 * 11 + 2 <= NLS_KEY_SIZE, "two ints of 11 characters, '_' and the end mark");
    uint64_t w;
    int n;
    if (KeyWord(set, number, w, n)) {
        std::memcpy(fs.key, &w, sizeof w);
        return static_cast<size_t>(n);
    }
    char* p = PutDecimal(fs.key, set);
    *p++ = '_';
    p = PutDecimal(p, number);
    *p = '\0';
    return static_cast<size_t>(p - fs.key) + 1;
}

// The reload check of the fetches. A handle that refreshes asks its file's
// status at most once per tick of the system's coarse clock (a few
// milliseconds; reading that clock is no system call): the fetches of one
// burst, a menu's forty items, share one status query instead of making
// forty. A file is stamped with that same clock when it is written, so a
// change from outside within the tick of the query could not be told apart
// from the file as queried by the modification time the refresh rests on;
// the first fetch of the next tick queries again and sees it. A change that
// this process makes through any handle is seen by the very next fetch:
// every database file it replaces forces a new query.
struct Check {
    const DbTHandle* h = nullptr;  // the handle this entry is for, or none
    long long tick = -1;           // coarse clock at its last status query
    unsigned long writes = 0;      // DbFileWrites at that query
};
constexpr int kChecks = 8;  // a few handles are in use at a time
Check checks[kChecks];

long long CoarseTick() {
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME_COARSE, &ts) != 0) return -1;
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Refreshes h when the fetch is the first of its tick for it (see Check).
void RefreshForFetch(DbTHandle* h) {
    if (h->iFlags & DBT_NO_REFRESH) return;
    Check& c = checks[(reinterpret_cast<uintptr_t>(h) >> 4) % kChecks];
    long long tick = CoarseTick();
    unsigned long writes = velko_db::DbFileWrites();
    if (c.h == h && tick >= 0 && c.tick == tick && c.writes == writes) return;
    DbTUpDate(h);
    c = {h, tick, writes};
}

// A pool copy of len bytes of value, ended; none when the pool is exhausted.
char* PoolCopy(const char* value, size_t len) {
    auto* copy = static_cast<char*>(GetMem(len ? len : 1));
    if (copy) std::memcpy(copy, value, len);
    return copy;
}

// Copies text into out (NLS_VALUE_SIZE bytes) as a bounded string copy of
// at most len bytes: zero bytes fill the rest of those len bytes, and out
// is always ended within its size. A text that ends with its zero byte and
// holds no other, as a catalogue's texts do, is one plain copy.
void CopyOut(char* out, const char* text, size_t len) {
    if (len > NLS_VALUE_SIZE) len = NLS_VALUE_SIZE;
    size_t n = strnlen(text, len);
    if (n == len) {  // no end mark within len: one is added after it
        std::memmove(out, text, n);  // the key may lie in out itself
        out[n == NLS_VALUE_SIZE ? n - 1 : n] = '\0';  // cut: room for the end mark
        return;
    }
    std::memmove(out, text, n + 1);
    if (n + 1 < len) std::memset(out + n + 1, 0, len - n - 1);
}

// CopyOut of a value of len bytes (at most NLS_VALUE_SIZE) in the value
// buffer, for the case of nearly every fetch: its one zero byte is its last,
// so the bounded string copy is a plain copy of len bytes. Looks for a zero
// byte while it copies, sixteen bytes at a time; false, with out partly
// written, when there is one before the last byte or none at all (the
// caller then makes the bounded copy). One pass in place of a length search
// and a copy is what saves the time. The blocks run from the end, then the
// first sixteen bytes, overlapping, so that no read goes past the value.
bool CopyWhole(char* out, const char* text, size_t len) {
#if defined(__SSE2__)
    if (len < 16 || len > NLS_VALUE_SIZE || text[len - 1] != '\0') return false;
    const __m128i zero = _mm_setzero_si128();
    auto zeros = [&](size_t at) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), zero)));
    };
    auto copy = [&](size_t at) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)));
    };
    if (zeros(len - 16) != 1u << 15) return false;  // the last block: its last byte only
    copy(len - 16);
    size_t i = len - 16;
    for (; i >= 16; i -= 16) {
        if (zeros(i - 16)) return false;
        copy(i - 16);
    }
    if (i > 0) {  // the first i bytes, in the block at the start
        if (zeros(0) & ((1u << i) - 1)) return false;
        copy(0);
    }
    return true;
#else
    (void)out, (void)text, (void)len;
    return false;
#endif
}

bool IsOwnText(const char* text) { return text == fs.errorText || text == fs.key; }

}  // namespace

char* NlsErrorText() { return fs.errorText; }

char* NlsFetchString(DbTHandle* h, char* out, int mode, ...) {
    va_list ap;
    va_start(ap, mode);
    int set = 0, number = 0;
    const char* key = nullptr;
    if (mode == NLS_BY_NUMBER || mode == NLS_BY_NUMBER_OWNED) {
        set = va_arg(ap, int);
        number = va_arg(ap, int);
    } else if (mode == NLS_BY_KEY || mode == NLS_BY_KEY_2) {
        key = va_arg(ap, const char*);
        if (!key) {  // no key to look up, nor to give back on a miss
            va_end(ap);
            return fs.errorText;
        }
    } else {
        va_end(ap);
        return fs.errorText;
    }
    va_end(ap);

    if (!h && (key || set == 0 || number == 0)) return fs.errorText;
    size_t klen;
    if (key) {
        klen = std::strlen(key) + 1;
    } else {
        klen = BuildKey(set, number);
        key = fs.key;
    }
    // A value is read into the value buffer; a longer one gets a pool buffer
    // of its own (the value limit is never overrun).
    char* place = fs.value;
    int len = 0;
    if (h) {
        RefreshForFetch(h);
        len = velko_db::DbTGetRecordVHeld(h, key, klen, &place, NLS_VALUE_SIZE);
    }
    if (len > 0 && place == fs.value) fs.value[len] = '\0';

    if (mode == NLS_BY_NUMBER_OWNED) {
        if (len <= 0) return const_cast<char*>(key);
        if (place != fs.value) return place;  // the caller owns the long value's buffer
        char* copy = PoolCopy(fs.value, static_cast<size_t>(len));
        return copy ? copy : fs.errorText;
    }
    if (len <= 0) {
        if (out) CopyOut(out, key, std::strlen(key) + 1);
        return const_cast<char*>(key);
    }
    if (!out) {
        if (place != fs.value) return place;
        char* copy = PoolCopy(fs.value, static_cast<size_t>(len));
        return copy ? copy : fs.errorText;
    }
    if (place == fs.value && CopyWhole(out, place, static_cast<size_t>(len))) return out;
    CopyOut(out, place, static_cast<size_t>(len));
    if (place != fs.value) PutMem(place);
    return out;
}

void NlsReleaseText(char* text) {
    if (text && !IsOwnText(text)) PutMem(text);
}

// Format check ----------------------------------------------------------

namespace {

constexpr const char kCoreName[] = "CoreString";
constexpr const char kReferenceLang[] = "en_US";

// Language and catalogue name of a handle opened as "<dir>/<lang>/<name>"
// (with or without ".vdb"); false for a name of another shape.
bool SplitCatalogueName(const char* handleName, std::string_view& dir, std::string_view& lang,
                        std::string_view& name) {
    std::string_view all = handleName ? handleName : "";
    size_t slash = all.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return false;
    name = all.substr(slash + 1);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".vdb") name.remove_suffix(4);
    size_t before = all.rfind('/', slash - 1);
    size_t langStart = before == std::string_view::npos ? 0 : before + 1;
    lang = all.substr(langStart, slash - langStart);
    dir = all.substr(0, langStart);
    return !lang.empty() && !name.empty();
}

bool IsCoreCatalogue(DbTHandle* h) {
    if (h == pDrvCoreDB) return true;
    std::string_view dir, lang, name;
    if (SplitCatalogueName(h->pName, dir, lang, name)) return name == kCoreName;
    std::string_view all = h->pName ? h->pName : "";
    return all == kCoreName || all == "CoreString.vdb";
}

// Reference catalogues (the en_US catalogue of the same name), opened on
// first need and kept for the run, like the application's own handles.
struct Reference {
    std::string name;       // handle name of the reference
    DbTHandle* h = nullptr;
};
constexpr int kMaxReferences = 8;
Reference references[kMaxReferences];
int referenceNext = 0;

DbTHandle* ReferenceHandle(const std::string& refName) {
    for (Reference& r : references)
        if (r.h && r.name == refName) return r.h;
    Reference& slot = references[referenceNext];
    referenceNext = (referenceNext + 1) % kMaxReferences;
    DbTClose(slot.h);
    slot.name = refName;
    slot.h = DbTOpen(refName.c_str(), 0);
    return slot.h;
}

}  // namespace

void NlsCloseReferences() {
    for (Reference& r : references) {
        DbTClose(r.h);
        r = Reference();
    }
    referenceNext = 0;
}

int NlsTextFits(DbTHandle* h, const char* key, int set, int number, const char* text) {
    if (!text) return 0;
    std::string sig;
    if (!NlsFormatSignature(text, sig)) return 0;
    if (sig.empty()) return 1;
    if (!h) return 0;
    if (set > 0 && IsCoreCatalogue(h)) {
        if (const char* values = NlsCoreValues(set, number)) return NlsFormatFits(text, values);
    }
    // Otherwise the English catalogue of the same name is the reference: the
    // program was written against its texts.
    std::string_view dir, lang, name;
    if (!SplitCatalogueName(h->pName, dir, lang, name) || lang == kReferenceLang)
        return 1;  // this is the reference catalogue itself
    std::string refName(dir);
    refName += kReferenceLang;
    refName += '/';
    refName += name;
    std::string_view all = h->pName;
    if (all.size() > 4 && all.substr(all.size() - 4) == ".vdb") refName += ".vdb";
    DbTHandle* ref = ReferenceHandle(refName);
    int size = DbmTGetRecordSize(ref, key);
    if (size <= 0) return 0;  // nothing to compare with: no values are known
    std::string reference(static_cast<size_t>(size), '\0');
    DbmTGetRecord(ref, key, reference.data());
    reference.resize(strnlen(reference.data(), reference.size()));
    return NlsFormatFits(text, reference);
}

char* NlsFetchFormat(DbTHandle* h, int set, int number) {
    char* text = NlsFetchString(h, nullptr, NLS_BY_NUMBER_OWNED, set, number);
    if (text == fs.errorText) return PoolCopy(fs.errorText, sizeof fs.errorText);
    if (text == fs.key) return PoolCopy(fs.key, std::strlen(fs.key) + 1);
    char key[NLS_KEY_SIZE];
    snprintf(key, sizeof key, "%d_%d", set, number);
    if (NlsTextFits(h, key, set, number, text)) return text;
    PutMem(text);
    return PoolCopy(fs.errorText, sizeof fs.errorText);
}

namespace {

// Fetches set/number for use as a format: the text, or none when it is
// missing or does not fit the message's values (the caller then shows
// "Error"). The text is the caller's (NlsReleaseText).
char* FetchCheckedFormat(DbTHandle* h, int set, int number) {
    char key[NLS_KEY_SIZE];
    snprintf(key, sizeof key, "%d_%d", set, number);
    char* text = NlsFetchString(h, nullptr, NLS_BY_KEY, key);
    if (IsOwnText(text) || text == key) return nullptr;
    if (!NlsTextFits(h, key, set, number, text)) {
        PutMem(text);
        return nullptr;
    }
    return text;
}

// Formats the checked text of set/number into buf (size bytes, at least 1).
void FormatInto(char* buf, size_t size, DbTHandle* h, int set, int number, va_list ap) {
    char* text = FetchCheckedFormat(h, set, number);
    if (!text) {
        snprintf(buf, size, "%s", fs.errorText);
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The text's conversions were checked against the message's values.
    vsnprintf(buf, size, text, ap);
#pragma GCC diagnostic pop
    PutMem(text);
}

}  // namespace

void Nlsfprintf(FILE* stream, DbTHandle* h, int set, int number, ...) {
    if (!stream) return;
    char* text = FetchCheckedFormat(h, set, number);
    if (!text) {
        fputs(fs.errorText, stream);
        return;
    }
    va_list ap;
    va_start(ap, number);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The text's conversions were checked against the message's values.
    vfprintf(stream, text, ap);
#pragma GCC diagnostic pop
    va_end(ap);
    PutMem(text);
}

void Nlssprintf(char* buf, DbTHandle* h, int set, int number, ...) {
    if (!buf) return;
    va_list ap;
    va_start(ap, number);
    FormatInto(buf, NLS_BUF_SIZE, h, set, number, ap);
    va_end(ap);
}

void Nlssnprintf(char* buf, size_t size, DbTHandle* h, int set, int number, ...) {
    if (!buf || size == 0) return;
    va_list ap;
    va_start(ap, number);
    FormatInto(buf, size, h, set, number, ap);
    va_end(ap);
}
