/* The text-menu engine's interface compiles as C11: a C program can describe
 * and run a menu. */
#include <stddef.h>

#include "menus/textmenu.h"

static int menus_header_c_done(TextMenu* menu, TextMenuItem* item) {
    (void)menu;
    (void)item;
    return 0;
}

int menus_header_c_check(void) {
    static TextMenuItem items[] = {
        {"~x Exit", TMK_LEAVE, TMS_NORMAL, NULL, NULL, NULL, {0}, {0}, {0}, menus_header_c_done, 0, NULL, -1, 0,
         NULL, 0},
        {NULL, 0, 0, NULL, NULL, NULL, {0}, {0}, {0}, NULL, 0, NULL, -1, 0, NULL, 0},
    };
    static TextMenu menu = {"Menu", 1, NULL, NULL, NULL, NULL, items, TMF_EMPTY_SELECTS};
    flExitTextMenu = false;
    return InitMenu(&menu) + ValidateEntry("42", "d(1,99)") + (pTtyHtmlHelp == NULL);
}
