// Help viewer: parsing (entities, white space, pages, links), the layout of
// pages into text (golden renderings byte for byte, link offsets), limits on
// malformed input, and navigation between pages and files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/dbt.h"
#include "help/help.h"
#include "help/helpint.h"
#include "memory/lists.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "memory/pool.h"
#include "support/strings.h"
#include "scratch_dir.h"
#include "test_files.h"

namespace {

// Every test starts with an empty file table and history (what earlier
// tests loaded stays in the pool).
class Help : public ::testing::Test {
  protected:
    // Only the entries are cleared; no file is freed here. HelpMenu and its items are not reset,
    // so a menu test has to set or rebuild whatever it reads from them.
    void SetUp() override {
        for (auto*& f : aFile) f = nullptr;
        FileIndex = 0;
        CurrentFile = 0;
        pCurrentPage = nullptr;
        HistoryI = 0;
        TargetPos = 0;
        flBuildingFile = 0;
    }
};

// Counts up through the whole run, so two texts loaded in one test never share a name.
// ParseHtmlFile would answer a repeated name with the file loaded first and ignore the new text.
int serial = 0;

// Loads html as a text of its own and returns the file (none on refusal).
HtmlFile* Load(const std::string& html) {
    // The parser gets the copy made by SaveStr, not the string's own buffer, because page texts
    // are read after the caller's string may be gone.
    std::string name = "text" + std::to_string(++serial);
    return ParseHtmlFile(name.c_str(), SaveStr(html.c_str()));
}

// The rendered text of the first page of a body (with an optional head).
std::string Render(const std::string& body, const std::string& head = "") {
    // Goes through the real parser and layout and copies the text out. A refused text gives
    // "<refused>", so a failing comparison shows the refusal instead of reading a null file.
    HtmlFile* f = Load("<html><head>" + head + "</head><body>" + body + "</body></html>");
    if (!f) return "<refused>";
    return static_cast<HtmlPage*>(ListFindItemN(f->pPages, 1))->pText;
}

// Pages count from 1, as ListFindItemN does.
HtmlPage* Page(HtmlFile* f, int n) {
    return static_cast<HtmlPage*>(ListFindItemN(f->pPages, n));
}

// Nodes of the body count from 1. Callers walk upwards until this gives null, so a number past the
// end has to give null.
HtmlNode* Node(HtmlPage* p, int n) {
    return static_cast<HtmlNode*>(ListFindItemN(p->pBody, n));
}

// The list of links holds pointers to links that belong to nodes, not the links themselves, hence
// the extra dereference. A number past the end gives null.
HtmlLink* LinkOf(HtmlPage* p, int n) {
    auto** ref = static_cast<HtmlLink**>(ListFindItemN(p->pLinks, n));
    return ref ? *ref : nullptr;
}

// iStart is the offset of the link's first character in the page text and iEnd is one past its
// last, so the length is their difference. The brackets drawn around an href link lie inside this
// range.
std::string Text(const HtmlPage* p, const HtmlLink* l) {
    return std::string(p->pText + l->iStart, static_cast<size_t>(l->iEnd - l->iStart));
}

// The first text run of a body.
std::string FirstRun(const std::string& body) {
    // Looks at the parsed nodes, before any layout, so the result shows what the parser alone did
    // to entities and white space. A node without a name is a text run; tags carry their name.
    HtmlFile* f = Load("<html><body>" + body + "</body></html>");
    if (!f) return "<refused>";
    for (int i = 1; HtmlNode* n = Node(Page(f, 1), i); ++i)
        if (!n->pName) return n->pText;
    return "<no run>";
}

std::string Spaces(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

// Entities become single Latin-1 bytes, so a number is cut to its low eight bits: 321 - 256 = 65,
// which is "A". Names are mostly matched by exact case, yet both "&quot;" and "&QUOT;" are known.
// An unknown entity keeps its text, apart from the "&" lost at the start of a run.
TEST_F(Help, EntitiesGiveOneByteEach) {
    struct Case {
        const char* body;
        const char* run;
    } cases[] = {
        {"&nbsp;", "\xA0"},       {"&copy;", "\xA9"},     {"&sup1;", "\xB9"},
        {"&yuml;", "\xFF"},       {"&Agrave;", "\xC0"},   {"&agrave;", "\xE0"},
        {"x&eacute;y", "x\xE9y"}, {"&QUOT;x", "\"x"},     {"a&quot;b", "a\"b"},
        {"&#65;", "A"},           {"&#321;", "A"},        {"x&#66;&#67;", "xBC"},
        // No amp, lt or gt entities: inside a run the text stays, at the start
        // of one the "&" is dropped.
        {"x&lt;", "x&lt;"},       {"&lt;", "lt;"},        {"a&amp;b", "a&amp;b"},
        // "&#" is an entity only before digits.
        {"&#x41;", "#x41;"},      {"x&#x41;", "x&#x41;"},
        // A name is looked up with its case, within 15 characters.
        {"&EACUTE;", "EACUTE;"},  {"&nbspxxxxxxxxxxxxxx;", "nbspxxxxxxxxxxxxxx;"},
        // A number entity without ";" ends with its word, not with the file.
        {"&#65 b<b>c</b>", "A b"}, {"&#65abc; d", "A d"},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstRun(c.body), c.run) << c.body;
}

// The first character of a run of white space stands for the whole run: "a \n\t b" keeps the
// blank, while "a\n  b" keeps the line end. White space at the start of the text goes entirely,
// and at its end one character stays.
TEST_F(Help, WhiteSpaceRunsShrinkToTheirFirstCharacter) {
    struct Case {
        const char* body;
        const char* run;
    } cases[] = {
        {"a  b", "a b"},
        {"  \n\t lead", "lead"},
        {"a\nb", "a\nb"},
        {"a \n\t b", "a b"},
        {"a\n  b", "a\nb"},
        {"a\v\fb", "a\vb"},
        {"tail   ", "tail "},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstRun(c.body), c.run) << c.body;
}

// A blank on either side of an inline tag has to survive, or words would join. Blanks on both
// sides count as one: "text <b> bold" has one before the tag and one after it, and gives "text
// bold".
TEST_F(Help, BlanksBesideInlineTagsAreKept) {
    EXPECT_EQ(Render("a <b>b</b> c<br>"), "a b c\n");
    EXPECT_EQ(Render("x<b> y</b><br>"), "x y\n");
    EXPECT_EQ(Render("text <b> bold</b><br>"), "text bold\n");
    EXPECT_EQ(Render("see <a href=\"x\">here</a> now<br>"), "see <here> now\n");
    EXPECT_EQ(Render("<b>one</b> <a href=\"x\">two</a> <b>three</b><br>"), "one <two> three\n");
    // Beside block tags white space still goes.
    EXPECT_EQ(Render("<p> one</p> <p> two"), "\n\none\n\n\ntwo\n");
}

// Text before the first html tag is ignored, and a section marked SkipPage adds no page. A section
// without a page name continues the page before it: "second" and " more" join as "secondmore", the
// leading blank being dropped.
TEST_F(Help, PagesAndSkippedSections) {
    HtmlFile* f = Load(
        "junk <body>before any html tag</body>"
        "<html page=\"one\"><body>first</body></html>"
        "<html SkipPage><body>hidden</body></HTML>"
        "<HTML Page=\"two\"><body>second</body></html>"
        "<html><body> more</body></html>");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->pPages->count, 2);
    EXPECT_STREQ(Page(f, 1)->pName, "one");
    EXPECT_STREQ(Page(f, 1)->pText, "first\n");
    EXPECT_STREQ(Page(f, 2)->pName, "two");
    EXPECT_STREQ(Page(f, 2)->pText, "secondmore\n");
    // Loading a file makes its first page the current one, not the last one parsed.
    EXPECT_EQ(pCurrentPage, Page(f, 1));

    // With no page before it, the first unnamed section opens a page whose name stays null, and
    // the second one joins that page.
    HtmlFile* unnamed = Load("<html><body>a</body></html><html><body>b</body></html>");
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->pPages->count, 1);
    EXPECT_EQ(Page(unnamed, 1)->pName, nullptr);

