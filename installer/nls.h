// Language choice, the installer's message catalogue and the agreement prompt.
//
// The installer speaks the language named by the environment variable "LANG".
// This module chooses that language, holds the installer's own message
// catalogue (six languages, 71 entries each) and shows the licence agreement
// (sixteen languages) as the first step of every run. It is separate from the
// library's translation catalogue (nls/) and does not use it.
//
// Calling sequence in the installer:
//   1. if (!UserAcceptedEULA(nullptr)) exit(0);   // first step of every run
//   2. message N in the run's language, anywhere later:
//        printf(nlsSetupStrCvt(SETUP_MSG_CANT_OPEN), pDir);   // with conversions
//        fputs(nlsSetupStrCvt(SETUP_MSG_CHOOSE), stdout);     // without any
//      Every entry is a printf format; an entry carries the same conversions,
//      in the same order, in all six languages, so the arguments that fit the
//      English text fit every translation.
//
// Language choice (both cached on first use, kept for the run):
//   - GetTargetNLSLang() maps "LANG" through the alias text pTransBuf to one of
//     sixteen language keys (en_US by default). Its first call cuts "LANG"
//     at the first "." in the environment itself, so getenv("LANG") and every
//     command started afterwards see the value without its codeset.
//   - nlsSetupStrCvt() chooses its table from "LANG" (cut at the first ".")
//     with a short list of its own: es_ES, it_IT, fr_FR, ge_GE and pr_BR choose
//     the translation, anything else (and an unset "LANG") English. So
//     "de_DE" gives the German agreement but English messages.
//
// Ownership: every text returned or declared here is static, read-only and
// lives for the whole run; callers never free or modify it.
//
// Message catalogue: entries 3, 21, 35, 49, 55, 56, 60, 62, 63, 65, 66, 67,
// 68, 69 and 70 are the messages the installer prints. All other entries are
// reserved: their numbers are kept free so that the printed entries keep their
// numbers, and their text is empty ("") in every language.
//
// Not re-entrant (module state is global, like the rest of the installer).
#pragma once

#include <array>

// Number of entries in each catalogue table; valid message numbers are
// 0 to NLS_SETUP_MSG_COUNT - 1.
inline constexpr int NLS_SETUP_MSG_COUNT = 71;

// The printed entries by name; the value is the entry's number.
enum SetupMsg {
    SETUP_MSG_CANT_OPEN = 3,       // a file or directory cannot be opened or made
    SETUP_MSG_NO_DISKS = 21,       // the distribution list is missing
    SETUP_MSG_NOT_ROOT = 35,       // the user is not root
    SETUP_MSG_WORK_SPACE = 49,     // not enough space in the work area
    SETUP_MSG_INSTALL_SPACE = 55,  // not enough space in the installation directory
    SETUP_MSG_SHARED_SPACE =
        56,  // not enough space where work area and installation share a file system
    SETUP_MSG_NO_VERSION = 60,  // the version query failed
    SETUP_MSG_OLD_DAEMON = 62,  // an old print daemon may be installed
    SETUP_MSG_CONTINUE = 63,    // the question whether to go on
    SETUP_MSG_NO_ISIZE = 65,    // the size file isize is missing
    SETUP_MSG_RUNNING = 66,     // running programs of the package
    SETUP_MSG_CHOOSE = 67,      // the choice at the running-program menu
    SETUP_MSG_WAIT = 68,        // its first item (wait)
    SETUP_MSG_QUIT = 69,        // its second item (quit)
    SETUP_MSG_SELECT = 70,      // its prompt
};

// Number of agreement texts, and of language keys in the alias text (the
// same sixteen keys, in another order).
inline constexpr int NLS_EULA_COUNT = 16;
inline constexpr int NLS_LANG_KEY_COUNT = 16;

// The language alias text: seventeen lines, each ending with a newline. A
// keyed line is "<key> = <names...>"; a line without "=" continues the keyed
// line above it. UTF-8.
extern const char pTransBuf[];

// The agreement key list, in the order of the agreement texts below:
// ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR,cs_CZ,fi_FI,hu_HU,nl_NL,no_NO,pl_PL,
// ru_RU,sv_SE,tr_TR,da_DK," (a delimited list, without the line break).
extern const char pEULALangList[];

// The catalogue's own language list: ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR"
// (a delimited list whose last item lacks its closing delimiter).
extern const char pSetupLangList[];

// Returns the run's language key (one of the sixteen keys of pTransBuf,
// "en_US" by default). Decided on the first call from "LANG" (unset: "en_US"):
// the first occurrence of the value in pTransBuf, as a plain case-sensitive
// substring, names the keyed line it belongs to. Never null.
const char* GetTargetNLSLang();

// Returns the text of catalogue entry `number` (0 to 70) in the run's catalogue
// language: a printf format, never null. A number outside 0 to 70 gives "".
const char* nlsSetupStrCvt(int number);

// Prints the agreement in the run's language (chosen by the key from
// GetTargetNLSLang in pEULALangList), followed by a blank, flushes standard
// output and reads the answer: one line of at most three characters from
// standard input (characters after the third, and their newline, stay unread
// for later questions). Returns true when the answer starts with "y" or "Y"; anything else, an
// empty line or the end of the input declines. The argument is not used.
bool UserAcceptedEULA(const char* pUnused);

// The six catalogue tables, indexed by message number (NLS_GERMAN[63]).
using NlsSetupTable = std::array<const char*, NLS_SETUP_MSG_COUNT>;
extern const NlsSetupTable NLS_ENGLISH;
extern const NlsSetupTable NLS_SPANISH;
extern const NlsSetupTable NLS_ITALIAN;
extern const NlsSetupTable NLS_FRENCH;
extern const NlsSetupTable NLS_GERMAN;
extern const NlsSetupTable NLS_PORTUGUESE;

// The sixteen agreement texts: UTF-8 with a byte-order mark (all but the
// Russian one begin with a newline before the mark), each ending with its
// language's question naming the answers "(y)" and "(n)", without a newline
// after it. Printed unchanged.
extern const char* const pEnglishEULA;
extern const char* const pSpanishEULA;
extern const char* const pItalianEULA;
extern const char* const pFrenchEULA;
extern const char* const pGermanEULA;
extern const char* const pPortugueseEULA;
extern const char* const pCzechEULA;
extern const char* const pFinnishEULA;
extern const char* const pHungarianEULA;
extern const char* const pDutchEULA;
extern const char* const pNorwegianEULA;
extern const char* const pPolishEULA;
extern const char* const pRussianEULA;
extern const char* const pSwedishEULA;
extern const char* const pTurkishEULA;
extern const char* const pDanishEULA;

// Test-only: forgets the cached language key and catalogue table, so that the
// next call of GetTargetNLSLang or nlsSetupStrCvt decides again from "LANG".
// The installer itself never calls it.
void NlsSetupResetCache();
