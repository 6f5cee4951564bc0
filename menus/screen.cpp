// screen.cpp - the screen image, the message box and the pick screen.
#include "menus/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "memory/pool.h"
#include "menus/menuinternal.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "support/strings.h"
#include "support/textfile.h"
#include "support/tokens.h"

ScreenImage* pCurImage = nullptr;
int CurScreenCol = 0;
char CurrentSelection[SCREEN_SELECTION_MAX + 1];
char CurLineBuf[SCREEN_MAX_WIDTH + 1];
char* VPATTYMENU_SAVE = nullptr;
char* VPATTYMENU_CANCEL = nullptr;
char* VPATTYMENU_CURSEL = nullptr;
char* VPATTYMENU_CURSELTRUNC = nullptr;
char* VPATTYMENU_OPTION = nullptr;
char* ERR_MINTERMSIZE1 = nullptr;
char* ERR_MINTERMSIZE2 = nullptr;
char* ERR_MINTERMSIZE3 = nullptr;

namespace {

// Catalogue numbers of the pick screen (set 25).
enum : int {
    MSG_PICK_SAVE = 201,        // accept line; its first character is the accept key
    MSG_PICK_CANCEL = 202,      // cancel line; its first character is the cancel key
    MSG_PICK_CURSEL = 203,      // selection line, one "%s"
    MSG_PICK_CURSELTRUNC = 204, // the same for a cut selection
    MSG_PICK_OPTION = 205,      // input prompt on the bottom row
    MSG_SIZE_TOO_SMALL = 206,   // terminal too small, no values
    MSG_SIZE_HAVE = 207,        // the terminal's width and height
    MSG_SIZE_NEED = 208         // the width and rows needed
};

constexpr int kFormatMax = 511;  // characters of one WriteString
constexpr const char* kStateDelims = ",";
// Columns between two state columns beside the texts: marker, number, gap.
constexpr int kColumnExtra = 7;

// The column layout of the pick screen, made on its first page (and again
// when the terminal's size changed) and used by its following pages.
struct PickLayout {
    int widths[SCREEN_MAX_COLUMNS + 1];  // one more, always 0, ends the fit loop
    int rows = 0;                        // states per column
    int width = 0;                       // the image size the layout was made for
    int height = 0;
};
PickLayout g_layout;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A positive number from the environment, or 0.
int EnvSize(const char* name) {
    const char* v = getenv(name);
    if (!v || !*v) return 0;
    char* end;
    long n = strtol(v, &end, 10);
    return *end == '\0' && n > 0 && n <= 100000 ? static_cast<int>(n) : 0;
}

// Cell index of the image's write position.
size_t WriteStart(const ScreenImage* image) {
    int row = image->writeRow < 1 || image->writeRow > image->height ? 1 : image->writeRow;
    int col = image->writeCol < 0 || image->writeCol > image->width ? 0 : image->writeCol;
    return static_cast<size_t>(row - 1) * image->width + col;
}

// Copies text into the cells from the write position (see WriteString).
void PutCells(ScreenImage* image, std::string_view text) {
    if (!image || !image->cells) return;
    const size_t total = static_cast<size_t>(image->width) * image->height;
    const size_t at = WriteStart(image);
    if (at >= total) return;
    const size_t n = std::min(text.size(), total - at);
    memcpy(image->cells + at, text.data(), n);
}

// WriteString at (col, row) with a literal text (a catalogue text that is
// a format without values was checked by the catalogue: it has none).
void PutAt(ScreenImage* image, int col, int row, std::string_view text) {
    SetPosition(image, col, row);
    PutCells(image, text);
}

int TextLength(const char* text) { return text ? static_cast<int>(strlen(text)) : 0; }

// The five frame texts, fetched once as formats fit for their values.
void FetchFrameTexts() {
    if (VPATTYMENU_SAVE) return;
    VPATTYMENU_SAVE = NlsFetchFormat(pDrvCoreDB, MSG_SET_MENU, MSG_PICK_SAVE);
    VPATTYMENU_CANCEL = NlsFetchFormat(pDrvCoreDB, MSG_SET_MENU, MSG_PICK_CANCEL);
    VPATTYMENU_CURSEL = NlsFetchFormat(pDrvCoreDB, MSG_SET_MENU, MSG_PICK_CURSEL);
    VPATTYMENU_CURSELTRUNC = NlsFetchFormat(pDrvCoreDB, MSG_SET_MENU, MSG_PICK_CURSELTRUNC);
    VPATTYMENU_OPTION = NlsFetchFormat(pDrvCoreDB, MSG_SET_MENU, MSG_PICK_OPTION);
}

// Formats a catalogue text that has been checked to take one "%s".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void PutSelection(ScreenImage* image, const char* format, const char* selection) {
    char line[kFormatMax + 1];
    snprintf(line, sizeof line, format ? format : "%s", selection);
    PutCells(image, line);
}
#pragma GCC diagnostic pop

