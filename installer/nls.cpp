// Language choice and the agreement prompt (see installer/nls.h).
#include "installer/nls.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/private.h"
#include "support/strings.h"
#include "support/tokens.h"

// Seventeen lines; the bytes of "français" and "español" are UTF-8.
const char pTransBuf[] =
    "en_US = en_US en english en_AU en_BW en_CA\n"
    "en_DK en_GB en_IE en_NZ en_SE en_ZA en_ZW\n"
    "pr_BR = pr_BR pt portuguese pt_BR pt_PT\n"
    "fr_FR = fr_FR fr fran\xc3\xa7"
    "ais french fr_BE fr_CA fr_CH fr\n"
    "it_IT = it_IT it italian\n"
    "ge_GE = ge_GE ge german de de_AT de_CH De_DE de_DE\n"
    "es_ES = es_ES es spanish espa\xc3\xb1"
    "ol es_AR es_BO es_CL es_CO es_CR es_EC es_GT es_MX es_NI es_PA es_PE es_PY es_SV "
    "es_UY es_VE\n"
    "cs_CZ = cs_CZ\n"
    "fi_FI = fi_FI finnish sv_FI\n"
    "hu_HU = hu_HU hungarian\n"
    "nl_NL = nl_NL nl_BE\n"
    "no_NO = nb_NO nn_NO no_NO norwegian nynorsk se_NO\n"
    "pl_PL = pl_PL\n"
    "ru_RU = ru_RU russian ru_UA\n"
    "sv_SE = sv_FI sv_SE\n"
    "tr_TR = tr_TR\n"
    "da_DK = da_DK danish dansk\n";

const char pEULALangList[] =
    ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR,cs_CZ,fi_FI,hu_HU,nl_NL,no_NO,pl_PL,ru_RU,sv_SE,tr_TR,"
    "da_DK,";
// Its last item has no closing delimiter; FindToken finds it all the same.
const char pSetupLangList[] = ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR";

namespace {

constexpr const char* kDefaultKey = "en_US";

// The module's cached choices, each made once per run (reset only by tests).
struct NlsState {
    // Language key from the alias text; empty until GetTargetNLSLang decides.
    // Keys are five characters; the room is for a longer first word, cut.
    char langKey[16] = "";
    // Catalogue table chosen by nlsSetupStrCvt; null until its first call.
    const NlsSetupTable* pTable = nullptr;
};
NlsState g_nls;

// "LANG" without its codeset part (everything from the first "."), or
// `fallback` when it is not set.
std::string LangWithoutCodeset(const char* fallback) {
    const char* value = getenv("LANG");
    std::string lang = value != nullptr ? value : fallback;
    if (size_t dot = lang.find('.'); dot != std::string::npos) lang.resize(dot);
    return lang;
}

// The key of the keyed line to which the first occurrence of `value` in the
// alias text belongs. The walk starts eight characters after the occurrence
// (past "<key> = " when the occurrence is a key itself), goes back to the
// nearest "=" and from there to the newline that opens its line; a "=" with
// no newline before it lies on the first line.
std::string_view KeyForValue(std::string_view value) {
    const std::string_view text(pTransBuf, sizeof pTransBuf - 1);
    const size_t found = text.find(value);
    if (found == std::string_view::npos) return kDefaultKey;
    size_t pos = found + 8;
    if (pos == text.size()) return kDefaultKey;
    // A short occurrence near the end would put the start past the text;
    // walk from its end instead, which keeps the walk inside the last line.
    if (pos > text.size()) pos = text.size();
    while (pos > 0 && text[--pos] != '=') {
    }
    if (text[pos] != '=') return kDefaultKey;
    while (pos > 0 && text[--pos] != '\n') {
    }
    if (text[pos] != '\n') return kDefaultKey;
    std::string_view key = text.substr(pos + 1);
    return key.substr(0, key.find_first_of(" ="));
}

}  // namespace

const char* GetTargetNLSLang() {
    if (g_nls.langKey[0] != '\0') return g_nls.langKey;
    const char* value = getenv("LANG");
    std::string lang = LangWithoutCodeset(kDefaultKey);
    // The environment itself keeps the shortened value, so that later readers
    // and the commands started later see it too.
    if (value != nullptr && lang.size() != strlen(value)) setenv("LANG", lang.c_str(), 1);
    const std::string_view key = KeyForValue(lang);
    const size_t n = std::min(key.size(), sizeof g_nls.langKey - 1);
    memcpy(g_nls.langKey, key.data(), n);
    g_nls.langKey[n] = '\0';
    return g_nls.langKey;
}

const char* nlsSetupStrCvt(int number) {
    if (g_nls.pTable == nullptr) {
        // Positions in pSetupLangList; everything else is English.
        static const NlsSetupTable* const kTables[] = {&NLS_ENGLISH, &NLS_SPANISH, &NLS_ITALIAN,
                                                       &NLS_FRENCH,  &NLS_GERMAN,  &NLS_PORTUGUESE};
        const int pos = FindToken(LangWithoutCodeset(kDefaultKey).c_str(), pSetupLangList);
        g_nls.pTable = (pos >= 1 && pos <= 6) ? kTables[pos - 1] : &NLS_ENGLISH;
    }
    if (number < 0 || number >= NLS_SETUP_MSG_COUNT) return "";
    return (*g_nls.pTable)[number];
}

void nlsSetupPrintf(int number, ...) {
    va_list ap;
    va_start(ap, number);
    std::vprintf(nlsSetupStrCvt(number), ap);
    va_end(ap);
}

std::string nlsSetupFormat(int number, ...) {
    va_list ap;
    va_start(ap, number);
    std::string text = velko::FormatV(nlsSetupStrCvt(number), ap);
    va_end(ap);
    return text;
}

bool UserAcceptedEULA(const char* /*pUnused*/) {
    // In the order of pEULALangList.
    static const char* const kTexts[NLS_EULA_COUNT] = {
        pEnglishEULA, pSpanishEULA, pItalianEULA,   pFrenchEULA, pGermanEULA,    pPortugueseEULA,
        pCzechEULA,   pFinnishEULA, pHungarianEULA, pDutchEULA,  pNorwegianEULA, pPolishEULA,
        pRussianEULA, pSwedishEULA, pTurkishEULA,   pDanishEULA};
    const int pos = FindToken(GetTargetNLSLang(), pEULALangList);
    const char* text = (pos >= 1 && pos <= NLS_EULA_COUNT) ? kTexts[pos - 1] : pEnglishEULA;
    printf("%s ", text);
    fflush(stdout);
    char answer[4];
    if (Gets(answer, sizeof answer) == nullptr) return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

void NlsSetupResetCache() {
    g_nls.langKey[0] = '\0';
    g_nls.pTable = nullptr;
}
