/* help.h - the HTML help viewer for the console: help files parsed in place,
 * laid out as 132-column text, and navigated with links and a history.
 *
 * What it reads
 *   A small fixed subset of HTML written for this viewer, not web pages. One
 *   file may hold several pages, each in its own html section: '<html
 *   page="name">' starts a named page, a further '<html>' without the page
 *   attribute continues the current page, and '<html SkipPage>' sections are
 *   skipped up to their "/HTML" end tag. Head sections give the title, body
 *   sections the text. Body tags that have an effect: p, br, h1-h6, div, ol,
 *   li, a (name= or href=), table, tr, td; b, font and img are read and
 *   ignored; anything else is ignored. Entities: "&#NNN;" (cut to 8 bits;
 *   without its ";" it ends with its word), "&quot;" and the 96 ISO 8859-1
 *   names nbsp to yuml (HTMLKeys); there are no amp, lt and gt entities.
 *   Remote references ("http://", "https://", any case) are refused; a
 *   leading "file://" is dropped.
 *
 * Writing pages
 *   White space runs shrink to their first character, and a line feed inside
 *   a text stays a line feed: a page breaks its lines where its text does.
 *   So end a text right before the tag that follows it ('...text.</p>'), or
 *   put the line break inside a tag ('</li\n><li>'), where no empty line is
 *   wanted. A blank beside b, font and a tags is kept.
 *
 * Offering help from a menu
 *   The menus sit below the viewer and cannot call it by themselves: the 'h'
 *   key of a menu with TMF_HELP does nothing until the program sets both
 *       pTtyHtmlHelp = TtyHtmlHelp;          the viewer's entry
 *       pTtyHtmlName = "/path/to/file.html"; the file (or a "$$NAME.redirect")
 *   and, where wanted, pTtyHtmlData and pTtyHtmlTitle (menus/textmenu.h).
 *
 * The text model is 8-bit: an entity gives one byte (ISO 8859-1), lengths,
 *   columns and link offsets count bytes. HtmlTextForLocale converts a piece
 *   of rendered text for output when the locale's character set is UTF-8.
 *
 * In-place parsing
 *   The parser writes end marks into the file text to cut it into tag names,
 *   attribute texts and text runs; every node points into that text. The text
 *   must therefore be writable and live as long as the file record: a file
 *   read from disk is kept in a pool area of the record; a text handed to
 *   ParseHtmlFile or HtmlHelp by the caller is used and changed the same way,
 *   and the caller must keep it for the rest of the run. The parse stops at
 *   the first zero byte.
 *
 * The model (every record comes zero-filled from the pool and is kept for the
 *   whole run, unless HtmlUnloadAll releases everything at once). A loaded
 *   file's pages, list heads, nodes, links and page texts are carved from a
 *   few large pool areas of the file's own, not one area each: none of them
 *   may be given to PutMem, ListDel or a releasing list pop.
 *   aFile[HTML_MAX_FILES]  the loaded files; FileIndex of them are in use.
 *   HtmlFile  a file: its name, its text, the parse cursor, its pages.
 *   HtmlPage  a page: name (none for an unnamed page), the rendered text with
 *             its line count, the head and body node lists, and the page's
 *             links in text order (list items are HtmlLink pointers).
 *   HtmlNode  a tag (name and attribute text) or a text run (no name); an "a"
 *             tag holds its HtmlLink, a measured table (renamed "fitab")
 *             its Fitab.
 *   HtmlLink  an anchor: target, kind (1 name=, 2 href=, 0 neither) and,
 *             once the page is rendered, its start and end offsets in the
 *             page text and its length in columns. An href link's span covers
 *             its angle brackets.
 *   Fitab     a table as measured: edges, size, padding, border, the row
 *             heights and column widths.
 *
 * Layout (PrintTextImage). A page is drawn into an image of 132-byte rows:
 *   the title centred in 80 columns, then the body; a text that runs past
 *   column 131 continues in the next row. The rows are then joined into the
 *   page text with a line feed after each, and every link gets its offsets.
 *   Tables are measured from their content, pixel widths (7 pixels a
 *   character) or percent widths, and drawn with "|", "-", "+", "," and "'"
 *   when they have a border. Limits, each cut cleanly with the rest of the
 *   page still shown: HTML_MAX_TABLE rows and columns per table (later ones
 *   are not measured and their cells take no room), HTML_MAX_TABLE_DEPTH
 *   nested tables (a deeper table is left out), HTML_MAX_IMAGE_ROWS rows of
 *   image per page, HTML_MAX_TABLE_WIDTH characters for a width taken from
 *   an attribute, 23 characters of a width attribute's value; text of a cell
 *   that runs below its measured row is not drawn. A line that runs past
 *   column 131 stays one line (its writes are clipped by the line, not by the
 *   image row they reach), so a nested table there keeps its corners. A
 *   column boundary of a bordered table that falls at or past the table's
 *   right end (columns wider than a width attribute allows) is not drawn.
 *
 * Navigation
 *   HtmlHelp loads a file or text (clearing the history) and makes its first
 *   page current. ProcessLink follows a link: "#name" and "thisfile#name" go
 *   to a page of that name or the page holding the named anchor (GoToTarget,
 *   which records the page left in History); any other target is a file,
 *   loaded and rendered the first time it is asked for. A relative file
 *   name is read from the directory of the file that holds the link
 *   (HtmlResolveLink), an absolute one as it stands. The change of file is
 *   recorded in History like any move, so back returns from another file
 *   or a help text (one move, also when the link names an anchor there);
 *   a file that cannot be loaded records nothing. HtmlSetHistory(-1) goes
 *   back one move,
 *   HtmlSetHistory(0) to the first page of the first file loaded. A target
 *   "$$NAME.redirect" is the help text NAME of the help catalogue
 *   (pPrtHelpDB), loaded under the name NAME like a file. History
 *   keeps HTML_MAX_HISTORY moves; later moves still happen but are not
 *   recorded. TargetPos is the offset in the page text a viewer should bring
 *   into view.
 *
 * Calling sequence
 *   if (HtmlHelp("dir/help.html", NULL)) {      or HtmlHelp(name, text)
 *       show pCurrentPage->pText;
 *       follow: ProcessLink(link), HtmlProcessLink(offset), GoToTarget(name)
 *       back:   HtmlSetHistory(-1);  contents: HtmlSetHistory(0)
 *   }
 *   The console help menu (TtyHtmlHelp, below) runs this through the
 *   text-menu engine (menus/textmenu.h).
 *
 * Messages (standard output): "Error in reading HTML file %s\n",
 *   "Error reading HTML buffer\n" (HtmlHelp), "Error in reading file %s\n"
 *   (a link that cannot be loaded), and "Help file table full (%d files): %s
 *   not loaded\n" when a file beyond the HTML_MAX_FILES-th is asked for.
 *
 * Single-threaded; all state is process-wide and not re-entrant.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_HELP_HELP_H
#define VELKO_HELP_HELP_H

#include "../menus/menutypes.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ListHead; /* memory/lists.h */

