/* The catalogue's interface compiles as C11: a C program can use it. */
#include "nls/nls.h"

int nls_header_c_check(void) {
    char* text = NlsFetchString(pDrvCoreDB, NULL, NLS_BY_NUMBER, 25, 1000);
    NlsReleaseText(text);
    return NLS_BUF_SIZE > 0 && TmpKey[0] == '\0';
}