// The bit of state n in a 32-bit state set; 0 for states past the set.
uint32_t StateBit(int n) { return n >= 0 && n < 32 ? uint32_t{1} << n : 0; }

// State n (from 0) of the item, marker included, in the token buffer.
const char* StateText(TextMenuItem* item, int n) {
    return item->pStateList ? GetTokenN(item->pStateList, kStateDelims, n + 1) : nullptr;
}

// The item's whole selection for the selection line: the current state of
// a single choice, the chosen states of a multiple choice (each followed by
// a blank), at most SCREEN_SELECTION_MAX characters.
void BuildSelection(TextMenuItem* item) {
    CurrentSelection[0] = '\0';
    size_t len = 0;
    auto add = [&](const char* state, bool blank) {
        if (!state || !*state) return;
        for (const char* p = state + 1; *p && len < SCREEN_SELECTION_MAX; ++p) CurrentSelection[len++] = *p;
        if (blank && len < SCREEN_SELECTION_MAX) CurrentSelection[len++] = ' ';
        CurrentSelection[len] = '\0';
    };
    if (item->kind == TMK_CHOICE) {
        add(StateText(item, item->value.i), false);
        return;
    }
    for (int n = 0; n < 32 && n < item->stateCount; ++n)
        if (static_cast<uint32_t>(item->value.i) & StateBit(n)) add(StateText(item, n), true);
}

// Prints the three size messages, waits for one character; -1.
int TooSmall(int width, int height, int need_width) {
    Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_SIZE_TOO_SMALL);
    Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_SIZE_HAVE, width, height);
    Nlsfprintf(stdout, pDrvCoreDB, MSG_SET_MENU, MSG_SIZE_NEED, need_width, SCREEN_MIN_ROWS);
    fflush(stdout);
    (void)!scanf("%*c");
    return -1;
}

// Lays the item's states out for the image's size; false (after the size
// messages) when the terminal is too small for them.
bool MakeLayout(ScreenImage* image, TextMenuItem* item) {
    std::fill(std::begin(g_layout.widths), std::end(g_layout.widths), 0);
    g_layout.width = image->width;
    g_layout.height = image->height;
    int widest = GetColumnWidths(image, item, g_layout.widths);
    g_layout.rows = image->height - 6;
    int needed = widest / 2 + 20;
    int frame = TextLength(VPATTYMENU_SAVE) + TextLength(VPATTYMENU_CANCEL);
    if (g_layout.rows <= 0 || image->width < frame || image->width < needed) {
        g_layout.rows = 0;
        TooSmall(image->width, image->height, std::max(frame, needed));
        return false;
    }
    return true;
}

// The key of an accept or cancel line: its first character; when the
// catalogue gives none fit (a missing text shows its key, "25_201", whose
// digit would take a state number), the letter fallback.
char PickKey(const char* text, char fallback) {
    if (!text || !text[0] || std::isdigit(static_cast<unsigned char>(text[0]))) return fallback;
    return text[0];
}

// Copies the line typed (or the first input) into LineBuf.
void ReadInput(const char*& input) {
    if (input && *input) {
        snprintf(LineBuf, sizeof LineBuf, "%s", input);
        input = nullptr;
        return;
    }
    input = nullptr;
    ReadLineOrEnd();
}

// Whether state n (from 0) may be chosen: in the list and the set, not
// marked unavailable on a page shown or in the list itself.
bool Choosable(TextMenuItem* item, int n, uint32_t unavailable) {
    if (n < 0 || n >= item->stateCount || !StateBit(n) || (unavailable & StateBit(n))) return false;
    const char* state = StateText(item, n);
    return state && state[0] != TEXTMENU_STATE_UNAVAILABLE;
}

// Sets the item's value after a change: the previous value is kept, the
// current state text looked up again, the effects applied and the callback
// called.
void ChangeValue(TextMenu* menu, int index, int value) {
    TextMenuItem* item = &menu->pItems[index];
    item->prevValue.i = item->value.i;
    item->value.i = value;
    if (item->kind == TMK_CHOICE) item->pCurState = const_cast<char*>(StateText(item, value));
    ProcessStateFormat(menu, index);
    if (item->callback) item->callback(menu, item);
}

}  // namespace

// ---- Terminal ------------------------------------------------------------