    // A skipped section without its end tag runs to the end of the file.
    HtmlFile* open = Load("<html page=\"a\"><body>a</body></html><html SkipPage><body>b</body>");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->pPages->count, 1);
    EXPECT_STREQ(Page(open, 1)->pText, "a\n");

    // A text without an html tag has no page to show and is refused, even when it has a body.
    EXPECT_EQ(Load("no html here <body>text</body>"), nullptr);
    EXPECT_EQ(Load(""), nullptr);
    // The three accepted texts took an entry each; the two refused ones took none.
    EXPECT_EQ(FileIndex, 2 + 1);
}

// The last of href and name in a tag decides both kind and target, so the same two attributes in
// the other order give the other kind. An attribute without a value sets nothing. Even a tag
// without a usable target gets a link object, with kind HTML_LINK_NONE and a null target.
TEST_F(Help, LinkKinds) {
    struct Case {
        const char* tag;
        int kind;
        const char* target;
    } cases[] = {
        {"<a href=\"x.html\">", HTML_LINK_HREF, "x.html"},
        {"<a name=top>", HTML_LINK_NAME, "top"},
        {"<A HREF=\"x.html\" NAME=\"top\">", HTML_LINK_NAME, "top"},
        {"<a name=top href=x.html>", HTML_LINK_HREF, "x.html"},
        {"<a title=x>", HTML_LINK_NONE, nullptr},
        {"<a href>", HTML_LINK_NONE, nullptr},
    };
    for (const auto& c : cases) {
        HtmlFile* f = Load(std::string("<html><body>") + c.tag + "t</a></body></html>");
        ASSERT_NE(f, nullptr);
        // The tag is the first thing in the body, so it is node 1 and its text is a later node.
        HtmlLink* l = Node(Page(f, 1), 1)->pLink;
        ASSERT_NE(l, nullptr) << c.tag;
        EXPECT_EQ(l->iKind, c.kind) << c.tag;
        if (c.target)
            EXPECT_STREQ(l->pTarget, c.target) << c.tag;
        else
            EXPECT_EQ(l->pTarget, nullptr) << c.tag;
    }
}

TEST_F(Help, UnclosedTagEndsTheParse) {
    // The run "text " was already ended by the "<" of the broken tag, so it is kept, while the tag
    // itself is dropped.
    HtmlFile* cut = Load("<html><body>kept<br>text <b never closed");
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(Page(cut, 1)->pText, "kept\ntext \n");
    // A run still open at the end of the text is not kept.
    HtmlFile* open = Load("<html><body>text");
    ASSERT_NE(open, nullptr);
    EXPECT_STREQ(Page(open, 1)->pText, "");
    // The only column has width 0, so the borders are bare corners, ",," above and "''" below, and
    // the empty cell adds no line between them.
    HtmlFile* f = Load("<html page=\"p\"><body>a<br>b<table border><tr><td>c");
    ASSERT_NE(f, nullptr);
    // The open row of the table counts; the open cell's text is not kept.
    EXPECT_STREQ(Page(f, 1)->pText, "a\nb\n,,\n''\n");
}

// Widths in characters come from pixels divided by 7: width=350 gives lines of 50, and
// cellpadding=7 gives one blank on each side of a cell. So the column holding "ccc" is 3 + 2 = 5
// wide and the one holding "bb" is 2 + 2 = 4. The title is centred in 80 columns: (80 - 10) / 2 =
// 35 blanks.
TEST_F(Help, GoldenPages) {
    struct Case {
        const char* what;
        // The expected text counts every blank and line end. A table without a border still has
        // its upper and lower lines, filled with blanks, and a percent width has no effect on a
        // table placed directly in the page.
        std::string head, body, text;
    } cases[] = {
        {"title of 10 centred", "<title>0123456789</title>", "x", Spaces(35) + "0123456789\n\nx\n"},
        {"title of 80", "<title>" + std::string(80, 't') + "</title>", "x",
         std::string(80, 't') + "\n\nx\n"},
        {"line breaks", "", "Hello<br>World<br>", "Hello\nWorld\n"},
        {"paragraph at the top", "", "<p>Text", "\n\nText\n"},
        {"paragraphs", "", "<p>one</p><p>two</p>", "\n\none\n\n\ntwo\n"},
        {"headings", "", "<h1>Head</h1>text<div>d</div>e", "\nHead\n\ntext\nd\n\ne\n"},
        {"ordered list", "", "<ol><li>first<li>second</ol>after", "\n   1. first\n   2. second\nafter\n"},
        {"item outside a list", "", "a<li>b", "ab\n"},
        {"links", "", "see <a href=\"x.html\">here</a> or <a name=top>top</a>",
         "see <here> or top\n"},
        {"bordered table", "", "<table border><tr><td>abc</td><td>de</td></tr></table>",
         ",---+--,\n|abc|de|\n'---+--'\n"},
        {"padded table of two rows", "",
         "<table border cellpadding=7><tr><td>a</td><td>bb</td></tr><tr><td>ccc</td><td>d<br>e</td></tr></table>",
         ",-----+----,\n| a   | bb |\n|-----+----|\n| ccc | d  |\n|     | e  |\n'-----+----'\n"},
        {"table with pixel width", "", "<table width=350><tr><td>a</td><td>b</td></tr></table>",
         Spaces(50) + "\n a b" + Spaces(46) + "\n" + Spaces(50) + "\n"},
        {"table with percent width at page level", "",
         "<table border width=\"50%\"><tr><td>ab</td></tr></table>", ",--,\n|ab|\n'--'\n"},
        {"nested table", "",
         "<table border><tr><td>x</td><td><table border><tr><td>yy</td></tr></table></td></tr></table>",
         ",-+----,\n|x|,--,|\n| ||yy||\n| |'--'|\n'-+----'\n"},
        {"table after text", "", "Intro<table border><tr><td>ab</td></tr></table>More",
         "Intro\n,--,\n|ab|\n'--'\nMore\n"},
        {"link in a cell", "",
         "<table border><tr><td><a href=\"#x\">go</a></td><td>z</td></tr></table>",
         ",----+-,\n|<go>|z|\n'----+-'\n"},
        {"long text", "", "0123456789<b></b>" + std::string(200, 'a') + "<br>next",
         "0123456789" + std::string(200, 'a') + "\nnext\n"},
        {"long text and text after it", "", std::string(140, 'a') + "<b></b>X<br>", std::string(140, 'a') + "X\n"},
    };
    // The cases with long text show that the layout does not wrap at 80 columns: 10 + 200
    // characters stay on one line, also where an inline tag splits them into two runs.
    for (const auto& c : cases) EXPECT_EQ(Render(c.body, c.head), c.text) << c.what;
}

