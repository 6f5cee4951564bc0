// nlsconvert.cpp - texts filled from the core catalogue (templates, text-menu
// items), redirects of help texts and the checksum text (see nls.h).
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "memory/pool.h"
#include "nls/nls.h"
#include "commands/fsutil.h"
#include "support/strings.h"

namespace {

// Set of the text-menu messages the converters fetch.
constexpr int kMenuSet = 25;
constexpr char kRedirectSuffix[] = ".redirect";

// The checksum text of the last NlsCalcStrVal: 16 digits and the end mark.
char checksum[17];

// Fetches set/number of the core catalogue (mode 0) cut to size - 1
// characters into buf; a missing message gives its key text.
void FetchCut(int set, int number, char* buf, size_t size) {
    char value[NLS_VALUE_SIZE];
    const char* text = NlsFetchString(pDrvCoreDB, value, NLS_BY_NUMBER, set, number);
    snprintf(buf, size, "%s", text);
}

// Fills one field of each item with a new pool copy of message
// 25/(first + i), at most NLS_ITEM_TEXT_SIZE - 1 characters.
template <typename Field>
int ConvertItems(TextMenuItem* items, int first, int count, Field field) {
    for (int i = 0; items && i < count; ++i) {
        char text[NLS_ITEM_TEXT_SIZE];
        FetchCut(kMenuSet, first + i, text, sizeof text);
        field(items[i], SaveStr_(text));
    }
    return count;
}

}  // namespace

char* NlsGuiStrCvt(const char* tmpl, int set, char* out, int size) {
    if (!out || size <= 0) return out;
    std::memset(out, 0, static_cast<size_t>(size));
    if (!tmpl) return out;
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    int k = 0;
    for (const char* p = tmpl; *p && n < room; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            char text[NLS_GUI_TEXT_SIZE];
            FetchCut(set, ++k, text, sizeof text);
            size_t len = std::strlen(text);
            if (len > room - n) len = room - n;
            std::memcpy(out + n, text, len);
            n += len;
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    return out;
}

char* NlsTtyMenuCvt(char** place, int number) {
    char text[NLS_VALUE_SIZE];
    FetchCut(kMenuSet, number, text, sizeof text);
    char* copy = SaveStr_(text);
    if (place) *place = copy;
    return copy;
}

int NlsTtyMenuItemCvt(TextMenuItem* items, int first, int count) {
    return ConvertItems(items, first, count,
                        [](TextMenuItem& item, char* text) { item.pText = text; });
}

int NlsTtyMenuItemStateCvt(TextMenuItem* items, int first, int count) {
    return ConvertItems(items, first, count,
                        [](TextMenuItem& item, char* text) { item.pStateList = text; });
}

int NlsTtyMenuItemPromptCvt(TextMenuItem* items, int first, int count) {
    return ConvertItems(items, first, count,
                        [](TextMenuItem& item, char* text) { item.pPrompt = text; });
}

char* FindRedirect(char* text) {
    if (!text) return nullptr;
    char* mark = std::strstr(text, "$$");
    if (!mark) return nullptr;
    char* dot = std::strchr(mark + 2, '.');
    if (!dot || strncasecmp(dot, kRedirectSuffix, sizeof kRedirectSuffix - 1) != 0) return nullptr;
    *dot = '\0';
    return mark + 2;
}

char* CheckForRedirect(char* buf) {
    char* name = FindRedirect(buf);
    if (!name) return nullptr;
    size_t len = std::strlen(name);
    if (len >= NLS_TMPKEY_SIZE) {
        name[len] = '.';  // no redirect after all: the text stays as it was
        return nullptr;
    }
    std::memcpy(TmpKey, name, len + 1);
    // Without a help catalogue the record counts as missing: the buffer gets
    // the name, as it does for a record the catalogue lacks.
    if (pPrtHelpDB)
        NlsFetchString(pPrtHelpDB, buf, NLS_BY_KEY, TmpKey);
    else
        std::memmove(buf, TmpKey, len + 1);
    return TmpKey;
}

char* NlsCalcStrVal(const char* text) {
    uint32_t plain = 0, weighted = 0;
    uint32_t i = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        ++i;
        // Characters count as signed 8-bit values; both sums wrap at 32 bits.
        uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        plain += c;
        weighted += i * i * c;
    }
    snprintf(checksum, sizeof checksum, "%08X%08X", static_cast<unsigned>(weighted),
             static_cast<unsigned>(plain));
    return checksum;
}