ScreenImage* GetTermInfo(ScreenImage* image) {
    int width = 0;
    int height = 0;
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
        width = ws.ws_col;
        height = ws.ws_row;
    }
    if (width <= 0) width = EnvSize("COLUMNS");
    if (height <= 0) height = EnvSize("LINES");
    if (width <= 0) width = SCREEN_DEFAULT_WIDTH;
    if (height <= 0) height = SCREEN_DEFAULT_HEIGHT;
    width = Clamp(width, 1, SCREEN_MAX_WIDTH);
    height = Clamp(height, 1, SCREEN_MAX_HEIGHT);

    bool fresh = image == nullptr;
    if (fresh) {
        image = static_cast<ScreenImage*>(GetMem(sizeof(ScreenImage)));
        if (!image) return nullptr;
    }
    if (fresh || !image->cells || image->width != width || image->height != height) {
        char* cells = static_cast<char*>(GetMem(static_cast<size_t>(width) * height));
        if (!cells) {
            if (fresh) PutMem(image);
            return fresh ? nullptr : image;
        }
        memset(cells, ' ', static_cast<size_t>(width) * height);
        PutMem(image->cells);
        image->cells = cells;
        image->width = width;
        image->height = height;
    }
    return image;
}

void ClearScreen(ScreenImage* image) {
    if (image && image->cells) memset(image->cells, ' ', static_cast<size_t>(image->width) * image->height);
    fputs("\x1b[H\x1b[2J", stdout);
    fflush(stdout);
}

void MoveCursor(ScreenImage* /*image*/, int col, int row) {
    printf("\x1b[%d;%dH", std::max(row, 0) + 1, std::max(col, 0) + 1);
    fflush(stdout);
}

// ---- Image ---------------------------------------------------------------

void SetPosition(ScreenImage* image, int col, int row) {
    if (!image) return;
    image->writeCol = col;
    image->writeRow = row;
}

void SetOvlInfo(ScreenImage* image, int col, int row, int width, int height) {
    if (!image) return;
    image->boxCol = col;
    image->boxRow = row;
    image->boxWidth = width;
    image->boxHeight = height;
}

void WriteString(ScreenImage* image, const char* format, ...) {
    if (!image || !format) return;
    char text[kFormatMax + 1];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) return;
    PutCells(image, std::string_view(text, std::min(n, kFormatMax)));
}

void FillArea(ScreenImage* image, int col, int row, int w, int h, int c) {
    if (!image || !image->cells) return;
    for (int r = std::max(row, 0); r < row + h && r < image->height; ++r)
        for (int x = std::max(col, 0); x < col + w && x < image->width; ++x)
            image->cells[static_cast<size_t>(r) * image->width + x] = static_cast<char>(c);
}

int Refresh(ScreenImage* image) {
    if (!image || !image->cells) return 0;
    const size_t total = static_cast<size_t>(image->width) * image->height;
    size_t at = 0;
    for (int row = 0; row < image->height && at < total; ++row) {
        int len = 0;
        while (len < image->width && at < total) {
            char c = image->cells[at];
            if (c == '\n') {
                ++at;
                break;
            }
            // The last cell of the screen stays unwritten: writing it would
            // make the terminal scroll.
            if (at == total - 1) {
                ++at;
                break;
            }
            CurLineBuf[len++] = c;
            ++at;
        }
        CurLineBuf[len] = '\0';
        // Every row starts at the start of its own screen row, whatever the
        // row before it held.
        printf("\x1b[%d;1H%s", row + 1, CurLineBuf);
    }
    fflush(stdout);
    return 0;
}

void Overlay(ScreenImage* image, const char* text, int wait) {
    if (!image) return;
    const int x = image->boxCol;
    const int y = image->boxRow;
    const int w = std::max(image->boxWidth, 0);
    const int h = image->boxHeight;
    const int saved_col = image->writeCol;
    const int saved_row = image->writeRow;
    const char* p = text ? text : "";
    const std::string_view stars_all(
        "****************************************************************************************"
        "****************************************************************************************");
    auto stars = [&](int n) {
        for (; n > 0; n -= static_cast<int>(stars_all.size()))
            fwrite(stars_all.data(), 1, std::min<size_t>(n, stars_all.size()), stdout);
    };

    MoveCursor(image, x, y);
    stars(w + 4);
    fputs("\n", stdout);
    bool ended = false;
    int line = 1;
    for (; line <= h + 3 && !ended; ++line) {
        MoveCursor(image, x, y + line);
        fputs("* ", stdout);
        int k = 0;
        for (; k < w && *p && *p != '\n'; ++k) fputc(*p++, stdout);
        // A newline ends the line and the text goes on after it.
        if (*p == '\n') ++p;
        for (; k < w; ++k) fputc(' ', stdout);
        fputs(" *", stdout);
        if (!*p) ended = true;
    }
    int next = y + line;  // the row after the last text line
    if (ended) {
        if (wait) {
            MoveCursor(image, x, next);
            fputs("* Press enter", stdout);
            for (int k = 13; k < w + 3; ++k) fputc(' ', stdout);
            fputs("*", stdout);
            MoveCursor(image, x, next + 1);
        } else {
            MoveCursor(image, x, next);
        }
        stars(w + 4);
    }
    if (wait) {
        MoveCursor(image, x + 15, next);
        (void)!scanf("%*c");
    }
    MoveCursor(image, saved_col, saved_row);
}