// Checks the numbers stored in the table itself, which the drawn text shows only indirectly.
TEST_F(Help, TableMeasures) {
    HtmlFile* f = Load(
        "<html><body><table width=350><tr><td>a</td><td>b</td></tr></table>"
        "<table border=2 cellpadding=14 cellspacing=7 width=\"210\"><tr><td>a</td></tr></table>"
        "<table border cellpadding=\"14\"><tr><td>a</td></tr></table></body></html>");
    ASSERT_NE(f, nullptr);
    HtmlNode* first = Node(Page(f, 1), 1);
    ASSERT_STREQ(first->pName, "fitab");
    // 350 / 7 = 50. The height of 3 is one line of text between the upper and the lower line,
    // which are counted although no border was asked for.
    EXPECT_EQ(first->pTable->iWidth, 50);
    EXPECT_EQ(first->pTable->iHeight, 3);
    EXPECT_EQ(first->pTable->iColumns, 2);
    EXPECT_EQ(first->pTable->iRows, 1);
    EXPECT_EQ(first->pTable->iFrame, 1);
    // (210 - 2*1*14 - 2*7 - 2*2) / 7 = 23.
    Fitab* second = nullptr;
    Fitab* third = nullptr;
    // Other nodes may stand between the tables, so they are found by name. The conditional picks
    // the variable to assign to: the first match after the leading table fills second, the next
    // one fills third.
    for (int i = 1; HtmlNode* n = Node(Page(f, 1), i); ++i) {
        if (n->pName && strcmp(n->pName, "fitab") == 0 && n != first) (second ? third : second) = n->pTable;
    }
    // Both pointers are read below, so the test has to stop here if a table was not found.
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->iWidth, 23);
    EXPECT_EQ(second->iCellPadding, 2);
    EXPECT_EQ(second->iCellSpacing, 1);
    // A quoted padding reads as 0.
    EXPECT_EQ(third->iCellPadding, 0);
    // One letter between two border characters; had the quoted padding counted as 14 / 7 = 2, the
    // width would be larger.
    EXPECT_EQ(third->iWidth, 3);
}

// A nested table whose lines run past the last image column (an unbordered
// outer table, its first cell n letters wide) keeps every character of its
// drawing on its cell's last line too: the clip goes by the line a write
// belongs to, not by the image row the column reaches.
TEST_F(Help, NestedTableLinesPastTheLastColumnKeepTheirCorners) {
    const std::string one = "<table border><tr><td>x</td><td>" + std::string(30, 'y') + "</td></tr></table>";
    const std::string two =
        "<table border><tr><td>x</td><td>" + std::string(30, 'y') + "</td></tr><tr><td>q</td></tr></table>";
    struct Case {
        const char* what;
        int letters;              // the outer first cell; the nested table starts at letters + 2
        const std::string& nested;
        bool belowAnotherRow;     // the outer row is not the table's first
        int rows;                 // rows of the nested table
    } cases[] = {
        {"right corner past the last column", 100, one, false, 1},
        {"right corner at the last column", 96, one, false, 1},
        {"right corner at the first column past it", 97, one, false, 1},
        {"left corner at the last column", 129, one, false, 1},
        {"left corner at the first column past it", 130, one, false, 1},
        {"whole table past the last column", 140, one, false, 1},
        {"two rows, right corners past the last column", 100, two, false, 2},
        {"two rows, left corners past the last column", 140, two, false, 2},
        {"in the outer table's last row", 100, one, true, 1},
    };
    for (const auto& c : cases) {
        const std::string page = std::string("<table>") + (c.belowAnotherRow ? "<tr><td>a</td></tr>" : "") +
                                 "<tr><td>" + std::string(static_cast<size_t>(c.letters), 'A') + "</td><td>" +
                                 c.nested + "</td></tr></table><br>";
        const std::string text = Render(page);
        auto count = [&](char ch) { return std::count(text.begin(), text.end(), ch); };
        // Top corners, bottom corners; an inner boundary on each separator
        // line; "|" at both ends of each content and inner separator line and
        // at the boundary of each content line.
        EXPECT_EQ(count(','), 2) << c.what << "\n" << text;
        EXPECT_EQ(count('\''), 2) << c.what << "\n" << text;
        EXPECT_EQ(count('+'), c.rows + 1) << c.what << "\n" << text;
        EXPECT_EQ(count('|'), c.rows == 1 ? 3 : 8) << c.what << "\n" << text;
        EXPECT_EQ(count('x'), 1) << c.what;
        EXPECT_EQ(count('y'), 30) << c.what;
        EXPECT_EQ(count('q'), c.rows == 2 ? 1 : 0) << c.what;
    }
    // The filed page: each line of the nested table whole, the bottom one
    // with its corner.
    const std::string filed = Render("<table><tr><td>" + std::string(100, 'A') + "</td><td>" + one +
                                     "</td></tr></table><br>");
    for (const std::string& line : {",-+" + std::string(30, '-') + ",", "|x|" + std::string(30, 'y') + "|",
                                    "'-+" + std::string(30, '-') + "'"})
        EXPECT_NE(filed.find(line), std::string::npos) << line << "\n" << filed;
}