/* Files the file table holds. */
#define HTML_MAX_FILES 100
/* Moves the history records. */
#define HTML_MAX_HISTORY 100
/* Width of an image row. */
#define HTML_IMAGE_WIDTH 132
/* Width the title is centred in. */
#define HTML_TITLE_WIDTH 80
/* Rows and columns of a table that are measured. */
#define HTML_MAX_TABLE 1000
/* Tables nested inside one another that are laid out. */
#define HTML_MAX_TABLE_DEPTH 16
/* Rows of a page image; writes below are dropped. */
#define HTML_MAX_IMAGE_ROWS 262144
/* Characters of a table or cell width given by an attribute. */
#define HTML_MAX_TABLE_WIDTH 1056
/* Characters kept of a width attribute's value. */
#define HTML_WIDTH_TEXT 23
/* Pixels of one character in width attributes. */
#define HTML_PIXELS_PER_CHAR 7

/* Link kinds. */
enum HtmlLinkKind {
    HTML_LINK_NONE = 0,  /* an a tag with neither attribute */
    HTML_LINK_NAME = 1,  /* name=: a target inside a page */
    HTML_LINK_HREF = 2   /* href=: a link to follow */
};

typedef struct HtmlLink {
    char* pTarget;  /* value of name= or href= (into the file text), or none */
    int iStart;     /* layout: the line; rendered: start offset in the page text */
    int iEnd;       /* layout: the column; rendered: end offset (exclusive) */
    int iLength;    /* columns the anchor covers on its line */
    int iKind;      /* HtmlLinkKind */
} HtmlLink;

typedef struct Fitab {
    int iLeft;          /* column of the left edge, set at layout */
    int iTop;           /* line of the top edge, set at layout */
    int iWidth;         /* characters, both edges included */
    int iHeight;        /* lines: row heights + rows + 1 */
    int iCellPadding;   /* blank columns each side of a cell's content */
    int iCellSpacing;   /* kept for the pixel width only */
    int iFrame;         /* width of a column separator: 1 */
    unsigned char bBorder; /* set: drawn with a border */
    int* pRowHeights;   /* iRows entries: content lines of each row */
    int* pColWidths;    /* iColumns entries: content characters of each column */
    int iRows;
    int iColumns;
} Fitab;

