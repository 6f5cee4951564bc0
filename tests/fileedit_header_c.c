/* The in-place editing interface compiles as C11: a C program can use it. */
#include "support/fileedit.h"

int fileedit_header_c_check(void) {
    char tmpl[] = "%#1: ";
    return FileInsert("notes", "txt", tmpl) == 0 && FILEEDIT_NAME_SIZE == sizeof Fn &&
           OpenIOFiles("notes", "") != NULL && ReplaceInputFile() == 0;
}
