// Fuzz target over the help viewer's parser and layout together: any bytes,
// taken as a help text, give either a clean refusal or pages whose text and
// links are consistent (every link inside its page's text, the line count
// matching the text); moving to every anchor and back must keep a page.
//
// Built with clang's libFuzzer (-fsanitize=fuzzer,address) as fuzz_help;
// built with VELKO_FUZZ_DRIVER as a plain program that feeds it fixed seeds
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
// Seeds: small pages with every construct, then mutations of them.
int main(int argc, char** argv) {
    const std::string seeds[] = {
        "<html page=\"a\"><head><title>T</title></head><body><p>x &eacute;&#65;&lt; <b>b</b> "
        "<a href=\"#b\">l</a><ol><li>i</ol></body></html><html page=\"b\"><body><a name=n>n</a>"
        "</body></html>",
        "<html><body><table border cellpadding=7 width=\"50%\"><tr><td width=20>a<br>b</td>"
        "<td><table width=70><tr><td>n</td></tr></table></td></tr></table></body></html>",
        "<html SkipPage><body>s</body></html><html><body><div>d</div><h1>h</h1>"
        "<table><tr><td><a href=x>y</a></td></tr></body>",
        "<html><body>" + std::string(300, 'w') + "<fitab><a href=\"#\"></a></body>",
        std::string(),
    };
    long rounds = argc > 1 ? atol(argv[1]) : 3000;
    fuzzcommon::Xorshift next(0x9E3779B97F4A7C15ull);
    const char* pieces[] = {"<", ">", "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "&#", ";",
                            "<br>", "<a href=\"#a\">", "</a>", "\"", "<html page=\"a\">", "<body>"};
    for (const std::string& s : seeds) LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    for (long i = 0; i < rounds; ++i) {
        std::string s = seeds[next() % 4];
        for (int m = static_cast<int>(next() % 8); m >= 0; --m) {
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
        if (getenv("FUZZ_HELP_TRACE")) fprintf(stderr, "input: %s\n", s.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    printf("fuzz_help: %ld inputs, no fault\n", rounds + 5);
    return 0;
}
#endif
