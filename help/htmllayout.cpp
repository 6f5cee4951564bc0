// htmllayout.cpp - a parsed page drawn into an image of 132-column rows,
// tables measured and drawn, the rows joined into the page text and the
// links given their offsets in it.
//
// One page is laid out at a time. Its state (the body walk, the image, the
// clip) is one Layout, made by PrintTextImage and passed down by reference
// through the phases: measure a table (Measure), lay out the page or one
// table (LayOut, a Pass per call), draw (WriteAt, DrawTable), join
// (JoinRows). The interface functions whose signatures carry no layout
// reach the one in progress through gLayout.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "help/help.h"
#include "help/helpint.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "support/private.h"
#include "support/strings.h"
#include "support/tokens.h"

namespace {

constexpr char kBodyKeys[] =
    ",p,/p,b,/b,font,/font,a,/a,tr,/tr,br,table,fitab,/table,td,/td,h1,h2,h3,h4,h5,h6,"
    "/h1,/h2,/h3,/h4,/h5,/h6,ol,/ol,li,/li,div,/div,img,";
enum BodyKey {
    kP = 1, kEndP, kB, kEndB, kFont, kEndFont, kA, kEndA, kTr, kEndTr, kBr, kTable, kFitab,
    kEndTable, kTd, kEndTd, kH1, kH2, kH3, kH4, kH5, kH6, kEndH1, kEndH2, kEndH3, kEndH4,
    kEndH5, kEndH6, kOl, kEndOl, kLi, kEndLi, kDiv, kEndDiv, kImg
};
constexpr char kHeadKeys[] = ",title,/title,";
enum HeadKey { kTitle = 1, kEndTitle };
constexpr char kTableAttributes[] = ",border,cellspacing,cellpadding,width,";
enum TableAttribute { kBorder = 1, kCellSpacing, kCellPadding, kWidth };

constexpr int kRow = HTML_IMAGE_WIDTH;
// Pixel values of padding, spacing and border beyond this are taken as it:
// they only ever make a table wider than any terminal.
constexpr long kMaxPixels = 700;
// Rows the image of a page starts with.
constexpr long kFirstRows = 64;

// The image being drawn: rows of kRow bytes, zero where nothing was written.
// The pool area belongs to the Layout until PrintTextImage turns it into the
// page text.
struct Image {
    char* data = nullptr;
    long rows = 0;  // rows allocated
};

// The lines a layout may write on: [top, bottom).
struct Clip {
    int top;
    int bottom;
};
constexpr Clip kNoClip = {0, INT_MAX};

Clip Intersect(Clip a, Clip b) {
    return {std::max(a.top, b.top), std::min(a.bottom, b.bottom)};
}

// One page's layout.
struct Layout {
    ListHead* body = nullptr;  // the page's body list; its cursor is the one walk
    Image image;               // owned: released by ~Layout unless handed on
    Clip clip = kNoClip;       // the lines the writes in progress may land on

    Layout() = default;
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    ~Layout() { PutMem(image.data); }
};

// The layout in progress, for PrintText, DrawTableArea and BuildTextBody,
// whose signatures name none; none between pages.
Layout* gLayout = nullptr;

// Makes gLayout point at a layout for the life of the guard.
class CurrentLayout {
  public:
    explicit CurrentLayout(Layout& layout) : saved_(gLayout) { gLayout = &layout; }
    ~CurrentLayout() { gLayout = saved_; }
    CurrentLayout(const CurrentLayout&) = delete;
    CurrentLayout& operator=(const CurrentLayout&) = delete;

