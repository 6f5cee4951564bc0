/* The pick screen's and the pass-phrase reader's interfaces compile as C11:
 * a C program can use them. */
#include <stddef.h>

#include "menus/passphrase.h"
#include "menus/screen.h"

int screen_headers_c_check(TextMenu* menu) {
    ScreenImage* image = GetTermInfo(NULL);
    uint32_t unavailable = 0;
    char* phrase = GetPassPhrase("Phrase: ");
    WriteString(image, "%d", SCREEN_MAX_COLUMNS);
    ProcessStateValue(menu, 0, NULL);
    WipePassPhrase(phrase);
    return PrintPickOneManyScreen(&menu->pItems[0], &unavailable, 0) + signo;
}