// Offsets count from the start of the whole page text, with the title lines and line ends above
// included. The last link follows 140 letters, which checks that the offsets still hold after a
// long run.
TEST_F(Help, LinkOffsetsInTheJoinedText) {
    HtmlFile* f = Load(
        "<html><head><title>T</title></head><body>"
        "see <a href=\"#a\">here</a><br><a name=\"n\">anchor</a> and <a href=\"b.html\">there</a>"
        "<br>" + std::string(140, 'x') + "<a href=\"#c\">far</a>"
        "</body></html>");
    ASSERT_NE(f, nullptr);
    HtmlPage* p = Page(f, 1);
    ASSERT_EQ(p->pLinks->count, 4);
    EXPECT_EQ(Text(p, LinkOf(p, 1)), "<here>");
    EXPECT_EQ(Text(p, LinkOf(p, 2)), "anchor");
    EXPECT_EQ(Text(p, LinkOf(p, 3)), "<there>");
    EXPECT_EQ(Text(p, LinkOf(p, 4)), "<far>");
    // The four letters of "here" and the two brackets. A named anchor is drawn without brackets,
    // so its text is just "anchor".
    EXPECT_EQ(LinkOf(p, 1)->iLength, 6);
    EXPECT_EQ(LinkOf(p, 2)->iKind, HTML_LINK_NAME);
}

// The inputs go past the limits of the layout. Most checks ask only whether the text after the
// oversized part is still there, so the limits can change without breaking them as long as the
// rest of the page survives.
TEST_F(Help, MalformedInputIsCutCleanly) {
    // More columns than a table measures: the rest take no room.
    std::string wide = "<table border><tr>";
    for (int i = 0; i < 1005; ++i) wide += "<td>c</td>";
    wide += "</tr></table>after";
    std::string text = Render(wide);
    EXPECT_NE(text.find("after"), std::string::npos);
    // The border starts with columns of width 1, so the first columns keep their measure although
    // there are too many of them.
    EXPECT_EQ(text.substr(0, 4), ",-+-");

    std::string tall = "<table>";
    for (int i = 0; i < 1005; ++i) tall += "<tr><td>r</td></tr>";
    tall += "</table>end";
    text = Render(tall);
    EXPECT_NE(text.find("end"), std::string::npos);

    // Nesting deeper than laid out: the deepest tables are left out.
    std::string deep;
    // The innermost text lies in a table too deep to be laid out and is lost with it, while the
    // text after the outermost table stays.
    for (int i = 0; i < 40; ++i) deep += "<table border><tr><td>";
    deep += "core";
    for (int i = 0; i < 40; ++i) deep += "</td></tr></table>";
    deep += "tail";
    text = Render(deep);
    EXPECT_EQ(text.find("core"), std::string::npos);
    EXPECT_NE(text.find("tail"), std::string::npos);

    // A cell with more lines than text nodes: the lines below its row are cut,
    // the border and the next row stay.
    EXPECT_EQ(Render("<table border><tr><td>a<br><br>b</td></tr><tr><td>d</td></tr></table>"),
              ",-,\n|a|\n| |\n|-|\n|d|\n'-'\n");
    // A width attribute longer than 23 characters is cut, not overflowed.
    text = Render("<table border width=\"" + std::string(100, '9') + "\"><tr><td>a</td></tr></table>z");
    EXPECT_NE(text.find('z'), std::string::npos);
    // The table is never closed, yet it is drawn complete with its lower border. The column is as
    // wide as its 30 letters, so each border has 30 dashes.
    EXPECT_EQ(Render("<table border><tr><td>" + std::string(30, 'w') + "</td></tr>"),
              ",------------------------------,\n|" + std::string(30, 'w') + "|\n'------------------------------'\n");
}

TEST_F(Help, LoadedFilesAreKeptAndRemoteOnesRefused) {
    char* text = SaveStr("<html><body>one</body></html>");
    HtmlFile* f = ParseHtmlFile("same", text);
    ASSERT_NE(f, nullptr);
    // The name alone decides: the second text is not parsed, and the caller gets the file made
    // from the first one.
    EXPECT_EQ(ParseHtmlFile("same", SaveStr("<html><body>two</body></html>")), f);
    EXPECT_EQ(ParseHtmlFile("file://same#x", nullptr), f);
    EXPECT_STREQ(f->pName, "same");
    EXPECT_EQ(FileIndex, 1);
    // A remote name is refused even when its text is supplied, and the scheme is matched without
    // regard to case, as the next call shows.
    EXPECT_EQ(ParseHtmlFile("http://example.com/x.html", SaveStr("<html><body>x</body></html>")), nullptr);
    EXPECT_EQ(ParseHtmlFile("HTTP://example.com/x.html", nullptr), nullptr);
    EXPECT_EQ(FileIndex, 1);
}

// A full table must refuse the next file and leave the reader on the page already shown.
TEST_F(Help, TheFileTableHoldsAHundredFiles) {
    // Load gives each text a new name, so every call takes an entry of its own.
    for (int i = 0; i < HTML_MAX_FILES; ++i) ASSERT_NE(Load("<html><body>f</body></html>"), nullptr);
    HtmlPage* shown = pCurrentPage;
    int current = CurrentFile;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ParseHtmlFile("onemore", SaveStr("<html><body>x</body></html>")), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Help file table full (100 files): onemore not loaded\n");
    EXPECT_EQ(pCurrentPage, shown);
    EXPECT_EQ(CurrentFile, current);
    EXPECT_EQ(FileIndex, HTML_MAX_FILES);
}