  private:
    Layout* saved_;
};

// Makes room for row (from 0); false beyond HTML_MAX_IMAGE_ROWS or without
// memory.
bool EnsureRow(Image& image, long row) {
    if (row < image.rows) return true;
    if (row >= HTML_MAX_IMAGE_ROWS) return false;
    long rows = std::max(row + 1, std::min<long>(image.rows * 2, HTML_MAX_IMAGE_ROWS));
    void* grown = AdjustMem(image.data, static_cast<size_t>(rows) * kRow);
    if (!grown) return false;
    image.data = static_cast<char*>(grown);
    image.rows = rows;
    return true;
}

// Writes count bytes at line/column; cut where the clip or the image ends.
// With fill, count copies of *text. A column past the row runs on into the
// following image rows, but the write still belongs to its line: the clip is
// taken on the line, so a line that runs past the last column keeps what is
// drawn there (a nested table's corners and boundaries) on a cell's last line.
void WriteAt(Layout& l, int line, long column, const char* text, long count, bool fill) {
    if (count <= 0 || line < 0 || column < 0) return;
    if (line < l.clip.top || line >= l.clip.bottom) return;
    long start = static_cast<long>(line) * kRow + column;
    long last = std::min<long>(start + count - 1, static_cast<long>(HTML_MAX_IMAGE_ROWS) * kRow - 1);
    if (last < start || !EnsureRow(l.image, last / kRow)) return;
    long n = last - start + 1;
    if (fill)
        memset(l.image.data + start, static_cast<unsigned char>(*text), static_cast<size_t>(n));
    else
        memcpy(l.image.data + start, text, static_cast<size_t>(n));
}

void PutChar(Layout& l, int line, int column, char c) {
    WriteAt(l, line, column, &c, 1, false);
}

// PrintText on a layout: writes, then advances line and column.
void Print(Layout* l, int* line, int* column, const char* text, int count, bool fill) {
    if (l) WriteAt(*l, *line, *column, text, count, count != 1 && fill);
    if (count <= 0) return;
    if (count < kRow) {
        *column += count;
    } else {
        long end = static_cast<long>(*column) + count;
        *line += static_cast<int>(end / kRow);
        *column = static_cast<int>(end % kRow);
    }
}

// A number written in decimal at the start of text, clamped to [0, limit]
// (a value that does not start with a digit is 0).
long ReadNumber(const char* text, long limit) {
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit) return limit;
    }
    return value;
}

HtmlNode* Next(ListHead* body) {
    return static_cast<HtmlNode*>(ListWalk(body, true));
}

ListHead* Body() {
    return pCurrentPage ? pCurrentPage->pBody : nullptr;
}

int BodyKeyOf(const HtmlNode* node) {
    if (!node->pName) return 0;
    if (strchr(node->pName, ',')) return -1;
    int key = FindTokenC(node->pName, kBodyKeys);
    // Only a table the layout measured is a "fitab"; a tag written so in the
    // file is ignored.
    if (key == kFitab && node->iLength != HTML_NODE_MEASURED) return -1;
    return key ? key : -1;
}

bool OpensTable(int key) {
    return key == kTable || key == kFitab;
}

// Walks body on to the end of the table whose node was just read, handing
// the key of each node at that table's own depth (not inside a nested
// table) to atDepth.
template <typename AtDepth>
void WalkTable(ListHead* body, AtDepth&& atDepth) {
    int depth = 0;
    for (HtmlNode* node = Next(body); node; node = Next(body)) {
        int key = BodyKeyOf(node);
        if (OpensTable(key)) {
            ++depth;
        } else if (key == kEndTable) {
            if (depth == 0) return;
            --depth;
        } else if (depth == 0) {
            atDepth(key);
        }
    }
}

// Moves the walk past the end of the table whose node was just read.
void SkipTable(ListHead* body) {
    WalkTable(body, [](int) {});
}

// Columns of the table ahead of body's walk position: the most cells of a
// row at its own depth. The walk is put back.
int ColumnCount(ListHead* body) {
    ListNode* mark = body->cursor;
    int count = 0, most = 0;
    bool rowOpen = false;
    WalkTable(body, [&](int key) {
        if (key == kTr) {
            count = 0;
            rowOpen = true;
        } else if (key == kTd) {
            ++count;
        } else if (key == kEndTr) {
            most = std::max(most, count);
            rowOpen = false;
        }
    });
    if (rowOpen) most = std::max(most, count);
    body->cursor = mark;
    return most;
}