typedef struct HtmlNode {
    char* pName;  /* tag name as written ('p', '/P', 'fitab'), none for text */
    union {
        char* pText;          /* text run, or the tag's attribute text */
        HtmlLink* pLink;      /* an "a" tag */
        Fitab* pTable;        /* a measured table ("fitab") */
    };
    int iLength;  /* length of the text when the node was made;
                     HTML_NODE_MEASURED in a measured table's node */
} HtmlNode;

/* iLength of a node whose text was replaced by its table record. */
#define HTML_NODE_MEASURED (-1)

typedef struct HtmlPage {
    char* pName;              /* page="..." value, none for an unnamed page */
    char* pText;              /* rendered text, lines ended by line feeds */
    struct ListHead* pHead;   /* HtmlNode items of the head sections */
    struct ListHead* pBody;   /* HtmlNode items of the body sections */
    struct ListHead* pLinks;  /* HtmlLink* items in text order */
    int iLineCnt;             /* lines of the rendered text */
} HtmlPage;

typedef struct HtmlFile {
    char* pName;              /* reference without "file://" and anchor */
    char* pContent;           /* the file text, cut in place */
    char* pCursor;            /* where the parse goes on */
    struct ListHead* pPages;  /* HtmlPage items in file order */
} HtmlFile;

typedef struct HtmlHistory {
    int iFile;          /* index in aFile */
    HtmlPage* pPage;
    int iTargetPos;
} HtmlHistory;

/* ---- Parsing ---------------------------------------------------------- */

extern HtmlFile* aFile[HTML_MAX_FILES];
extern int FileIndex;           /* files loaded */
extern int CurrentFile;         /* index of the file shown */
extern HtmlPage* pCurrentPage;  /* the page shown, none before the first load */
/* ",nbsp;,iexcl;,...,yuml;": entity k (from 1) is the character 0xA0 + k - 1. */
extern const char HTMLKeys[];
extern const unsigned char HTMLKeySizes[96];
extern const unsigned char HTMLChars[96];

/* Loads reference ("file.html", "file://file.html#anchor") from disk, or
 * from text when it is given (used in place, see above), parses and renders
 * every page and makes the first page current (then moves to the anchor). A
 * file already loaded is returned as it is, at its first page. None for a
 * remote reference, an unreadable or empty file, a text without pages, or a
 * full file table. */
HtmlFile* ParseHtmlFile(const char* reference, char* text);
/* The loaded file of exactly that name (and CurrentFile set to it), or none. */
HtmlFile* FindHtmlFile(const char* name);
/* Parses from the file's cursor into list up to "/<section>" (any case). */
void ParseHtml(HtmlFile* file, struct ListHead* list, const char* section);
/* The text of the next tag from the cursor (its "<" and ">" overwritten with
 * end marks, the cursor after it), or none when no complete tag is left. */
char* GetKeyWord(HtmlFile* file);
/* Appends a node; an "a" tag's attribute text is cut into its HtmlLink. */
void AddAtribute(struct ListHead* list, char* name, char* text);

/* Releases every loaded file with its pages, nodes, links, tables and
 * (when it was read from disk) its text, and empties the file table and the
 * history. For programs and tests that load many files in one run; every
 * record of the viewer is invalid afterwards. */
void HtmlUnloadAll(void);

/* ---- Layout (all on pCurrentPage) ----------------------------------- */

/* Renders the current page: image, page text, line count, link offsets. */
void PrintTextImage(HtmlFile* file);
/* Draws title and body of the current page into a new image. */
void BuildTextImage(HtmlFile* file);
/* Lays out body nodes: the whole body (table none) or one measured table
 * from the walk position after its node. */
void BuildTextBody(HtmlFile* file, Fitab* table, int line, int column);
/* Measures the table of node from the walk position after it; none when no
 * memory is left. */
Fitab* GetTextTable(HtmlFile* file, HtmlNode* node, int width);
/* Columns of the table ahead of the walk position (the walk is kept). */
int GetColumnCnt(void);
/* Draws the table's border, or blanks its area. */
void DrawTableArea(HtmlFile* file, Fitab* table);
/* Writes count characters of text (or count copies of its first one with
 * fill set) at line/column and advances both. */
void PrintText(HtmlFile* file, int* line, int* column, const char* text, int count, int fill);

/* ---- Navigation ---------------------------------------------------- */

extern HtmlHistory History[HTML_MAX_HISTORY];
extern int HistoryI;        /* entries in use */
extern int TargetPos;       /* offset in the current page text to bring into view */
extern int flBuildingFile;  /* set while a file is loaded or a link followed */

/* 1 when reference (from disk, or text when given) is loaded; 0 with a
 * message on standard output otherwise. Clears the history. The page shown
 * is the first one, or the one the reference's anchor names (also when the
 * file was loaded before). */