// A file's store hands out texts packed byte by byte and records at the
// alignment they ask for, each zero-filled and apart from the others, also
// across the start of a new area; the records of a loaded file that follow
// its page texts stay aligned.
TEST_F(Help, TheStoreTakesEachRecordAtItsAlignment) {
    struct Take {
        size_t size, align;
    };
    // Odd texts between records, then takes larger than the first area's
    // rest, so that new areas begin in the middle of the table.
    const Take takes[] = {{1, 1}, {24, 8}, {3, 1}, {12, 4}, {5, 1}, {40, 8}, {7, 1}, {4, 4},
                          {1, 1}, {300000, 8}, {9, 1}, {56, 8}, {700000, 1}, {20, 4}, {33, 8}};
    HtmlStore store;
    std::vector<std::pair<char*, size_t>> taken;
    for (const Take& t : takes) {
        auto* p = static_cast<char*>(HtmlStoreTake(&store, t.size, t.align));
        ASSERT_NE(p, nullptr) << t.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % t.align, 0u) << t.size << " at " << t.align;
        EXPECT_TRUE(std::all_of(p, p + t.size, [](char c) { return c == 0; })) << t.size;
        EXPECT_TRUE(HtmlStoreHolds(&store, p) && HtmlStoreHolds(&store, p + t.size - 1)) << t.size;
        for (const auto& [q, n] : taken) EXPECT_TRUE(p + t.size <= q || q + n <= p) << t.size << " overlaps " << n;
        memset(p, 0x5a, t.size);
        taken.emplace_back(p, t.size);
    }
    // Texts are packed: two one-byte texts in a row lie side by side.
    char* a = static_cast<char*>(HtmlStoreTake(&store, 1, 1));
    char* b = static_cast<char*>(HtmlStoreTake(&store, 1, 1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b, a + 1);
    for (size_t bad : {size_t{0}, size_t{3}, size_t{16}}) EXPECT_EQ(HtmlStoreTake(&store, 8, bad), nullptr) << bad;
    EXPECT_EQ(HtmlStoreTake(&store, 0, 8), nullptr);
    HtmlStoreRelease(&store);
    EXPECT_FALSE(HtmlStoreHolds(&store, a));
    EXPECT_EQ(store.area, nullptr);

    // Pages of every text length modulo 8, each with a link and a table
    // whose records follow the page text in the store.
    std::string html;
    for (int i = 0; i < 16; ++i)
        html += "<html page=\"p" + std::to_string(i) + "\"><body>" + std::string(static_cast<size_t>(i) + 1, 'x') +
                "<a href=\"#p0\">l</a><table><tr><td>c</td></tr></table></body></html>";
    HtmlFile* f = ParseHtmlFile("aligned", SaveStr(html.c_str()));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->pPages->count, 16);
    for (ListNode* n = f->pPages->first; n; n = n->next) {
        auto* page = static_cast<HtmlPage*>(n->item);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % alignof(HtmlPage), 0u);
        ASSERT_EQ(page->pLinks->count, 1);
        HtmlLink* link = *static_cast<HtmlLink**>(page->pLinks->first->item);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(link) % alignof(HtmlLink), 0u);
        EXPECT_EQ(std::string(page->pText + link->iStart, static_cast<size_t>(link->iEnd - link->iStart)), "<l>");
        for (ListNode* m = page->pBody->first; m; m = m->next) {
            auto* node = static_cast<HtmlNode*>(m->item);
            if (!node->pName || strcmp(node->pName, "fitab") != 0) continue;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(node->pTable) % alignof(Fitab), 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(node->pTable->pRowHeights) % alignof(int), 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(node->pTable->pColWidths) % alignof(int), 0u);
            EXPECT_EQ(node->pTable->pColWidths[0], 1);
        }
    }
}

// The conversion depends on the process locale and the environment, which all tests share, so both
// are saved first and put back at the end. The checks in between are EXPECT and not ASSERT,
// because an early return would skip the restoring.
TEST_F(Help, TextsForTheLocale) {
    char* saved = setlocale(LC_CTYPE, nullptr);
    // Copied at once, since a later call of setlocale may overwrite the string it returned.
    std::string old = saved ? saved : "C";
    const char* variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string values[3];
    bool set[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = getenv(variables[i]);
        // Kept apart from the value, so that a variable that was unset is removed again at the end
        // instead of being left as an empty string.
        set[i] = v != nullptr;
        values[i] = v ? v : "";
        unsetenv(variables[i]);
    }
    // The length of 5 counts bytes of Latin-1 text. In UTF-8 the byte E9 becomes two: C0 + (E9 >>
    // 6) = C3 and 80 + (E9 & 3F) = A9.
    auto convert = [] { return testfiles::Take(HtmlTextForLocale("caf\xE9!", 5)); };
    // Not every system has this locale, so the check is left out where it cannot be set.
    if (setlocale(LC_CTYPE, "C.UTF-8")) {
        EXPECT_EQ(convert(), "caf\xC3\xA9!");
    }
    setlocale(LC_CTYPE, "C");
    EXPECT_EQ(convert(), "caf\xE9!");
    // In the C locale the environment's locale name decides: the first of
    // LC_ALL, LC_CTYPE and LANG that is set.
    setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(convert(), "caf\xC3\xA9!");
    // LC_CTYPE now outweighs LANG, which still names UTF-8, so the bytes stay as they are. LC_ALL,
    // set next, outweighs both, and its spelling "utf8" is recognised too.
    setenv("LC_CTYPE", "de_DE.ISO8859-1", 1);
    EXPECT_EQ(convert(), "caf\xE9!");
    setenv("LC_ALL", "en_US.utf8", 1);
    EXPECT_EQ(convert(), "caf\xC3\xA9!");
    for (int i = 0; i < 3; ++i) {
        if (set[i])
            setenv(variables[i], values[i].c_str(), 1);
        else
            unsetenv(variables[i]);
    }
    setlocale(LC_CTYPE, old.c_str());
}

// ---- Navigation ----------------------------------------------------------

// A directory of help files, removed at the end. Tests change into it and
// out of it; each ends in "/".
class HelpFiles : public Help {
  protected:
    void SetUp() override {
        Help::SetUp();
        scratch_.emplace("velko-help-");
        ASSERT_TRUE(scratch_->made()) << strerror(scratch_->error());
        dir = scratch_->path();
    }
    void TearDown() override {
        ASSERT_EQ(chdir("/"), 0);
        ASSERT_TRUE(scratch_->Remove()) << dir;
    }
    std::string Write(const std::string& name, const std::string& html) {
        testfiles::WriteFile(dir + "/" + name, html);
        return dir + "/" + name;
    }
    std::string dir;

  private:
    std::optional<scratch::Dir> scratch_;
};

// Three pages that cover the forms a target can take: "#sec2" names a page, "#n3" an anchor inside
// page p3, "main.html#sec2" a page with its file's name in front, and "#nowhere" nothing at all.
const char kMain[] =
    "<html><body>Contents <a href=\"#sec2\">two</a> <a href=\"#n3\">three</a> "
    "<a href=\"other.html\">other</a> <a href=\"http://example.com/\">web</a> "
    "<a href=\"#nowhere\">none</a> <a href=\"main.html#sec2\">self</a></body></html>"
    "<html page=\"sec2\"><body>Section two <a href=\"#main\">up</a></body></html>"
    "<html page=\"p3\"><body>Page three <a name=\"n3\">here</a></body></html>";

// Searches only the page shown now, so a test has to be back on the page holding the link before
// it calls this. The target is compared as written, with its "#". Links without a target are
// passed over, and null means no match.
HtmlLink* Href(const char* target) {
    for (ListNode* n = pCurrentPage->pLinks->first; n; n = n->next) {
        HtmlLink* l = *static_cast<HtmlLink**>(n->item);
        if (l->pTarget && strcmp(l->pTarget, target) == 0) return l;
    }
    return nullptr;
}