// Value of attribute name in a tag's attribute text (a leading double quote
// skipped), into out; false when it is not there.
bool FindAttribute(const char* attributes, const char* name, char* out, size_t size) {
    char* position = const_cast<char*>(attributes);
    char word[TOKEN_BUF_SIZE];
    while (GetTokenDSized(position, " \t\n\r", &position, word, sizeof word)) {
        char* equals = strchr(word, '=');
        if (!equals) continue;
        *equals = '\0';
        if (strcasecmp(word, name) != 0) continue;
        const char* value = equals + 1;
        if (*value == '"') ++value;
        snprintf(out, size, "%s", value);
        return true;
    }
    return false;
}

// ---- Measuring a table ---------------------------------------------------

// What a table tag's attributes say, in pixels as written.
struct TableAttributes {
    bool border = false;
    long borderPixels = 0, spacing = 0, padding = 0;
    char widthText[HTML_WIDTH_TEXT + 1] = "";
    bool hasWidth = false;
};

TableAttributes ReadTableAttributes(char* position) {
    TableAttributes a;
    char word[TOKEN_BUF_SIZE];
    while (position && GetTokenDSized(position, " \t\n\r", &position, word, sizeof word)) {
        char* value = strchr(word, '=');
        if (value) *value++ = '\0';
        switch (FindTokenC(strchr(word, ',') ? "" : word, kTableAttributes)) {
            case kBorder:
                a.border = true;
                a.borderPixels = value ? ReadNumber(value, kMaxPixels) : 1;
                break;
            case kCellSpacing:
                if (value) a.spacing = ReadNumber(value, kMaxPixels);
                break;
            case kCellPadding:
                if (value) a.padding = ReadNumber(value, kMaxPixels);
                break;
            case kWidth:
                if (value) {
                    if (*value == '"') ++value;
                    snprintf(a.widthText, sizeof a.widthText, "%s", value);
                    a.hasWidth = true;
                }
                break;
            default:
                break;
        }
    }
    return a;
}

// The table's width in characters from its width attribute (0: none, or a
// percentage of no available width).
long AttributeWidth(const TableAttributes& a, int columns, int available) {
    if (!a.hasWidth) return 0;
    long w = ReadNumber(a.widthText, 1000000), width;
    if (strchr(a.widthText, '%'))
        width = available ? available * w / 100 : 0;
    else
        width = (w - 2L * columns * a.padding - (columns + 1L) * a.spacing - (columns + 1L) * a.borderPixels) /
                HTML_PIXELS_PER_CHAR;
    return std::clamp<long>(width, 0, HTML_MAX_TABLE_WIDTH);
}

// Scratch of one measurement, from the pool.
struct Scratch {
    int rowHeights[HTML_MAX_TABLE];
    int columnWidths[HTML_MAX_TABLE];
    int cellWidths[HTML_MAX_TABLE];  // -1: none
};

// One table's measurement in progress: the walk through its rows and cells.
struct Measuring {
    ListHead* body;
    int depth;                       // tables around this one
    Fitab* table;
    long width;                      // from the width attribute, 0 when none
    velko::PoolPtr<Scratch> s;
    int r = 0, c = -1, lines = 0;    // row, cell (-1 before the first), lines of the cell
    bool rowOpen = false;
    // An href link adds its brackets to the text it encloses.
    bool inLink = false, linkText = false;
    int linkLength = 0;

    bool RowOk() const { return r < HTML_MAX_TABLE; }
    bool ColumnOk() const { return c >= 0 && c < HTML_MAX_TABLE; }
};

Fitab* Measure(ListHead* body, HtmlNode* node, int available, int depth);

void Grow(int& slot, long value) {
    slot = static_cast<int>(std::max<long>(slot, std::min<long>(value, INT_MAX / 4)));
}

// A td: its width attribute gives the column's width when the table has one.
void MeasureCell(Measuring& m, const HtmlNode* td) {
    ++m.c;
    char value[HTML_WIDTH_TEXT + 1];
    if (m.width && td->pText && *td->pText && m.c < HTML_MAX_TABLE && m.s->cellWidths[m.c] < 0 &&
        FindAttribute(td->pText, "width", value, sizeof value)) {
        long number = ReadNumber(value, 1000000);
        long cell = strchr(value, '%') ? m.width * number / 100 - 2L * m.table->iCellPadding - m.table->iFrame
                                       : number / HTML_PIXELS_PER_CHAR;
        m.s->cellWidths[m.c] = static_cast<int>(std::clamp<long>(cell, 0, HTML_MAX_TABLE_WIDTH));
    }
}

