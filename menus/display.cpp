// display.cpp - a menu as a page of plain lines for an 80-column terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/syscmd.h"
#include "menus/menuinternal.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/tokens.h"

namespace {

constexpr int kPageWidth = 80;

// Items of kind 4 or more that are not letter items take a key number.
bool TakesNumber(const TextMenuItem* item) {
    return item->kind >= TMK_APPLY && !IsLetterItem(item);
}

// Column count of a grid or spacer item: its value, 3 for 0; kept within
// the page so that every cell has room for its number.
int Columns(const TextMenuItem* item) {
    int columns = item->value.i;
    if (columns <= 0) columns = 3;
    // With the cap at 20 columns a cell is never narrower than 4 characters, so the index cell - 2
    // in PrintMenuBarItem stays inside the text. A value of 0 gives 3 columns of 80 / 3 = 26
    // characters.
    if (columns > kPageWidth / 4) columns = kPageWidth / 4;
    return columns;
}

void PrintBlanks(int count) {
    for (int i = 0; i < count; ++i) std::fputc(' ', stdout);
}

// The value of a choice or entry item after its dot leader.
void PrintValue(TextMenuItem* item, int valueColumn) {
    for (int i = item->textLen; i < valueColumn; ++i) std::fputc('.', stdout);
    char text[MENU_MSG_SIZE];
    switch (item->kind) {
        case TMK_CHOICE: {
            char* state = item->pStateList ? GetTokenN(item->pStateList, ",", item->value.i + 1) : nullptr;
            item->pCurState = state;
            // The first character of a state can be a mark. An absent or unavailable state shows
            // empty brackets; the mark of an available one is stepped over and not printed.
            if (state && state[0] != TEXTMENU_STATE_UNAVAILABLE)
                std::printf(" [%i. %s]", item->value.i + 1,
                            state + (state[0] == TEXTMENU_STATE_AVAILABLE ? 1 : 0));
            else
                std::fputs(" [ ]", stdout);
            break;
        }
        case TMK_MULTI:
            std::fputs(FetchMenuMsg(MSG_SET_MENU, MSG_MULTI_OPEN, text), stdout);
            if (item->value.i == 1) {
                std::fputs(FetchMenuMsg(MSG_SET_MENU, MSG_MULTI_FIRST, text), stdout);
            } else {
                // Bit n stands for the printed number n + 1, so 6 (binary 110) gives 2,3 and 0
                // gives nothing. The unsigned type makes the shift bring in zeros, which ends the
                // loop for a negative value too.
                unsigned bits = static_cast<unsigned>(item->value.i);
                const char* separator = "";
                for (int bit = 0; bits > 0; ++bit, bits >>= 1) {
                    if (bits & 1) {
                        std::printf("%s%d", separator, bit + 1);
                        separator = ",";
                    }
                }
            }
            std::fputs("]", stdout);
            break;
        case TMK_NAME:
        case TMK_TEXT:
            std::printf(" [%s]", item->value.text ? item->value.text : "");
            break;
        case TMK_INTEGER:
            std::printf(" [%i]", item->value.i);
            break;
        case TMK_DECIMAL:
            std::printf(" [%.3f]", static_cast<double>(item->value.f));
            break;
        default:
            break;
    }
}

}  // namespace

// Prints the items that follow a grid or spacer item and moves the caller's index and number
// along, so that PrintMenu goes on behind the last one taken. That item is returned because its
// state decides about the closing line end.
TextMenuItem* PrintMenuBarItem(TextMenuItem* item, int kind, int* index, int* number) {
    int columns = Columns(item);
    int cell = kPageWidth / columns;
    int used = 0;
    // Looking ahead at item[1] needs the item array to end with an item without a text. A grid
    // runs to that end, a spacer only over the labels directly after it.
    while (item[1].pText && (kind == TMK_GRID || (kind == TMK_SPACER && item[1].kind == TMK_LABEL))) {
        ++item;
        ++*index;
        if (kind == TMK_SPACER || item->kind == TMK_GRID) {
            std::fputs("\n", stdout);
            columns = Columns(item);
            cell = kPageWidth / columns;
            used = 0;
            continue;
        }
        int len = static_cast<int>(std::strlen(item->pText));
        // A text too long for the rest of the page or for its cell starts a new line. With 3
        // columns a cell is 26 wide, so a text over 21 characters is moved unless the line is
        // still empty.
        if (len + used > kPageWidth || (used != 0 && len > cell - 5)) {
            std::fputs("\n", stdout);
            used = 0;
        }
        // Counting comes before the hidden test, so a hidden item uses up its number and the items
        // after it keep theirs whether it is shown or not.
        if (TakesNumber(item)) ++*number;
        if (item->state == TMS_HIDDEN) continue;
        int pad = cell - len - 5;
        char head[16];
        std::string text;
        if (IsLetterItem(item)) {
            std::snprintf(head, sizeof head, " %c) ", item->key);
            text = std::string(head) + LetterItemText(item);
            text.append(pad + 2 > 1 ? pad + 2 : 1, ' ');
            text += ' ';
        } else {
            std::snprintf(head, sizeof head, "%2i) ", *number);
            text = std::string(head) + item->pText;
            text.append(pad > 1 ? pad : 1, ' ');
        }
        // The cell is cell - 1 characters, its last one a blank.
        text.resize(static_cast<size_t>(cell - 1), ' ');
        text[static_cast<size_t>(cell - 2)] = ' ';
        std::fputs(text.c_str(), stdout);
        if (len > cell - columns) {
            std::fputs("\n", stdout);
            used = 0;
        } else {
            used += cell;
        }
    }
    return item;
}

