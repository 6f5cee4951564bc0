// htmllayout.cpp - a parsed page drawn into an image of 132-column rows,
// tables measured and drawn, the rows joined into the page text and the
// links given their offsets in it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "help/help.h"
#include "help/helpint.h"
#include "memory/lists.h"
#include "memory/pool.h"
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

// The image being drawn: rows of kRow bytes, zero where nothing was written.
struct Image {
    char* data = nullptr;
    long rows = 0;  // rows allocated
};
Image image;

// The lines a layout may write on: [top, bottom).
struct Clip {
    int top;
    int bottom;
};
constexpr Clip kNoClip = {0, INT_MAX};
// The clip the writes of the layout in progress obey.
Clip clip = kNoClip;

Clip Intersect(Clip a, Clip b) {
    return {std::max(a.top, b.top), std::min(a.bottom, b.bottom)};
}

// Makes room for row (from 0); false beyond HTML_MAX_IMAGE_ROWS or without
// memory.
bool EnsureRow(long row) {
    if (row < image.rows) return true;
    if (row >= HTML_MAX_IMAGE_ROWS) return false;
    long rows = std::max(row + 1, std::min<long>(image.rows * 2, HTML_MAX_IMAGE_ROWS));
    void* grown = AdjustMem(image.data, static_cast<size_t>(rows) * kRow);
    if (!grown) return false;
    image.data = static_cast<char*>(grown);
    image.rows = rows;
    return true;
}

// Writes count bytes at line/column (the column may run past the row); cut
// where the clip or the image ends. With fill, count copies of *text.
void WriteAt(int line, long column, const char* text, long count, bool fill) {
    if (count <= 0 || line < 0 || column < 0) return;
    long start = static_cast<long>(line) * kRow + column;
    long row = start / kRow;
    if (row < clip.top || row >= clip.bottom) return;
    long last = std::min<long>(start + count - 1, static_cast<long>(HTML_MAX_IMAGE_ROWS) * kRow - 1);
    if (last < start || !EnsureRow(last / kRow)) return;
    long n = last - start + 1;
    if (fill)
        memset(image.data + start, static_cast<unsigned char>(*text), static_cast<size_t>(n));
    else
        memcpy(image.data + start, text, static_cast<size_t>(n));
}