// A table inside a cell: measured (once) and counted into its cell.
void MeasureNested(Measuring& m, HtmlNode* n, int key) {
    Fitab* nested = nullptr;
    if (key == kFitab) {
        nested = n->pTable;
        SkipTable(m.body);
    } else if (m.depth + 1 >= HTML_MAX_TABLE_DEPTH) {
        SkipTable(m.body);
    } else {
        int inner = m.ColumnOk() && m.s->cellWidths[m.c] > 0 ? m.s->cellWidths[m.c] : 0;
        nested = Measure(m.body, n, inner, m.depth + 1);
    }
    if (!nested) return;
    if (m.ColumnOk()) Grow(m.s->columnWidths[m.c], nested->iWidth);
    m.lines += nested->iHeight;
    if (m.RowOk()) Grow(m.s->rowHeights[m.r], m.lines);
}

// A text run: one line of its length in its cell.
void MeasureText(Measuring& m, const HtmlNode* n) {
    if (m.c < 0) return;
    int length = n->iLength;
    if (m.inLink && !m.linkText) ++length;
    if (m.inLink) {
        m.linkText = true;
        m.linkLength = length;
    }
    if (m.ColumnOk()) Grow(m.s->columnWidths[m.c], length);
    ++m.lines;
    if (m.RowOk()) Grow(m.s->rowHeights[m.r], m.lines);
}

// Reads the table's nodes up to its "/table", filling the scratch.
void MeasureRows(Measuring& m) {
    for (HtmlNode* n = Next(m.body); n; n = Next(m.body)) {
        int key = BodyKeyOf(n);
        switch (key) {
            case kEndTable:
                return;
            case kTr:
                if (m.RowOk()) m.s->rowHeights[m.r] = 0;
                m.lines = 0;
                m.c = -1;
                m.rowOpen = true;
                break;
            case kEndTr:
                if (m.RowOk() && m.s->rowHeights[m.r] == 0) m.s->rowHeights[m.r] = m.lines;
                ++m.r;
                m.rowOpen = false;
                break;
            case kTd:
                MeasureCell(m, n);
                break;
            case kEndTd:
                m.lines = 0;
                break;
            case kTable:
            case kFitab:
                MeasureNested(m, n, key);
                break;
            case kA:
                m.inLink = n->pLink && n->pLink->iKind == HTML_LINK_HREF;
                m.linkText = false;
                break;
            case kEndA:
                if (m.inLink && m.ColumnOk()) Grow(m.s->columnWidths[m.c], m.linkText ? m.linkLength + 1 : 2);
                m.inLink = false;
                break;
            case 0:
                MeasureText(m, n);
                break;
            default:
                break;
        }
    }
}

// The measured sizes into the table record; the node becomes its "fitab".
void FinishTable(Measuring& m, HtmlNode* node, bool hasWidth, int columns) {
    Fitab* table = m.table;
    Scratch* s = m.s.get();
    // A last row without its end tag still counts.
    if (m.rowOpen) {
        if (m.RowOk() && s->rowHeights[m.r] == 0) s->rowHeights[m.r] = m.lines;
        ++m.r;
    }
    if (node->pName && strlen(node->pName) == 5) memcpy(node->pName, "fitab", 5);
    node->pTable = table;
    node->iLength = HTML_NODE_MEASURED;

    if (hasWidth && m.width != 0)
        for (int i = 0; i < columns; ++i)
            if (s->cellWidths[i] >= 0) s->columnWidths[i] = s->cellWidths[i];
    const int rows = std::min(m.r, HTML_MAX_TABLE);
    if (m.width == 0) {
        long sum = 2L * table->iCellPadding * columns + columns + 1;
        for (int i = 0; i < columns; ++i) sum += s->columnWidths[i];
        table->iWidth = static_cast<int>(std::min<long>(sum, INT_MAX / 4));
    }
    long height = rows + 1;
    for (int i = 0; i < rows; ++i) height += s->rowHeights[i];
    table->iHeight = static_cast<int>(std::min<long>(height, HTML_MAX_IMAGE_ROWS));
    table->iRows = rows;
    table->iColumns = columns;
    table->pRowHeights = static_cast<int*>(HtmlTake(sizeof(int) * std::max(rows, 1), alignof(int)));
    table->pColWidths = static_cast<int*>(HtmlTake(sizeof(int) * std::max(columns, 1), alignof(int)));
    if (!table->pRowHeights || !table->pColWidths) {
        table->iRows = table->iColumns = 0;
    } else {
        memcpy(table->pRowHeights, s->rowHeights, sizeof(int) * rows);
        memcpy(table->pColWidths, s->columnWidths, sizeof(int) * columns);
    }
}