void NumberScreen(ScreenImage* image) {
    if (!image || !image->cells) return;
    const size_t cells = std::min<size_t>(static_cast<size_t>(image->width) * image->height, 80 * 24);
    for (size_t k = 0; k < cells; ++k) image->cells[k] = static_cast<char>('0' + k % 10);
}

// ---- Pick screen ---------------------------------------------------------

int GetColumnWidths(ScreenImage* image, TextMenuItem* item, int* widths) {
    if (!image || !item || !widths || !item->pStateList) return 0;
    const int rows = image->height - 6;
    if (rows < 1) return 0;
    int widest = 0;
    int k = 0;
    SetTokenBuf(item->pStateList);
    for (char* state = GetToken(nullptr, kStateDelims); state; state = GetToken(nullptr, kStateDelims), ++k) {
        int column = k / rows;
        if (column >= SCREEN_MAX_COLUMNS) break;
        int len = static_cast<int>(strlen(state));
        if (len > widths[column]) widths[column] = len;
        widest = std::max(widest, widths[column]);
    }
    return widest;
}

void WriteScreenFrame(ScreenImage* image, TextMenuItem* item, const char* selection) {
    if (!image || !item) return;
    const char* title = item->pText ? item->pText : "";
    PutAt(image, (image->width - TextLength(title)) / 2, 1, title);
    PutAt(image, 0, image->height - 2, VPATTYMENU_SAVE ? VPATTYMENU_SAVE : "");
    PutAt(image, image->width / 2, image->height - 2, VPATTYMENU_CANCEL ? VPATTYMENU_CANCEL : "");
    const char* sel = selection ? selection : "";
    const int room = image->width - TextLength(VPATTYMENU_CURSEL) + 2;
    SetPosition(image, 0, image->height - 1);
    if (TextLength(sel) > room) {
        char cut[SCREEN_MAX_WIDTH + 1];
        int keep = Clamp(room - 3, 0, SCREEN_MAX_WIDTH);
        snprintf(cut, sizeof cut, "%.*s", keep, sel);
        PutSelection(image, VPATTYMENU_CURSELTRUNC, cut);
    } else {
        PutSelection(image, VPATTYMENU_CURSEL, sel);
    }
    PutAt(image, 0, image->height, VPATTYMENU_OPTION ? VPATTYMENU_OPTION : "");
}