TEST_F(HelpFiles, AnchorsBackAndContents) {
    std::string main = Write("main.html", kMain);
    ASSERT_EQ(HtmlHelp(main.c_str(), nullptr), 1);
    HtmlFile* f = aFile[CurrentFile];
    HtmlPage* first = Page(f, 1);
    ASSERT_EQ(pCurrentPage, first);

    ProcessLink(Href("#sec2"));
    EXPECT_STREQ(pCurrentPage->pName, "sec2");
    // A page reached by its own name is shown from its top; a named anchor instead sets the offset
    // of its text, as checked for "here" below.
    EXPECT_EQ(TargetPos, 0);
    EXPECT_EQ(HistoryI, 1);
    EXPECT_EQ(flBuildingFile, 0);
    // -1 goes back one move and gives 1 if there was one; with the history empty it gives 0 and
    // the page stays.
    EXPECT_EQ(HtmlSetHistory(-1), 1);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(HtmlSetHistory(-1), 0);

    ProcessLink(Href("#n3"));
    EXPECT_STREQ(pCurrentPage->pName, "p3");
    EXPECT_EQ(std::string(pCurrentPage->pText + TargetPos, 4), "here");

    // A missing anchor changes nothing.
    HtmlPage* before = pCurrentPage;
    GoToTarget("nowhere");
    EXPECT_EQ(pCurrentPage, before);
    EXPECT_EQ(HistoryI, 1);

    // This file's name before "#" is the same as "#".
    EXPECT_EQ(HtmlSetHistory(0), 1);
    ProcessLink(Href("main.html#sec2"));
    EXPECT_STREQ(pCurrentPage->pName, "sec2");

    // The offset of a link's text follows it; an offset outside every link
    // does nothing.
    HtmlSetHistory(0);
    HtmlLink* two = Href("#sec2");
    // The page begins "Contents <two>", so the link starts at offset 9: offset 8 is the blank
    // before it and offset 10 is the "t".
    HtmlProcessLink(two->iStart - 1);
    EXPECT_EQ(pCurrentPage, first);
    HtmlProcessLink(two->iStart + 1);
    EXPECT_STREQ(pCurrentPage->pName, "sec2");
    EXPECT_EQ(TargetPos, 0);

    // Contents after some moves: the first page, history cleared.
    GoToTarget("#p3");
    // One move came from the link to sec2 and one from this call. GoToTarget takes a target with
    // or without "#".
    EXPECT_EQ(HistoryI, 2);
    EXPECT_EQ(HtmlSetHistory(0), 1);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(HistoryI, 0);
    // Already on the first page with nothing recorded, so there is nothing to do and the result is
    // 0.
    EXPECT_EQ(HtmlSetHistory(0), 0);
}

TEST_F(HelpFiles, OtherFilesRemoteAndMissing) {
    std::string main = Write("main.html", kMain);
    Write("other.html", "<html><body>Other file <a href=\"#x\">x</a></body></html>");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(HtmlHelp(main.c_str(), nullptr), 1);
    HtmlPage* first = pCurrentPage;

    ProcessLink(Href("other.html"));
    ASSERT_EQ(FileIndex, 2);
    EXPECT_EQ(CurrentFile, 1);
    EXPECT_STREQ(pCurrentPage->pText, "Other file <x>\n");
    // The change of file is a move: back returns to the page of the link.
    EXPECT_EQ(HistoryI, 1);
    EXPECT_EQ(HtmlSetHistory(-1), 1);
    EXPECT_EQ(CurrentFile, 0);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(HtmlSetHistory(-1), 0);

    // Back to the first file and to the other one again: the loaded copy.
    ASSERT_EQ(HtmlHelp(main.c_str(), nullptr), 1);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(CurrentFile, 0);
    HtmlPage* other = Page(aFile[1], 1);
    ProcessLink(Href("other.html"));
    EXPECT_EQ(pCurrentPage, other);
    EXPECT_EQ(FileIndex, 2);

    HtmlHelp(main.c_str(), nullptr);
    testing::internal::CaptureStdout();
    ProcessLink(Href("http://example.com/"));
    Write("empty.html", "");
    HtmlLink missing{const_cast<char*>("missing.html"), 0, 0, 0, HTML_LINK_HREF};
    ProcessLink(&missing);
    HtmlLink empty{const_cast<char*>("empty.html"), 0, 0, 0, HTML_LINK_HREF};
    ProcessLink(&empty);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in reading file http://example.com/\nError in reading file missing.html\n"
              "Error in reading file empty.html\n");
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(CurrentFile, 0);
    EXPECT_EQ(flBuildingFile, 0);
    // A link that leads nowhere is no move.
    EXPECT_EQ(HistoryI, 0);
}

// A relative link names a file beside the one that holds it, wherever the
// program runs; an absolute one stands as it is. Back and contents lead
// back across files, and a link into another file's anchor is one move.
TEST_F(HelpFiles, LinksAreReadFromTheDirectoryOfTheirFile) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    std::string main = Write("main.html",
                             "<html><body>Main <a href=\"sub/third.html#t2\">third</a></body></html>");
    Write("sub/third.html",
          "<html page=\"t1\"><body>Third one</body></html><html page=\"t2\"><body>Third two "
          "<a href=\"../other.html\">other</a></body></html>");
    std::string other = Write("other.html", "<html><body>Other file</body></html>");
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(HtmlHelp(main.c_str(), nullptr), 1);
    HtmlPage* first = pCurrentPage;

    ProcessLink(Href("sub/third.html#t2"));
    ASSERT_EQ(FileIndex, 2);
    EXPECT_EQ(std::string(aFile[1]->pName), dir + "/sub/third.html");
    EXPECT_STREQ(pCurrentPage->pName, "t2");
    EXPECT_EQ(HistoryI, 1);
    HtmlPage* third = pCurrentPage;

    ProcessLink(Href("../other.html"));
    ASSERT_EQ(FileIndex, 3);
    EXPECT_EQ(std::string(aFile[2]->pName), other);
    EXPECT_STREQ(pCurrentPage->pText, "Other file\n");

    EXPECT_EQ(HtmlSetHistory(-1), 1);
    EXPECT_EQ(pCurrentPage, third);
    EXPECT_EQ(CurrentFile, 1);
    EXPECT_EQ(HtmlSetHistory(-1), 1);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(CurrentFile, 0);

    // From the other file, contents is the first file's first page.
    HtmlLink absolute{const_cast<char*>(other.c_str()), 0, 0, 0, HTML_LINK_HREF};
    ProcessLink(&absolute);
    EXPECT_EQ(FileIndex, 3);
    EXPECT_EQ(CurrentFile, 2);
    EXPECT_EQ(HtmlSetHistory(0), 1);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(CurrentFile, 0);
}