// Measures the table of node from the walk position after it; none (the
// walk untouched) without memory.
Fitab* Measure(ListHead* body, HtmlNode* node, int available, int depth) {
    velko::PoolPtr<Scratch> s(static_cast<Scratch*>(GetMem(sizeof(Scratch))));
    // The record lives with the file (HtmlTake): it is not given back here.
    auto* table = s ? static_cast<Fitab*>(HtmlTake(sizeof(Fitab))) : nullptr;
    if (!table) return nullptr;
    table->iFrame = 1;
    for (int& w : s->cellWidths) w = -1;

    const TableAttributes a = ReadTableAttributes(node->pText);
    table->bBorder = a.border ? 1 : 0;
    const int columns = std::min(ColumnCount(body), HTML_MAX_TABLE);
    table->iCellPadding = static_cast<int>(a.padding / HTML_PIXELS_PER_CHAR);
    table->iCellSpacing = static_cast<int>(a.spacing / HTML_PIXELS_PER_CHAR);
    const long width = AttributeWidth(a, columns, available);
    table->iWidth = static_cast<int>(width);

    Measuring m{body, depth, table, width, std::move(s)};
    MeasureRows(m);
    FinishTable(m, node, a.hasWidth, columns);
    return table;
}

int RowHeight(const Fitab* t, int row) {
    return row >= 0 && row < t->iRows ? t->pRowHeights[row] : 0;
}

int ColumnWidth(const Fitab* t, int column) {
    return column >= 0 && column < t->iColumns ? t->pColWidths[column] : 0;
}

// ---- Drawing a table ---------------------------------------------------

void DrawTable(Layout& l, const Fitab* t) {
    if (!t || t->iWidth <= 0) return;
    const int left = t->iLeft, w = t->iWidth;
    if (!t->bBorder) {
        for (int y = 0; y < t->iHeight; ++y) WriteAt(l, t->iTop + y, left, " ", w, true);
        return;
    }
    // One line of the drawing: end characters, the run between them, and the
    // character at each inner column boundary inside the table.
    auto draw = [&](int y, char end, char between, char boundary) {
        WriteAt(l, y, left, &between, w, true);
        PutChar(l, y, left, end);
        PutChar(l, y, left + w - 1, end);
        long distance = 0;
        for (int c = 0; c + 1 < t->iColumns; ++c) {
            distance += ColumnWidth(t, c) + 2L * t->iCellPadding + 1;
            if (distance >= w - 1) break;
            PutChar(l, y, left + static_cast<int>(distance), boundary);
        }
    };
    int y = t->iTop;
    for (int r = 0; r < t->iRows; ++r) {
        draw(y++, '|', '-', '+');
        for (int k = 0; k < RowHeight(t, r); ++k) draw(y++, '|', ' ', '|');
    }
    draw(y, '\'', '-', '+');
    PutChar(l, t->iTop, left, ',');
    PutChar(l, t->iTop, left + w - 1, ',');
}

// ---- Laying out a body ---------------------------------------------------

// State of one body layout: the whole page, or one table.
struct Pass {
    Layout& at;
    int line;
    int column;
    Clip outer;  // where this table may write at all
    int depth;   // tables around this one
    Fitab* table = nullptr;
    bool inTable = false;
    int cellLeft = 0;
    int rowTop = 0;
    int row = 0;
    int cell = -1;
    bool ordered = false;
    int counter = 0;
    HtmlLink* link = nullptr;
    int linkLine = 0;
    bool bracket = false;
};