int PrintPickOneManyScreen(TextMenuItem* item, uint32_t* unavailable, int first) {
    if (!item || !item->pStateList || first < 0) return -1;
    ScreenImage* image = GetTermInfo(pCurImage);
    if (!image) return -1;
    pCurImage = image;
    if (first == 0) {
        CurScreenCol = 0;
        FetchFrameTexts();
        if (unavailable) *unavailable = 0;
        if (!MakeLayout(image, item)) return -1;
    } else {
        // A terminal resized since the last page is laid out anew.
        if (g_layout.rows <= 0 || image->width != g_layout.width || image->height != g_layout.height)
            if (!MakeLayout(image, item)) return -1;
        CurScreenCol = std::min(first / g_layout.rows, SCREEN_MAX_COLUMNS);
    }
    const int rows = g_layout.rows;
    const int width = image->width;
    const int count = GetTokenCount(item->pStateList, kStateDelims);

    // The states before first are skipped.
    if (count < first) return -1;
    BuildSelection(item);
    if (first > 0) {
        GetTokenN(item->pStateList, kStateDelims, first);
    } else {
        SetTokenBuf(item->pStateList);
    }
    char* rest = GetTokenBufInput();
    ClearScreen(image);
    SetPosition(image, 0, 0);

    // The columns that fit on this page.
    int used = 0;
    int columns = 0;
    int c = CurScreenCol;
    while (used < width && c < SCREEN_MAX_COLUMNS && g_layout.widths[c] != 0) {
        if (used + g_layout.widths[c] + kColumnExtra > width) {
            if (columns == 0 && used + g_layout.widths[c] / 2 + kColumnExtra <= width) {
                used = width;
                columns = 1;
                ++c;
            }
            break;
        }
        ++columns;
        used += g_layout.widths[c] + kColumnExtra;
        ++c;
    }
    const int left = count - first;
    int shown = left <= rows * columns ? left : rows * columns;

    int row = 3;
    int x = 0;
    int column = CurScreenCol;
    SetTokenBuf(rest);
    for (int k = 0; k < shown; ++k) {
        const int offset = (columns > 1 && k >= rows) ? (width - used) / columns : 0;
        char* token = GetToken(nullptr, kStateDelims);
        if (!token) {
            shown = 0;
            break;
        }
        if (k % rows == 0 && k != 0) {
            row = 3;
            x += g_layout.widths[column] + kColumnExtra;
            ++column;
        }
        const int state = first + k;
        const bool available = token[0] != TEXTMENU_STATE_UNAVAILABLE;
        if (!available && unavailable) *unavailable |= StateBit(state);
        const char* text = token[0] ? token + 1 : token;
        const bool chosen = item->kind == TMK_CHOICE
                                ? item->value.i == state
                                : (static_cast<uint32_t>(item->value.i) & StateBit(state)) != 0;
        if (chosen) PutAt(image, offset + x, row, " ->");
        if (available) {
            char number[16];
            snprintf(number, sizeof number, "%2d) ", state + 1);
            PutAt(image, offset + x + 4, row, number);
        }
        // The room from the text's column to the right edge, so that a cut
        // text ends on the screen's last column.
        const int room = width - (offset + x + 8);
        SetPosition(image, offset + x + 8, row);
        if (column == CurScreenCol && TextLength(text) > room) {
            WriteString(image, "%.*s...", std::max(room - 3, 0), text);
        } else {
            PutCells(image, text);
        }
        ++row;
    }

    WriteScreenFrame(image, item, CurrentSelection);
    Refresh(image);
    MoveCursor(image, TextLength(VPATTYMENU_OPTION), image->height - 1);
    return shown;
}

void ProcessStateValue(TextMenu* menu, int index, const char* input) {
    if (!menu || !menu->pItems || index < 0 || index >= MenuItemCount(menu)) return;
    TextMenuItem* item = &menu->pItems[index];
    if ((item->kind != TMK_CHOICE && item->kind != TMK_MULTI) || !item->pStateList) return;
    const int entry = item->value.i;
    int working = item->value.i;
    int first = 0;
    int page = 0;  // first state of the page shown last
    uint32_t unavailable = 0;
    bool changed = false;
    const int count = GetTokenCount(item->pStateList, kStateDelims);
    for (;;) {
        if (changed) {
            first = page;
            changed = false;
        }
        int shown = PrintPickOneManyScreen(item, &unavailable, first);
        if (shown < 0) return;
        page = first;
        first = shown == 0 ? 0 : first + shown;

        ReadInput(input);
        const unsigned char lead = static_cast<unsigned char>(LineBuf[0]);
        if (lead == static_cast<unsigned char>(PickKey(VPATTYMENU_SAVE, MENUVAL_SAVE))) return;
        if (lead == static_cast<unsigned char>(PickKey(VPATTYMENU_CANCEL, MENUVAL_CANCEL))) {
            ChangeValue(menu, index, entry);
            return;
        }
        if (!std::isalnum(lead)) {
            // Return (or a line that is no choice) shows the next page, and
            // the first one after the last.
            if (first >= count) first = 0;
            continue;
        }
        // State numbers separated by commas, blanks and tabs.
        for (char* p = LineBuf; *p;) {
            while (*p == ',' || *p == ' ' || *p == '\t') ++p;
            char* token = p;
            while (*p && *p != ',' && *p != ' ' && *p != '\t') ++p;
            if (token == p || !std::isalnum(static_cast<unsigned char>(*token))) continue;
            int n = LeadingInt(token);
            if (!Choosable(item, n - 1, unavailable)) continue;
            changed = true;
            if (item->kind == TMK_CHOICE) {
                working = n - 1;
            } else {
                working = static_cast<int>(static_cast<uint32_t>(working) ^ StateBit(n - 1));
            }
        }
        if (changed) {
            ChangeValue(menu, index, working);
        } else if (first >= count) {
            // Nothing chosen after the last page: the first page, as for
            // Return, rather than a page without states.
            first = 0;
        }
    }
}
