// Fuzz target over the help viewer's parser and layout together: any bytes,
// taken as a help text, give either a clean refusal or pages whose text and
// links are consistent (every link inside its page's text, the line count
// matching the text); moving to every anchor and back must keep a page.
//
// Built with clang's libFuzzer (-fsanitize=fuzzer,address) as fuzz_help;
// built with VELKO_FUZZ_DRIVER as a plain program that feeds it the seed files
// and pseudo-random mutations of them, for compilers without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "help/help.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "tests/fuzz_common.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    fprintf(stderr, "fuzz_help: %s\n", what);
    abort();
}

void CheckPage(const HtmlPage* page) {
    if (!page->pText) Broken("a page without text");
    const size_t length = strlen(page->pText);
    // Every line of the text ends with a line feed; no lines, no text.
    if (page->iLineCnt < 0) Broken("negative line count");
    if ((page->iLineCnt == 0) != (length == 0)) Broken("line count and text disagree");
    if (length && page->pText[length - 1] != '\n') Broken("the text does not end its last line");
    for (ListNode* n = page->pLinks->first; n; n = n->next) {
        const HtmlLink* link = *static_cast<HtmlLink**>(n->item);
        if (link->iStart < 0 || link->iStart > link->iEnd || static_cast<size_t>(link->iEnd) > length)
            Broken("a link outside its page text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser works in place on a writable pool text.
    auto* text = static_cast<char*>(GetMem(size + 1));
    if (!text) return 0;
    if (size) memcpy(text, data, size);
    if (HtmlHelp("fuzz", text)) {
        HtmlFile* file = aFile[CurrentFile];
        if (!pCurrentPage || pCurrentPage != ListFindItemN(file->pPages, 1)) Broken("no first page");
        for (ListNode* n = file->pPages->first; n; n = n->next) CheckPage(static_cast<HtmlPage*>(n->item));
        // Every named anchor and every in-file link, then back all the way.
        for (ListNode* n = file->pPages->first; n; n = n->next) {
            auto* page = static_cast<HtmlPage*>(n->item);
            for (ListNode* l = page->pLinks->first; l; l = l->next) {
                HtmlLink* link = *static_cast<HtmlLink**>(l->item);
                if (link->pTarget && link->iKind == HTML_LINK_NAME) GoToTarget(link->pTarget);
                if (link->pTarget && link->iKind == HTML_LINK_HREF && link->pTarget[0] == '#')
                    ProcessLink(link);
                if (!pCurrentPage) Broken("a move lost the page");
            }
        }
        while (HtmlSetHistory(-1))
            if (!pCurrentPage) Broken("back lost the page");
    }
    HtmlUnloadAll();
    PutMem(text);
    return 0;
}

#ifdef VELKO_FUZZ_DRIVER
namespace {

// The edits of the smoke run: a piece of markup inserted, a byte changed,
// a run erased, or a run repeated.
void Edit(std::string& s, fuzzcommon::Xorshift& next) {
    static const char* const pieces[] = {"<", ">", "<table>", "</table>", "<tr>", "</tr>", "<td>",
                                         "</td>", "&#", ";", "<br>", "<a href=\"#a\">", "</a>", "\"",
                                         "<html page=\"a\">", "<body>"};
    size_t at = s.empty() ? 0 : next() % s.size();
    switch (next() % 4) {
        case 0:
            s.insert(at, pieces[next() % (sizeof pieces / sizeof *pieces)]);
            break;
        case 1:
            if (!s.empty()) s[at] = static_cast<char>(next());
            break;
        case 2:
            s.erase(at, next() % 16);
            break;
        default:
            s.insert(at, s.substr(at, next() % 64));
            break;
    }
}

}  // namespace

// Seeds: tests/fuzz-seeds/help/, then mutations of them.
int main(int argc, char** argv) {
    return fuzzcommon::SmokeMain(argc, argv, {"help", 0x9E3779B97F4A7C15ull, 8, Edit});
}
#endif