void NewLine(Pass& s) {
    ++s.line;
    s.column = s.inTable ? s.cellLeft : 0;
}

void PrintAt(Pass& s, const char* text, int count) {
    if (text) Print(&s.at, &s.line, &s.column, text, count, false);
}

void LayOut(Layout& l, Fitab* table, int line, int column, Clip outer, int depth);

// The measured table laid out where the layout stands.
void PlaceTable(Pass& s, Fitab* t) {
    Clip saved = s.at.clip;
    if (s.inTable) {
        t->iLeft = s.cellLeft;
        t->iTop = s.line + (s.column > s.cellLeft ? 1 : 0);
        LayOut(s.at, t, t->iTop, t->iLeft, s.at.clip, s.depth + 1);
        s.line = t->iTop + t->iHeight;
        s.column = s.cellLeft;
    } else {
        // A table is a block of its own: after text on the same line it starts
        // on the next one, so its lower rows are not left behind empty columns.
        if (s.column > 0) NewLine(s);
        t->iLeft = s.column;
        t->iTop = s.line;
        LayOut(s.at, t, t->iTop, t->iLeft, s.at.clip, s.depth + 1);
        s.line = t->iTop + t->iHeight;
        s.column = t->iLeft;
    }
    s.at.clip = saved;
}

// A table node met for the first time: measured, then placed.
void OpenTable(Pass& s, HtmlNode* node) {
    ListHead* body = s.at.body;
    if (s.ordered) NewLine(s);
    if (s.depth + 1 >= HTML_MAX_TABLE_DEPTH) {
        SkipTable(body);
        return;
    }
    ListNode* mark = body->cursor;
    Fitab* t = Measure(body, node, s.inTable ? ColumnWidth(s.table, s.cell) : 0, s.depth);
    body->cursor = mark;
    if (t)
        PlaceTable(s, t);
    else
        SkipTable(body);
}

void OpenLink(Pass& s, HtmlNode* node) {
    s.link = node->pLink;
    s.bracket = false;
    if (!s.link) return;
    s.link->iStart = s.line;
    s.link->iEnd = s.column;
    s.linkLine = s.line;
    if (s.link->iKind == HTML_LINK_HREF) {
        PrintAt(s, "<", 1);
        s.bracket = true;
    }
}

void CloseLink(Pass& s) {
    if (s.bracket) PrintAt(s, ">", 1);
    if (s.link) {
        // A link whose text ran on into following rows covers them too.
        long length = s.line == s.linkLine
                          ? s.column - s.link->iEnd
                          : (static_cast<long>(s.line) - s.linkLine) * kRow + s.column - s.link->iEnd;
        s.link->iLength = static_cast<int>(std::clamp<long>(length, 0, INT_MAX / 4));
        // Without memory the link is shown but cannot be followed.
        if (!HtmlPushItem(pCurrentPage->pLinks, &s.link, sizeof s.link)) s.link->iLength = 0;
    }
    s.link = nullptr;
    s.bracket = false;
}

// tr, /tr and td of the table being laid out.
void TableRowTag(Pass& s, int key) {
    if (!s.table) return;
    if (key == kTr) {
        s.cell = -1;
        s.cellLeft = s.table->iLeft + s.table->iCellPadding + 1;
        s.rowTop = s.line;
        s.column = s.table->iLeft + 1;
    } else if (key == kEndTr) {
        s.line = s.rowTop + RowHeight(s.table, s.row) + 1;
        ++s.row;
        s.at.clip = {0, 0};
    } else {
        s.line = s.rowTop;
        ++s.cell;
        if (s.cell > 0) s.cellLeft += ColumnWidth(s.table, s.cell - 1) + 2 * s.table->iCellPadding + 1;
        s.column = s.cellLeft;
        s.at.clip = Intersect(s.outer, {s.rowTop, s.rowTop + RowHeight(s.table, s.row)});
    }
}

// ol, /ol and li.
void ListTag(Pass& s, int key) {
    if (key == kOl) {
        s.counter = 0;
        s.ordered = true;
    } else if (key == kEndOl) {
        s.ordered = false;
        NewLine(s);
    } else if (s.ordered) {
        NewLine(s);
        ++s.counter;
        char number[32];
        int n = snprintf(number, sizeof number, "   %i. ", s.counter);
        PrintAt(s, number, n);
    }
}