int PrintMenu(TextMenu* menu, int valueColumn, int titleLength) {
    // The clear command writes control codes: only for a terminal, and with
    // its output left to the terminal (SYSCMD_RAW: no redirection). "-x" keeps
    // the terminal's scroll-back, so earlier pages can still be scrolled to;
    // a clear without it (or a terminal it does not know) says why on its
    // standard error, which is not the user's business here.
    if ((menu->flags & TMF_CLEAR_SCREEN) && isatty(STDOUT_FILENO) && TestCmd(CMD_CLEAR)) {
        std::fflush(stdout);
        SysCmd(CMD_CLEAR, SYSCMD_RAW, "-x 2>/dev/null");
    }
    const char* title = menu->pTitle ? menu->pTitle : "";
    switch (menu->titleLayout) {
        case 0:
            std::printf("\f\n%s:\n\n", title);
            break;
        case 1:
            std::fputs("\f\n", stdout);
            if (titleLength <= kPageWidth) PrintBlanks((kPageWidth - titleLength) / 2);
            std::printf("%s\n\n", title);
            break;
        case 2:
            std::fputs("\f\n", stdout);
            if (titleLength < kPageWidth) PrintBlanks(kPageWidth - titleLength);
            std::printf("%s\n\n", title);
            break;
        default:
            break;
    }
    const char* lineEnd = (menu->flags & TMF_SINGLE_SPACED) ? "" : "\n";
    int number = 0;
    int count = MenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        TextMenuItem* item = &menu->pItems[i];
        TextMenuItem* last = item;
        bool printed = true;
        if (item->kind == TMK_SUBMENU) {
            // Numbered like every other item, so that the number shown is the
            // key that selects it; a letter submenu item shows its letter.
            if (TakesNumber(item)) ++number;
            if (TextMenu* sub = ValidateMenu(menu, i)) {
                const char* title = sub->pTitle ? sub->pTitle : "";
                if (IsLetterItem(item))
                    std::printf(" %c) %s ", item->key, title);
                else
                    std::printf("%2i) %s ", number, title);
            } else {
                printed = false;
            }
        } else if (item->kind == TMK_SPACER || item->kind == TMK_GRID) {
            last = PrintMenuBarItem(item, item->kind, &i, &number);
        } else if (item->kind == TMK_LABEL) {
            std::printf("%s ", item->pText);
        } else {
            if (TakesNumber(item)) ++number;
            if (item->state == TMS_DIMMED)
                std::printf("%*s  %s ", 2, " ", item->pText);
            else if (item->state == TMS_HIDDEN)
                printed = false;
            else if (IsLetterItem(item))
                std::printf(" %c) %s ", item->key, LetterItemText(item));
            else
                std::printf("%2i) %s ", number, item->pText);
            if (item->kind >= TMK_CHOICE && item->state != TMS_HIDDEN) PrintValue(item, valueColumn);
        }
        if (printed && last->state != TMS_HIDDEN) std::printf("\n%s", lineEnd);
    }
    char prompt[4][MENU_MSG_SIZE];
    if (const char* notice = TakeMenuNotice()) {
        // A line of its own, whether the prompt starts a line or not.
        FetchMenuMsg(MSG_SET_MENU, MSG_PROMPT, prompt[0]);
        std::printf("\n%s%s", notice, prompt[0][0] == '\n' ? "" : "\n");
    }
    FetchMenuMsg(MSG_SET_MENU, MSG_HINT_STORE, prompt[1]);
    FetchMenuMsg(MSG_SET_MENU, MSG_HINT_HELP, prompt[2]);
    FetchMenuMsg(MSG_SET_MENU, MSG_HINT_EXIT, prompt[3]);
    Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_PROMPT,
               (menu->flags & (TMF_STORE_ASK | TMF_STORE_SETTINGS)) ? prompt[1] : "",
               (menu->flags & TMF_HELP) ? prompt[2] : "",
               (menu->flags & TMF_EMPTY_SELECTS) ? "" : prompt[3]);
    std::fflush(stdout);
    return count;
}
