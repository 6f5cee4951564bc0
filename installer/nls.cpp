// Language choice and the agreement prompt (see installer/nls.h).
#include "installer/nls.h"

const char pTransBuf[] = "";
const char pEULALangList[] =
    ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR,cs_CZ,fi_FI,hu_HU,nl_NL,no_NO,pl_PL,ru_RU,sv_SE,tr_TR,"
    "da_DK,";
const char pSetupLangList[] = ",en_US,es_ES,it_IT,fr_FR,ge_GE,pr_BR,";

const char* GetTargetNLSLang() {
    return "en_US";
}

const char* nlsSetupStrCvt(int number) {
    if (number < 0 || number >= NLS_SETUP_MSG_COUNT) return "";
    return NLS_ENGLISH[number];
}

bool UserAcceptedEULA(const char* /*pUnused*/) {
    return false;
}

void NlsSetupResetCache() {}