// Lays out one node; false at the end of the table being laid out.
bool LayOutNode(Pass& s, HtmlNode* node) {
    switch (int key = BodyKeyOf(node)) {
        case 0:
            PrintAt(s, node->pText, node->iLength);
            break;
        case kP:
        case kEndP:
            if (s.inTable) break;
            NewLine(s);
            if (key == kP) NewLine(s);
            break;
        case kBr: case kH1: case kH2: case kH3: case kH4: case kH5: case kH6: case kDiv:
            NewLine(s);
            break;
        case kEndH1: case kEndH2: case kEndH3: case kEndH4: case kEndH5: case kEndH6: case kEndDiv:
            NewLine(s);
            NewLine(s);
            break;
        case kA:
            OpenLink(s, node);
            break;
        case kEndA:
            CloseLink(s);
            break;
        case kTr: case kEndTr: case kTd:
            TableRowTag(s, key);
            break;
        case kTable:
            OpenTable(s, node);
            break;
        case kFitab:
            PlaceTable(s, node->pTable);
            break;
        case kEndTable:
            if (s.table) return false;
            break;
        case kOl: case kEndOl: case kLi:
            ListTag(s, key);
            break;
        default:
            break;
    }
    return true;
}

// Lays out the page's body (table none, from its first node) or one measured
// table (from the walk position after its node, up to its "/table").
void LayOut(Layout& l, Fitab* table, int line, int column, Clip outer, int depth) {
    Pass s{l, line, column, outer, depth};
    HtmlNode* node;
    l.clip = outer;
    if (table) {
        s.table = table;
        DrawTable(l, table);
        s.line = table->iTop + 1;
        s.inTable = true;
        // Nothing is written in a table outside its cells.
        l.clip = {0, 0};
        node = Next(l.body);
    } else {
        node = static_cast<HtmlNode*>(ListWalk(l.body, false));
    }
    for (; node; node = Next(l.body))
        if (!LayOutNode(s, node)) return;
    if (!table && pCurrentPage) {
        // A last line that no tag ended belongs to the page too.
        long lines = s.line + (s.column > 0 ? 1 : 0);
        pCurrentPage->iLineCnt = static_cast<int>(std::clamp<long>(lines, 0, HTML_MAX_IMAGE_ROWS - 1));
    }
}

// ---- The page ----------------------------------------------------------

// Title and body of the current page into a new image of l.
void DrawPage(Layout& l) {
    l.body = pCurrentPage->pBody;
    PutMem(l.image.data);
    l.image = Image{};
    EnsureRow(l.image, kFirstRows - 1);
    l.clip = kNoClip;
    pCurrentPage->iLineCnt = 0;
    int line = 0, column = 0;
    bool inTitle = false;
    ListHead* head = pCurrentPage->pHead;
    for (auto* node = static_cast<HtmlNode*>(ListWalk(head, false)); node;
         node = static_cast<HtmlNode*>(ListWalk(head, true))) {
        if (!node->pName) {
            if (!inTitle) continue;
            int pad = (HTML_TITLE_WIDTH - node->iLength) / 2;
            if (pad >= 1) Print(&l, &line, &column, " ", pad, true);
            Print(&l, &line, &column, node->pText, node->iLength, false);
            line += 2;
            continue;
        }
        switch (strchr(node->pName, ',') ? 0 : FindTokenC(node->pName, kHeadKeys)) {
            case kTitle:
                inTitle = true;
                break;
            case kEndTitle:
                inTitle = false;
                break;
            default:
                break;
        }
    }
    LayOut(l, nullptr, line, 0, kNoClip, 0);
}

// The joined text of length out in data (the image's area) as the page keeps
// it: copied into the store of the file being loaded, the image given back;
// else the image's area shrunk to the text.
char* KeepText(char* data, long out) {
    const auto length = static_cast<size_t>(out);
    if (pHtmlStore) {
        if (auto* copy = static_cast<char*>(HtmlStoreTake(pHtmlStore, length + 1, 1))) {
            memcpy(copy, data, length + 1);
            PutMem(data);
            return copy;
        }
    }
    // An empty text keeps an area: size 0 would free it.
    char* text = static_cast<char*>(AdjustMem(data, std::max<size_t>(length, 1)));
    return text ? text : data;
}