TEST(HtmlResolveLink, NamesTheFileBesideTheHolder) {
    struct {
        const char* from;
        const char* target;
        const char* resolved;  // none: the target stands as it is
    } cases[] = {
        {"/opt/Velko/vpzz/help/vpqadmin.html", "names.html", "/opt/Velko/vpzz/help/names.html"},
        {"/opt/help/a.html", "sub/b.html#x", "/opt/help/sub/b.html#x"},
        {"/opt/help/a.html", "../b.html", "/opt/b.html"},
        {"help/a.html", "file://b.html", "help/b.html"},
        {"/a.html", "b.html", "/b.html"},
        {"/opt/help/a.html", "/abs/b.html", nullptr},
        {"/opt/help/a.html", "file:///abs/b.html", nullptr},
        {"/opt/help/a.html", "http://example.com/b.html", nullptr},
        {"/opt/help/a.html", "ftp://example.com/b.html", nullptr},
        {"/opt/help/a.html", "#anchor", nullptr},
        {"a.html", "b.html", nullptr},
        {nullptr, "b.html", nullptr},
    };
    for (const auto& c : cases) {
        char* got = HtmlResolveLink(c.from, c.target);
        if (c.resolved)
            EXPECT_STREQ(got, c.resolved) << c.from << " " << c.target;
        else
            EXPECT_EQ(got, nullptr) << (c.from ? c.from : "(none)") << " " << c.target;
        PutMem(got);
    }
}

