/* screen.h - the full-screen mode of the text menus: a character screen
 * image composed in memory and written to the terminal in one go, a framed
 * message box over it, and the pick screen on which the user chooses one
 * state (kind 9) or toggles several (kind 10) of a choice item.
 *
 * The terminal
 *   GetTermInfo, ClearScreen and MoveCursor are the only contact with the
 *   terminal. The size is the one of the terminal on standard output
 *   (TIOCGWINSZ), else the environment's LINES and COLUMNS, else 80 x 24,
 *   each dimension on its own; widths are cut to SCREEN_MAX_WIDTH and
 *   heights to SCREEN_MAX_HEIGHT. Clearing and cursor moves are the
 *   ECMA-48 (ANSI) sequences "ESC [ H ESC [ 2 J" and "ESC [ row ; col H".
 *   Each page of the pick screen asks for the size again, so a terminal
 *   that was resized is laid out anew on the next page.
 *
 * The image (ScreenImage)
 *   width x height cells, row after row. WriteString formats at most 511
 *   characters and copies them into the cells from the write position on,
 *   running on into the following rows and dropping what would fall after
 *   the last cell; the write position does not move. Write rows count from
 *   1 (row 1 is the top row), columns from 0; a row outside 1..height is
 *   taken as 1, a column outside 0..width as 0. MoveCursor and FillArea
 *   count both from 0. Refresh writes the cells row by row, each row at
 *   the start of its screen row: up to width cells, fewer when a newline
 *   cell comes first (it is not written; the next row starts after it) or
 *   a cell holding 0 ends the row's text. The very last cell of the screen
 *   is never written, so that the terminal does not scroll.
 *
 * The pick screen
 *   ProcessStateValue(menu, index, first input) shows the states of the
 *   item's state list in columns of height - 6 rows, numbered "%2d) " and
 *   marked " ->" when chosen, with the item's text on top, the accept and
 *   cancel lines, the selection line and the prompt at the bottom; states
 *   whose text begins with a blank are shown without a number and cannot
 *   be chosen. The user types state numbers (separated by commas, blanks
 *   or tabs: a single choice takes the number, a multiple choice toggles
 *   each), Return for the next page (after the last page the first), the
 *   first character of VPATTYMENU_SAVE to accept or of VPATTYMENU_CANCEL to
 *   put back the value the item had when the screen was opened. Every
 *   change applies the item's effects (ProcessStateFormat) and calls its
 *   callback. The selection line shows the item's whole selection, also
 *   the states of other pages. State sets are 32 bits wide: the pick screen
 *   serves state lists of at most 32 states (later ones are never chosen).
 *   A terminal with fewer than 7 rows, or narrower than the accept and
 *   cancel texts together or than half the widest column plus 20, gets
 *   messages 25/206 to 25/208, one character is read, and the pick screen
 *   ends (PrintPickOneManyScreen gives -1). At the end of standard input
 *   the program ends with message 25/1016, as in the menu loop.
 *
 * Texts
 *   The frame texts VPATTYMENU_SAVE (25/201), VPATTYMENU_CANCEL (25/202),
 *   VPATTYMENU_CURSEL (25/203, one "%s"), VPATTYMENU_CURSELTRUNC (25/204,
 *   one "%s") and VPATTYMENU_OPTION (25/205) come from the core catalogue
 *   pDrvCoreDB on the first page and are kept for the run (pool texts).
 *
 * Ownership and state
 *   An image from GetTermInfo is a pool area with a pool cell buffer, the
 *   caller's (pCurImage is the pick screen's own). pCurImage, CurScreenCol,
 *   CurrentSelection, CurLineBuf, the column layout and the frame texts
 *   are process-wide and not re-entrant. The pick screen uses the shared
 *   token scanner (support/tokens.h) and LineBuf.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_MENUS_SCREEN_H
#define VELKO_MENUS_SCREEN_H

#include <stdint.h>

#include "menutypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Widest and highest image; CurLineBuf holds one row of the widest. */
#define SCREEN_MAX_WIDTH 4095
#define SCREEN_MAX_HEIGHT 1024
/* Size used when the terminal and the environment tell none. */
#define SCREEN_DEFAULT_WIDTH 80
#define SCREEN_DEFAULT_HEIGHT 24
/* State-list columns of a pick screen at most. */
#define SCREEN_MAX_COLUMNS 512
/* Characters of the selection line at most. */
#define SCREEN_SELECTION_MAX 63
/* Fewest rows of a pick screen: title, blank, one state, four frame rows. */
#define SCREEN_MIN_ROWS 7