void PutChar(int line, int column, char c) {
    WriteAt(line, column, &c, 1, false);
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

// Moves the walk past the end of the table whose node was just read.
void SkipTable(ListHead* body) {
    int depth = 0;
    for (HtmlNode* node = Next(body); node; node = Next(body)) {
        int key = BodyKeyOf(node);
        if (OpensTable(key)) {
            ++depth;
        } else if (key == kEndTable) {
            if (depth == 0) return;
            --depth;
        }
    }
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

Fitab* Measure(HtmlFile* file, HtmlNode* node, int available, int depth);

// Scratch of one measurement, from the pool.
struct Scratch {
    int rowHeights[HTML_MAX_TABLE];
    int columnWidths[HTML_MAX_TABLE];
    int cellWidths[HTML_MAX_TABLE];  // -1: none
};

Fitab* Measure(HtmlFile* file, HtmlNode* node, int available, int depth) {
    ListHead* body = Body();
    auto* table = static_cast<Fitab*>(GetMem(sizeof(Fitab)));
    auto* s = static_cast<Scratch*>(GetMem(sizeof(Scratch)));
    if (!table || !s) {
        PutMem(table);
        PutMem(s);
        return nullptr;
    }
    table->iFrame = 1;
    for (int& w : s->cellWidths) w = -1;

    long border = 0, spacing = 0, padding = 0;
    char widthText[HTML_WIDTH_TEXT + 1] = "";
    bool hasWidth = false;
    char* position = node->pText;
    char word[TOKEN_BUF_SIZE];
    while (position && GetTokenDSized(position, " \t\n\r", &position, word, sizeof word)) {
        char* value = strchr(word, '=');
        if (value) *value++ = '\0';
        switch (FindTokenC(strchr(word, ',') ? "" : word, kTableAttributes)) {
            case kBorder:
                table->bBorder = 1;
                border = value ? ReadNumber(value, kMaxPixels) : 1;
                break;
            case kCellSpacing:
                if (value) spacing = ReadNumber(value, kMaxPixels);
                break;
            case kCellPadding:
                if (value) padding = ReadNumber(value, kMaxPixels);
                break;
            case kWidth:
                if (value) {
                    if (*value == '"') ++value;
                    snprintf(widthText, sizeof widthText, "%s", value);
                    hasWidth = true;
                }
                break;
            default:
                break;
        }
    }

    const int columns = std::min(GetColumnCnt(), HTML_MAX_TABLE);
    table->iCellPadding = static_cast<int>(padding / HTML_PIXELS_PER_CHAR);
    table->iCellSpacing = static_cast<int>(spacing / HTML_PIXELS_PER_CHAR);
    const int pad = table->iCellPadding;
    long width = 0;
    if (hasWidth) {
        long w = ReadNumber(widthText, 1000000);
        if (strchr(widthText, '%'))
            width = available ? available * w / 100 : 0;
        else
            width = (w - 2L * columns * padding - (columns + 1L) * spacing - (columns + 1L) * border) /
                    HTML_PIXELS_PER_CHAR;
        width = std::clamp<long>(width, 0, HTML_MAX_TABLE_WIDTH);
    }
    table->iWidth = static_cast<int>(width);

    int r = 0, c = -1, lines = 0;
    bool rowOpen = false;
    // An href link adds its brackets to the text it encloses.
    bool inLink = false, linkText = false;
    int linkLength = 0;
    auto grow = [](int& slot, long value) { slot = static_cast<int>(std::max<long>(slot, std::min<long>(value, INT_MAX / 4))); };
    for (HtmlNode* n = Next(body); n; n = Next(body)) {
        int key = BodyKeyOf(n);
        bool row = r < HTML_MAX_TABLE, column = c >= 0 && c < HTML_MAX_TABLE;
        if (key == kEndTable) break;
        switch (key) {
            case kTr:
                if (row) s->rowHeights[r] = 0;
                lines = 0;
                c = -1;
                rowOpen = true;
                break;
            case kEndTr:
                if (row && s->rowHeights[r] == 0) s->rowHeights[r] = lines;
                ++r;
                rowOpen = false;
                break;
            case kTd: {
                ++c;
                char value[HTML_WIDTH_TEXT + 1];
                if (width && n->pText && *n->pText && c < HTML_MAX_TABLE && s->cellWidths[c] < 0 &&
                    FindAttribute(n->pText, "width", value, sizeof value)) {
                    long number = ReadNumber(value, 1000000);
                    long cell = strchr(value, '%') ? width * number / 100 - 2L * pad - table->iFrame
                                                   : number / HTML_PIXELS_PER_CHAR;
                    s->cellWidths[c] = static_cast<int>(std::clamp<long>(cell, 0, HTML_MAX_TABLE_WIDTH));
                }
                break;
            }
            case kEndTd:
                lines = 0;
                break;
            case kTable:
            case kFitab: {
                Fitab* nested = nullptr;
                if (key == kFitab) {
                    nested = n->pTable;
                    SkipTable(body);
                } else if (depth + 1 >= HTML_MAX_TABLE_DEPTH) {
                    SkipTable(body);
                } else {
                    int inner = column && s->cellWidths[c] > 0 ? s->cellWidths[c] : 0;
                    nested = Measure(file, n, inner, depth + 1);
                }
                if (!nested) break;
                if (column) grow(s->columnWidths[c], nested->iWidth);
                lines += nested->iHeight;
                if (row) grow(s->rowHeights[r], lines);
                break;
            }
            case kA:
                inLink = n->pLink && n->pLink->iKind == HTML_LINK_HREF;
                linkText = false;
                break;
            case kEndA:
                if (inLink && column) grow(s->columnWidths[c], linkText ? linkLength + 1 : 2);
                inLink = false;
                break;
            case 0:  // text
                if (c < 0) break;
                {
                    int length = n->iLength;
                    if (inLink && !linkText) ++length;
                    if (inLink) {
                        linkText = true;
                        linkLength = length;
                    }
                    if (column) grow(s->columnWidths[c], length);
                    ++lines;
                    if (row) grow(s->rowHeights[r], lines);
                }
                break;
            default:
                break;
        }
    }
    // A last row without its end tag still counts.
    if (rowOpen) {
        if (r < HTML_MAX_TABLE && s->rowHeights[r] == 0) s->rowHeights[r] = lines;
        ++r;
    }

    if (node->pName && strlen(node->pName) == 5) memcpy(node->pName, "fitab", 5);
    node->pTable = table;
    node->iLength = HTML_NODE_MEASURED;

    if (hasWidth && width != 0)
        for (int i = 0; i < columns; ++i)
            if (s->cellWidths[i] >= 0) s->columnWidths[i] = s->cellWidths[i];
    const int rows = std::min(r, HTML_MAX_TABLE);
    if (width == 0) {
        long sum = 2L * pad * columns + columns + 1;
        for (int i = 0; i < columns; ++i) sum += s->columnWidths[i];
        table->iWidth = static_cast<int>(std::min<long>(sum, INT_MAX / 4));
    }
    long height = rows + 1;
    for (int i = 0; i < rows; ++i) height += s->rowHeights[i];
    table->iHeight = static_cast<int>(std::min<long>(height, HTML_MAX_IMAGE_ROWS));
    table->iRows = rows;
    table->iColumns = columns;
    table->pRowHeights = static_cast<int*>(GetMem(sizeof(int) * std::max(rows, 1)));
    table->pColWidths = static_cast<int*>(GetMem(sizeof(int) * std::max(columns, 1)));
    if (!table->pRowHeights || !table->pColWidths) {
        table->iRows = table->iColumns = 0;
    } else {
        memcpy(table->pRowHeights, s->rowHeights, sizeof(int) * rows);
        memcpy(table->pColWidths, s->columnWidths, sizeof(int) * columns);
    }
    PutMem(s);
    return table;
}

int RowHeight(const Fitab* t, int row) {
    return row >= 0 && row < t->iRows ? t->pRowHeights[row] : 0;
}

int ColumnWidth(const Fitab* t, int column) {
    return column >= 0 && column < t->iColumns ? t->pColWidths[column] : 0;
}

// State of one body layout: the whole page, or one table.
struct Layout {
    HtmlFile* file;
    int line;
    int column;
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
    Clip outer = kNoClip;  // where this table may write at all
};

void NewLine(Layout& s) {
    ++s.line;
    s.column = s.inTable ? s.cellLeft : 0;
}

void LayOut(HtmlFile* file, Fitab* table, int line, int column, Clip outer, int depth);

// The measured table of node laid out where the layout stands.
void PlaceTable(Layout& s, Fitab* t, int depth) {
    Clip saved = clip;
    if (s.inTable) {
        t->iLeft = s.cellLeft;
        t->iTop = s.line + (s.column > s.cellLeft ? 1 : 0);
        LayOut(s.file, t, t->iTop, t->iLeft, clip, depth + 1);
        s.line = t->iTop + t->iHeight;
        s.column = s.cellLeft;
    } else {
        // A table is a block of its own: after text on the same line it starts
        // on the next one, so its lower rows are not left behind empty columns.
        if (s.column > 0) NewLine(s);
        t->iLeft = s.column;
        t->iTop = s.line;
        LayOut(s.file, t, t->iTop, t->iLeft, clip, depth + 1);
        s.line = t->iTop + t->iHeight;
        s.column = t->iLeft;
    }
    clip = saved;
}

void LayOut(HtmlFile* file, Fitab* table, int line, int column, Clip outer, int depth) {
    ListHead* body = Body();
    Layout s;
    s.file = file;
    s.line = line;
    s.column = column;
    s.outer = outer;
    HtmlNode* node;
    if (table) {
        s.table = table;
        clip = outer;
        DrawTableArea(file, table);
        s.line = table->iTop + 1;
        s.inTable = true;
        s.row = 0;
        // Nothing is written in a table outside its cells.
        clip = {0, 0};
        node = Next(body);
    } else {
        clip = outer;
        node = static_cast<HtmlNode*>(ListWalk(body, false));
    }
    for (; node; node = Next(body)) {
        int key = BodyKeyOf(node);
        switch (key) {
            case 0:
                PrintText(file, &s.line, &s.column, node->pText, node->iLength, 0);
                break;
            case kP:
                if (!s.inTable) {
                    NewLine(s);
                    NewLine(s);
                }
                break;
            case kEndP:
                if (!s.inTable) NewLine(s);
                break;
            case kBr: case kH1: case kH2: case kH3: case kH4: case kH5: case kH6: case kDiv:
                NewLine(s);
                break;
            case kEndH1: case kEndH2: case kEndH3: case kEndH4: case kEndH5: case kEndH6: case kEndDiv:
                NewLine(s);
                NewLine(s);
                break;
            case kA:
                s.link = node->pLink;
                s.bracket = false;
                if (s.link) {
                    s.link->iStart = s.line;
                    s.link->iEnd = s.column;
                    s.linkLine = s.line;
                    if (s.link->iKind == HTML_LINK_HREF) {
                        PrintText(file, &s.line, &s.column, "<", 1, 0);
                        s.bracket = true;
                    }
                }
                break;
            case kEndA:
                if (s.bracket) PrintText(file, &s.line, &s.column, ">", 1, 0);
                if (s.link) {
                    // A link whose text ran on into following rows covers them too.
                    long length = s.line == s.linkLine
                                      ? s.column - s.link->iEnd
                                      : (static_cast<long>(s.line) - s.linkLine) * kRow + s.column - s.link->iEnd;
                    s.link->iLength = static_cast<int>(std::clamp<long>(length, 0, INT_MAX / 4));
                    // Without memory the link is shown but cannot be followed.
                    if (!ListPushItem(pCurrentPage->pLinks, &s.link, sizeof s.link)) s.link->iLength = 0;
                }
                s.link = nullptr;
                s.bracket = false;
                break;
            case kTr:
                if (!s.table) break;
                s.cell = -1;
                s.cellLeft = s.table->iLeft + s.table->iCellPadding + 1;
                s.rowTop = s.line;
                s.column = s.table->iLeft + 1;
                break;
            case kEndTr:
                if (!s.table) break;
                s.line = s.rowTop + RowHeight(s.table, s.row) + 1;
                ++s.row;
                clip = {0, 0};
                break;
            case kTd:
                if (!s.table) break;
                s.line = s.rowTop;
                ++s.cell;
                if (s.cell > 0)
                    s.cellLeft += ColumnWidth(s.table, s.cell - 1) + 2 * s.table->iCellPadding + 1;
                s.column = s.cellLeft;
                clip = Intersect(s.outer, {s.rowTop, s.rowTop + RowHeight(s.table, s.row)});
                break;
            case kTable: {
                if (s.ordered) NewLine(s);
                if (depth + 1 >= HTML_MAX_TABLE_DEPTH) {
                    SkipTable(body);
                    break;
                }
                ListNode* mark = body->cursor;
                Fitab* t = Measure(file, node, s.inTable ? ColumnWidth(s.table, s.cell) : 0, depth);
                body->cursor = mark;
                if (t) PlaceTable(s, t, depth);
                else SkipTable(body);
                break;
            }
            case kFitab:
                PlaceTable(s, node->pTable, depth);
                break;
            case kEndTable:
                if (s.table) return;
                break;
            case kOl:
                s.counter = 0;
                s.ordered = true;
                break;
            case kEndOl:
                s.ordered = false;
                NewLine(s);
                break;
            case kLi:
                if (s.ordered) {
                    NewLine(s);
                    ++s.counter;
                    char number[32];
                    int n = snprintf(number, sizeof number, "   %i. ", s.counter);
                    PrintText(file, &s.line, &s.column, number, n, 0);
                }
                break;
            default:
                break;
        }
    }
    if (!table && pCurrentPage) {
        // A last line that no tag ended belongs to the page too.
        long lines = s.line + (s.column > 0 ? 1 : 0);
        pCurrentPage->iLineCnt = static_cast<int>(std::clamp<long>(lines, 0, HTML_MAX_IMAGE_ROWS - 1));
    }
}

}  // namespace

void PrintText(HtmlFile* file, int* line, int* column, const char* text, int count, int fill) {
    (void)file;
    if (!line || !column || !text) return;
    if (count == 1)
        WriteAt(*line, *column, text, 1, false);
    else
        WriteAt(*line, *column, text, count, fill != 0);
    if (count <= 0) return;
    if (count < kRow) {
        *column += count;
    } else {
        long end = static_cast<long>(*column) + count;
        *line += static_cast<int>(end / kRow);
        *column = static_cast<int>(end % kRow);
    }
}

int GetColumnCnt(void) {
    ListHead* body = Body();
    if (!body) return 0;
    ListNode* mark = body->cursor;
    int depth = 0, count = 0, most = 0;
    bool rowOpen = false;
    for (HtmlNode* node = Next(body); node; node = Next(body)) {
        int key = BodyKeyOf(node);
        if (OpensTable(key)) {
            ++depth;
        } else if (key == kEndTable) {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0) {
            if (key == kTr) {
                count = 0;
                rowOpen = true;
            } else if (key == kTd) {
                ++count;
            } else if (key == kEndTr) {
                most = std::max(most, count);
                rowOpen = false;
            }
        }
    }
    if (rowOpen) most = std::max(most, count);
    body->cursor = mark;
    return most;
}

Fitab* GetTextTable(HtmlFile* file, HtmlNode* node, int width) {
    if (!node || !Body()) return nullptr;
    return Measure(file, node, width, 0);
}

void DrawTableArea(HtmlFile* file, Fitab* t) {
    (void)file;
    if (!t || t->iWidth <= 0) return;
    const int left = t->iLeft, w = t->iWidth;
    if (!t->bBorder) {
        for (int y = 0; y < t->iHeight; ++y) WriteAt(t->iTop + y, left, " ", w, true);
        return;
    }
    // One line of the drawing: end characters, the run between them, and the
    // character at each inner column boundary inside the table.
    auto draw = [&](int y, char end, char between, char boundary) {
        WriteAt(y, left, &between, w, true);
        PutChar(y, left, end);
        PutChar(y, left + w - 1, end);
        long distance = 0;
        for (int c = 0; c + 1 < t->iColumns; ++c) {
            distance += ColumnWidth(t, c) + 2L * t->iCellPadding + 1;
            if (distance >= w - 1) break;
            PutChar(y, left + static_cast<int>(distance), boundary);
        }
    };
    int y = t->iTop;
    for (int r = 0; r < t->iRows; ++r) {
        draw(y++, '|', '-', '+');
        for (int k = 0; k < RowHeight(t, r); ++k) draw(y++, '|', ' ', '|');
    }
    draw(y, '\'', '-', '+');
    PutChar(t->iTop, left, ',');
    PutChar(t->iTop, left + w - 1, ',');
}

void BuildTextImage(HtmlFile* file) {
    if (!pCurrentPage) return;
    image = Image{};
    EnsureRow(63);
    clip = kNoClip;
    pCurrentPage->iLineCnt = 0;
    int line = 0, column = 0;
    bool inTitle = false;
    ListHead* head = pCurrentPage->pHead;
    for (auto* node = static_cast<HtmlNode*>(ListWalk(head, false)); node;
         node = static_cast<HtmlNode*>(ListWalk(head, true))) {
        if (!node->pName) {
            if (!inTitle) continue;
            int pad = (HTML_TITLE_WIDTH - node->iLength) / 2;
            if (pad >= 1) PrintText(file, &line, &column, " ", pad, 1);
            PrintText(file, &line, &column, node->pText, node->iLength, 0);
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
    LayOut(file, nullptr, line, 0, kNoClip, 0);
}

void BuildTextBody(HtmlFile* file, Fitab* table, int line, int column) {
    LayOut(file, table, line, column, kNoClip, 0);
}

void PrintTextImage(HtmlFile* file) {
    HtmlPage* page = pCurrentPage;
    if (!page || page->pText) return;
    BuildTextImage(file);
    const int lines = page->iLineCnt;
    // Every line gets at least its line feed; rows never written read as empty.
    if (!EnsureRow(std::max(lines, 1)) || !image.data) {
        PutMem(image.data);
        image = Image{};
        page->pText = SaveStr("");
        page->iLineCnt = 0;
        return;
    }
    char* data = image.data;
    const long end = image.rows * kRow;
    int* offsets = static_cast<int*>(GetMem(sizeof(int) * static_cast<size_t>(std::max(lines, 1))));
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
    // Shrunk to the text (an empty text keeps an area: size 0 would free it).
    char* text = static_cast<char*>(AdjustMem(data, static_cast<size_t>(std::max<long>(out, 1))));
    page->pText = text ? text : data;
    image = Image{};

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
    PutMem(offsets);
}
