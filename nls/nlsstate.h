// nlsstate.h - pieces shared by the sources of the catalogue module
// (nls.cpp, transconf.cpp); private to nls/, not part of the interface.
#ifndef VELKO_NLS_NLSSTATE_H
#define VELKO_NLS_NLSSTATE_H

#include "nls/nls.h"

// Size of the key buffer: "%d_%d" of any two ints with its end mark.
inline constexpr int NLS_KEY_SIZE = 32;

// The shared text "Error" of fetches that cannot be made; never released.
char* NlsErrorText();
// Closes the reference catalogues opened by the format check.
void NlsCloseReferences();
// Forgets the language table and the resolved language.
void NlsForgetLanguage();

#endif