// The rows of l's image joined in place into page's text (the image is handed
// to the page); offsets[i] is where row i's text starts, for rows below lines.
// The text's length.
long JoinRows(Layout& l, HtmlPage* page, int* offsets) {
    const int lines = page->iLineCnt;
    char* data = l.image.data;
    const long end = l.image.rows * kRow;
    long out = 0;
    for (int i = 0; i < lines;) {
        long start = static_cast<long>(i) * kRow;
        long length = static_cast<long>(strnlen(data + start, static_cast<size_t>(end - start)));
        memmove(data + out, data + start, static_cast<size_t>(length));
        if (offsets) offsets[i] = static_cast<int>(out);
        long covered = length >= kRow ? length / kRow : 0;
        // Rows a long text ran into have no line of their own; a position in
        // them lies in that text.
        for (long j = 1; j <= covered && i + j < lines; ++j)
            if (offsets) offsets[i + j] = static_cast<int>(out + j * kRow);
        out += length;
        data[out++] = '\n';
        i += static_cast<int>(1 + covered);
    }
    data[out] = '\0';
    l.image = Image{};
    page->pText = KeepText(data, out);
    return out;
}

// Each link's line and column become offsets into the page text of length out.
void PlaceLinks(HtmlPage* page, const int* offsets, long out) {
    const int lines = page->iLineCnt;
    ListHead* links = page->pLinks;
    for (auto** ref = static_cast<HtmlLink**>(ListWalk(links, false)); ref;
         ref = static_cast<HtmlLink**>(ListWalk(links, true))) {
        HtmlLink* link = *ref;
        long base = offsets && link->iStart >= 0 && link->iStart < lines ? offsets[link->iStart] : out;
        long start = std::clamp<long>(base + link->iEnd, 0, out);
        long stop = std::clamp<long>(start + link->iLength, start, out);
        link->iStart = static_cast<int>(start);
        link->iEnd = static_cast<int>(stop);
    }
}

}  // namespace

void PrintText(HtmlFile* file, int* line, int* column, const char* text, int count, int fill) {
    (void)file;
    if (!line || !column || !text) return;
    Print(gLayout, line, column, text, count, fill != 0);
}

int GetColumnCnt(void) {
    ListHead* body = Body();
    return body ? ColumnCount(body) : 0;
}

Fitab* GetTextTable(HtmlFile* file, HtmlNode* node, int width) {
    (void)file;
    if (!node || !Body()) return nullptr;
    return Measure(Body(), node, width, 0);
}

void DrawTableArea(HtmlFile* file, Fitab* t) {
    (void)file;
    if (gLayout) DrawTable(*gLayout, t);
}

void BuildTextImage(HtmlFile* file) {
    (void)file;
    if (!pCurrentPage) return;
    if (gLayout) {
        DrawPage(*gLayout);
        return;
    }
    Layout scratch;
    DrawPage(scratch);
}

void BuildTextBody(HtmlFile* file, Fitab* table, int line, int column) {
    (void)file;
    if (!Body()) return;
    Layout scratch;
    Layout& l = gLayout ? *gLayout : scratch;
    l.body = Body();
    LayOut(l, table, line, column, kNoClip, 0);
}

void PrintTextImage(HtmlFile* file) {
    HtmlPage* page = pCurrentPage;
    if (!page || page->pText) return;
    Layout l;
    const CurrentLayout current(l);
    BuildTextImage(file);
    const int lines = page->iLineCnt;
    // Every line gets at least its line feed; rows never written read as empty.
    if (!EnsureRow(l.image, std::max(lines, 1)) || !l.image.data) {
        page->pText = SaveStr("");
        page->iLineCnt = 0;
        return;
    }
    velko::PoolPtr<int> offsets(static_cast<int*>(GetMem(sizeof(int) * static_cast<size_t>(std::max(lines, 1)))));
    const long out = JoinRows(l, page, offsets.get());
    PlaceLinks(page, offsets.get(), out);
}