int HtmlHelp(const char* reference, char* text);
/* Follows link: an anchor, this file's anchor, or another file. */
void ProcessLink(HtmlLink* link);
/* The file a link's target names, read from the directory of the file
 * from that holds the link: a new pool text (PutMem) "DIR/TARGET" when the
 * target is relative and from has a directory part; none when the target
 * stands as it is (absolute, "file:///...", remote, an anchor, or from
 * without a directory). A "file://" before a relative target is dropped. */
char* HtmlResolveLink(const char* from, const char* target);
/* Goes to the page named name ("#" optional) or holding that named anchor. */
void GoToTarget(const char* name);
/* Follows the href link of the current page that covers offset. */
void HtmlProcessLink(int offset);
/* Records the current file, page and TargetPos (while there is room). */
void SetHistory(void);
/* 0: contents (first page of the first file, history cleared); -1: back.
 * 1 when done, 0 with an empty history. */
int HtmlSetHistory(int how);

/* ---- Console help menu --------------------------------------------- */

/* Catalogue messages of the menu (pDrvCoreDB): the letter items' texts, each
 * "~x Text" with its key letter x, and the title, a format given "Velko". A
 * message the catalogue does not hold leaves the built-in text (and the
 * title given to TtyHtmlHelp). */
#define HELP_MSG_SET_ITEMS 20
#define HELP_MSG_EXIT 150      /* "~e Exit Help" */
#define HELP_MSG_CONTENTS 151  /* "~c Contents" */
#define HELP_MSG_BACK 152      /* "~b Back" */
#define HELP_MSG_SET_ARGS 30
#define HELP_MSG_TITLE 22
/* Size of the title buffer. */
#define HELP_TITLE_SIZE 128
/* Characters kept of a link's text in its menu item. */
#define HELP_ITEM_TEXT 127
/* Items after the link items: two grids, exit, contents, back, the end. */
#define HELP_COMMON_ITEMS 6

/* The help menu: title layout 1, flags 0x1c1, items HelpMenuItems. */
extern TextMenu HelpMenu;
/* Its items (pool array, only grows) and their capacity. */
extern TextMenuItem* HelpMenuItems;
extern int HelpMenuItemCnt;
/* The six items appended after the links (texts replaced from the
 * catalogue at every build). */
extern TextMenuItem HelpCommonItems[HELP_COMMON_ITEMS];

/* The console help viewer: loads reference (or the text data, copied, so a
 * constant text will do) with HtmlHelp and runs the help menu on it until
 * the user takes the exit item. The page text is the menu's first line,
 * each link and named anchor an item numbered from 1 (an href link's text
 * without its brackets), then "e", "c" and "b" for exit, contents and back.
 * The menu is a pager (HelpMenu's flags TMF_CLEAR_SCREEN, TMF_TELL_NO_CHOICE,
 * TMF_Q_LEAVES): on a terminal each page starts on a cleared screen (the
 * scroll-back kept), a choice that selects nothing is told in one line
 * (message 25/1031), and "q" leaves as the exit item does. The end of input
 * ends the program with the menus' end-of-input message (status 1).
 * Nothing without reference or title, or when the file cannot be loaded
 * (HtmlHelp's message). Its signature is the text menus' help hook:
 *     pTtyHtmlHelp = TtyHtmlHelp;   (menus/textmenu.h) */
void TtyHtmlHelp(const char* reference, const char* data, const char* title);
/* Builds HelpMenuItems for pCurrentPage and returns the new menu title. */
char* TtyHelpBuildMenuItems(void);
/* Menu item callbacks: follow the item's link; contents; back. Non-zero
 * after a rebuild; contents and back give 0 with an empty history. */
int TtyHelpGotoLink(TextMenu* menu, TextMenuItem* item);
int TtyHelpContents(TextMenu* menu, TextMenuItem* item);
int TtyHelpBack(TextMenu* menu, TextMenuItem* item);

/* The help text a redirect in text names ("$$NAME.redirect", see
 * CheckForRedirect in nls/nls.h): a new pool text (PutMem) holding the
 * record NAME of the help catalogue pPrtHelpDB (or NAME itself when the
 * catalogue lacks it), with NAME in TmpKey; none when text holds no
 * redirect. */
char* HtmlRedirectText(const char* text);

/* text[0..length) of a rendered page converted for output: a new pool text
 * (PutMem), in UTF-8 when the locale's character set is UTF-8 (or, in the C
 * locale, when LC_ALL, LC_CTYPE or LANG, the first one set, names UTF-8),
 * else the same bytes. None when no memory is left. */
char* HtmlTextForLocale(const char* text, int length);

#ifdef __cplusplus
}
#endif

#endif