/* Letter constants of the accept, cancel and default keys (not read here). */
#define MENUVAL_SAVE 's'
#define MENUVAL_CANCEL 'c'
#define MENUVAL_DEFAULT 'd'

typedef struct ScreenImage {
    int width;      /* columns */
    int height;     /* rows */
    int writeCol;   /* column of the next WriteString, from 0 */
    int writeRow;   /* row of the next WriteString, from 1 */
    int boxCol;     /* top-left corner of the message box (MoveCursor) */
    int boxRow;
    int boxWidth;   /* width of the box's text area */
    int boxHeight;  /* the box has at most boxHeight + 3 text lines */
    char* cells;    /* width x height characters, row after row */
} ScreenImage;

extern ScreenImage* pCurImage;   /* the pick screen's image */
extern int CurScreenCol;         /* first state-list column of the current page */
extern char CurrentSelection[SCREEN_SELECTION_MAX + 1];
extern char CurLineBuf[SCREEN_MAX_WIDTH + 1];
extern char* VPATTYMENU_SAVE;
extern char* VPATTYMENU_CANCEL;
extern char* VPATTYMENU_CURSEL;
extern char* VPATTYMENU_CURSELTRUNC;
extern char* VPATTYMENU_OPTION;
/* Meant for the three terminal-size messages; none, and not read here. */
extern char* ERR_MINTERMSIZE1;
extern char* ERR_MINTERMSIZE2;
extern char* ERR_MINTERMSIZE3;

/* ---- Terminal ---------------------------------------------------------- */

/* The image for the terminal's size: image brought up to date (its cells
 * made anew, blank, when the size changed), or a new blank one for none;
 * none when the pool has no room. */
ScreenImage* GetTermInfo(ScreenImage* image);
/* Fills every cell with a blank and clears the terminal. */
void ClearScreen(ScreenImage* image);
/* Moves the terminal's cursor to column col, row row (both from 0). */
void MoveCursor(ScreenImage* image, int col, int row);

/* ---- Image ------------------------------------------------------------- */

void SetPosition(ScreenImage* image, int col, int row);
void SetOvlInfo(ScreenImage* image, int col, int row, int width, int height);
void WriteString(ScreenImage* image, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/* Sets the w cells from col of the rows row..row+h-1 (from 0) to c; cells
 * outside the image are left alone. */
void FillArea(ScreenImage* image, int col, int row, int w, int h, int c);
/* Writes the image to standard output (see above); 0. */
int Refresh(ScreenImage* image);
/* Draws the message box with text straight on the terminal; with wait
 * set, adds "* Press enter" and reads one character. */
void Overlay(ScreenImage* image, const char* text, int wait);
/* Fills the first 80 x 24 cells with the digits 0 to 9 in turn. */
void NumberScreen(ScreenImage* image);

/* ---- Pick screen ------------------------------------------------------- */

/* Rows per column = height - 6 (0 and nothing set for fewer than 7 rows);
 * widths[c] (SCREEN_MAX_COLUMNS entries) grows to the longest state text
 * (marker included) of column c; the widest column. */
int GetColumnWidths(ScreenImage* image, TextMenuItem* item, int* widths);
/* Title, accept and cancel lines, selection line and prompt. */
void WriteScreenFrame(ScreenImage* image, TextMenuItem* item, const char* selection);
/* Draws the page that starts at state first; the states shown, 0 when the
 * list ran out on the page, -1 for a terminal too small (after the size
 * messages) or a list shorter than first. *unavailable gets the bits of
 * the unavailable states shown (emptied on the first page). */
int PrintPickOneManyScreen(TextMenuItem* item, uint32_t* unavailable, int first);
/* Runs the pick screen for the choice item at index (see above); input,
 * when given and not empty, is taken as the first line typed. */
void ProcessStateValue(TextMenu* menu, int index, const char* input);

#ifdef __cplusplus
}
#endif

#endif