// A target of the form "$$names.redirect" is no file name: the part between "$$" and ".redirect"
// is the key of a record in pPrtHelpDB, and the record's text is loaded as a file named by that
// key.
TEST_F(HelpFiles, RedirectsToHelpTextsOfTheCatalogue) {
    DbTHandle* h = DbTOpen((dir + "/PrtHelp.vdb").c_str(), 0);
    ASSERT_NE(h, nullptr);
    const char text[] = "<html page=\"names\"><body>Names: 14 letters</body></html>";
    // sizeof counts the closing zero byte, so the stored record is a complete C string.
    ASSERT_EQ(DbmTPutRecord(h, "names", text, static_cast<int>(sizeof text)), 1);
    pPrtHelpDB = h;
    ASSERT_EQ(HtmlHelp("index", SaveStr("<html><body><a href=\"$$names.redirect\">names</a> "
                                        "<a href=\"$$gone.redirect\">gone</a></body></html>")),
              1);
    HtmlPage* index = pCurrentPage;
    ProcessLink(Href("$$names.redirect"));
    EXPECT_STREQ(pCurrentPage->pText, "Names: 14 letters\n");
    EXPECT_STREQ(aFile[CurrentFile]->pName, "names");
    // Asked for again, the loaded text is shown.
    HtmlHelp("index", nullptr);
    ProcessLink(Href("$$names.redirect"));
    EXPECT_EQ(FileIndex, 2);
    HtmlHelp("index", nullptr);
    testing::internal::CaptureStdout();
    ProcessLink(Href("$$gone.redirect"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in reading file $$gone.redirect\n");
    EXPECT_EQ(pCurrentPage, index);
    // A help text handed over as a redirect is the catalogue's text.
    char* redirected = HtmlRedirectText("$$names.redirect");
    EXPECT_EQ(testfiles::Take(redirected), text);
    EXPECT_EQ(HtmlRedirectText("no redirect"), nullptr);
    // The global is cleared before the handle is closed, so that nothing run later can reach a
    // closed database.
    pPrtHelpDB = nullptr;
    DbTClose(h);
}

TEST_F(HelpFiles, OpeningWithAnAnchorAndFailures) {
    std::string main = Write("main.html", kMain);
    ASSERT_EQ(HtmlHelp((main + "#n3").c_str(), nullptr), 1);
    EXPECT_STREQ(pCurrentPage->pName, "p3");
    // The move to the anchor is recorded: back leads to the first page.
    EXPECT_EQ(HistoryI, 1);
    // Opened again, at another anchor, and without one: the loaded file.
    ASSERT_EQ(HtmlHelp((main + "#sec2").c_str(), nullptr), 1);
    EXPECT_STREQ(pCurrentPage->pName, "sec2");
    // Still 1 and not 2: opening a file again clears the history before the move to the anchor is
    // recorded.
    EXPECT_EQ(HistoryI, 1);
    ASSERT_EQ(HtmlHelp(main.c_str(), nullptr), 1);
    EXPECT_EQ(pCurrentPage->pName, nullptr);
    EXPECT_EQ(HistoryI, 0);
    EXPECT_EQ(FileIndex, 1);

    // A missing file and an unusable buffer have messages of their own; a call with neither name
    // nor text fails without printing, so only two lines are expected.
    testing::internal::CaptureStdout();
    EXPECT_EQ(HtmlHelp((dir + "/none.html").c_str(), nullptr), 0);
    EXPECT_EQ(HtmlHelp("buffer", SaveStr("no tags at all")), 0);
    EXPECT_EQ(HtmlHelp(nullptr, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in reading HTML file " + dir + "/none.html\nError reading HTML buffer\n");
}

// A help file path at which something else than a help file stands: the
// loader refuses it at once with a warning that says what it is (a FIFO
// would hold the open for ever, /dev/zero the read), and a file too large
// for a help file is refused whole instead of being taken into memory.
TEST_F(HelpFiles, HelpFilesThatAreNoRegularFilesAreRefusedAtOnce) {
    const std::string path = dir + "/planted.html";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "a FIFO, not a regular file"},
        {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
         "a character device, not a regular file"},
        {"directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
         "a directory, not a regular file"},
        {"file above 128 MiB",
         [&] {
             testfiles::WriteFile(path, "<html><body>big</body></html>");
             std::filesystem::resize_file(path, (size_t{128} << 20) + 1);  // sparse: no disk taken
         },
         "larger than 134217728 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        EXPECT_EXIT(
            {
                alarm(10);  // an open or read that blocked ends here
                _exit(HtmlHelp(path.c_str(), nullptr) == 0 && FileIndex == 0 ? 0 : 5);
            },
            ::testing::ExitedWithCode(0),
            "WARNING: can't (open|read) file, " + path + ": " + c.says);
    }
}

TEST_F(HelpFiles, TheHistoryKeepsAHundredMoves) {
    ASSERT_EQ(HtmlHelp("pages", SaveStr("<html page=\"a\"><body>a</body></html>"
                                         "<html page=\"b\"><body>b</body></html>")),
              1);
    // The file opens on page "a" and the first move goes to "b", so each of the 150 calls really
    // changes the page. The last one, i = 149, is odd and ends on "a".
    for (int i = 0; i < 150; ++i) GoToTarget(i % 2 ? "a" : "b");
    EXPECT_EQ(HistoryI, HTML_MAX_HISTORY);
    EXPECT_STREQ(pCurrentPage->pName, "a");  // the moves still happen
    int backs = 0;
    while (HtmlSetHistory(-1)) ++backs;
    // Going back works exactly as often as moves were kept, and then gives 0.
    EXPECT_EQ(backs, HTML_MAX_HISTORY);
    EXPECT_STREQ(pCurrentPage->pName, "a");
}

// ---- The console help menu's items ---------------------------------------

const char kMenuPages[] =
    "<html><body>Start <a href=\"#two\">second page</a> <a name=\"top\">Top anchor</a> "
    "<a title=x>nothing</a> <a href=\"#top\"></a><a name=\"contents\">self</a> "
    "<a href=\"other.html\">other</a></body></html>"
    "<html page=\"two\"><body>Page two</body></html>";

TEST_F(Help, MenuItemsWithoutACatalogue) {
    ASSERT_EQ(HtmlHelp("menu", SaveStr(kMenuPages)), 1);
    HelpMenu.pTitle = "Given title";
    EXPECT_STREQ(TtyHelpBuildMenuItems(), "Given title");
    EXPECT_EQ(HelpMenu.pItems, HelpMenuItems);
    EXPECT_EQ(HelpMenu.flags, 0x1c1 | TMF_CLEAR_SCREEN | TMF_TELL_NO_CHOICE | TMF_Q_LEAVES);
    EXPECT_EQ(HelpMenu.titleLayout, 1);
    EXPECT_STREQ(pCurrentPage->pName, "contents");
    const TextMenuItem* it = HelpMenuItems;
    EXPECT_STREQ(it[0].pText, pCurrentPage->pText);
    EXPECT_EQ(it[0].kind, TMK_LABEL);
    struct Want {
        const char* text;
        int kind, key;
    } want[] = {
        // An href link without text still shows its brackets: an empty item.
        {"second page", TMK_ACTION, 1}, {"Top anchor", TMK_ACTION, 2}, {"", TMK_ACTION, 3},
        {"other", TMK_ACTION, 4},
        {"", TMK_GRID, 0},              {"", TMK_GRID, 0},             {"~e Exit Help", TMK_LEAVE_ALT, 'e'},
        {"~c Contents", TMK_ACTION, 'c'}, {"~b Back", TMK_ACTION, 'b'},
    };
    for (size_t i = 0; i < sizeof want / sizeof *want; ++i) {
        EXPECT_STREQ(it[i + 1].pText, want[i].text) << i;
        EXPECT_EQ(it[i + 1].kind, want[i].kind) << i;
        EXPECT_EQ(it[i + 1].key, want[i].key) << i;
    }
    EXPECT_EQ(it[1].callback, TtyHelpGotoLink);
    EXPECT_EQ(static_cast<HtmlLink*>(it[1].pUserData)->iKind, HTML_LINK_HREF);
    EXPECT_EQ(it[5].value.i, 1);
    EXPECT_EQ(it[6].value.i, 3);
    EXPECT_EQ(it[7].callback, nullptr);
    EXPECT_EQ(it[8].callback, TtyHelpContents);
    EXPECT_EQ(it[9].callback, TtyHelpBack);
    EXPECT_EQ(it[10].pText, nullptr);
}

TEST_F(Help, MenuCallbacksMoveAndRebuild) {
    ASSERT_EQ(HtmlHelp("callbacks", SaveStr(kMenuPages)), 1);
    TtyHelpBuildMenuItems();
    HtmlPage* first = pCurrentPage;
    // With no move to undo and the first page already shown, both callbacks give 0; they give
    // another value once the page has changed.
    EXPECT_EQ(TtyHelpBack(&HelpMenu, nullptr), 0);
    EXPECT_EQ(TtyHelpContents(&HelpMenu, nullptr), 0);
    // The callback rebuilds HelpMenuItems in place, so the item passed in is itself overwritten:
    // afterwards entry 1 is a grid item of the new page.
    EXPECT_NE(TtyHelpGotoLink(&HelpMenu, &HelpMenuItems[1]), 0);
    EXPECT_STREQ(pCurrentPage->pName, "two");
    EXPECT_STREQ(HelpMenuItems[0].pText, "Page two\n");
    EXPECT_STREQ(HelpMenuItems[1].pText, "");  // the first grid item follows the label
    EXPECT_EQ(HelpMenuItems[1].kind, TMK_GRID);
    EXPECT_NE(TtyHelpBack(&HelpMenu, nullptr), 0);
    EXPECT_EQ(pCurrentPage, first);
    // A named anchor's item is where the reader is: it stays.
    EXPECT_NE(TtyHelpGotoLink(&HelpMenu, &HelpMenuItems[2]), 0);
    EXPECT_EQ(pCurrentPage, first);
    EXPECT_EQ(HistoryI, 0);
}

TEST_F(Help, MenuTextsFromTheCatalogue) {
    scratch::Dir dir("velko-helpmenu-");
    ASSERT_TRUE(dir.made()) << strerror(dir.error());
    std::string path = dir / "CoreString.vdb";
    DbTHandle* h = DbTOpen(path.c_str(), 0);
    ASSERT_NE(h, nullptr);
    const char* texts[][2] = {{"20_150", "~q Quit help"}, {"20_151", "Contents without a key"},
                              {"20_152", "~r Return"}, {"30_22", "%s Help"}};
    for (auto& t : texts) ASSERT_EQ(DbmTPutRecord(h, t[0], t[1], static_cast<int>(strlen(t[1])) + 1), 1);
    pDrvCoreDB = h;
    ASSERT_EQ(HtmlHelp("catalogue", SaveStr(kMenuPages)), 1);
    EXPECT_STREQ(TtyHelpBuildMenuItems(), "Velko Help");
    EXPECT_STREQ(HelpMenu.pTitle, "Velko Help");
    EXPECT_STREQ(HelpMenuItems[7].pText, "~q Quit help");
    EXPECT_EQ(HelpMenuItems[7].key, 'q');
    EXPECT_STREQ(HelpMenuItems[8].pText, "~c Contents");
    EXPECT_EQ(HelpMenuItems[8].key, 'c');
    EXPECT_STREQ(HelpMenuItems[9].pText, "~r Return");
    pDrvCoreDB = nullptr;
    DbTClose(h);
    ASSERT_TRUE(dir.Remove()) << dir.path();
}

}  // namespace
