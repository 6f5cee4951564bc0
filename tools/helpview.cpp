// helpview - shows an HTML help file on the console: the help menu on a file
// (and an optional anchor), or every page's rendered text for scripts.
//
// Exit status: 0 done, 1 the file cannot be read or has no pages (or the
// page asked for is not there), 2 wrong use.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "help/help.h"
#include "memory/lists.h"
#include "memory/pool.h"
#include "menus/textmenu.h"
#include "nls/nls.h"
#include "commands/fsutil.h"
#include "support/messages.h"
#include "support/private.h"
#include "support/strings.h"

#ifndef VELKO_VERSION
#define VELKO_VERSION "unknown"
#endif

namespace {

constexpr char kUsage[] =
    "usage: helpview [--title TITLE] [--tooldir DIR] FILE[#ANCHOR]\n"
    "       helpview --dump [--page NAME] FILE\n"
    "       helpview --help | --version\n"
    "  FILE[#ANCHOR]  the help menu on FILE, at the page or anchor ANCHOR\n"
    "  --title TITLE  title of the help menu when the catalogue has none\n"
    "  --tooldir DIR  where the menu texts are (DIR/db/LANGUAGE/CoreString.vdb);\n"
    "                 the program's directory by default; texts not found there\n"
    "                 come from the library's data directory (PREFIX/share/velko\n"
    "                 beside the program's bin/, or the installed one)\n"
    "  --dump         every page's text, each after a \"[page NAME]\" line and\n"
    "                 followed by the numbered list of its links\n"
    "  --page NAME    only the page NAME (\"contents\" for an unnamed first page)\n"
    "exit status: 0 done, 1 file unreadable, without pages or without the page,\n"
    "             2 wrong use\n";

int Usage(const char* what) {
    fprintf(stderr, "helpview: %s\n%s", what, kUsage);
    return 2;
}

const char* PageName(const HtmlPage* page) {
    return page->pName ? page->pName : "contents";
}

void WriteConverted(const char* text, int length) {
    char* out = HtmlTextForLocale(text, length);
    if (!out) return;
    fputs(out, stdout);
    PutMem(out);
}

void DumpPage(const HtmlPage* page) {
    printf("[page %s]\n", PageName(page));
    const int length = static_cast<int>(strlen(page->pText));
    WriteConverted(page->pText, length);
    int number = 0;
    for (ListNode* node = page->pLinks->first; node; node = node->next) {
        const HtmlLink* link = *static_cast<HtmlLink**>(node->item);
        if (link->iKind != HTML_LINK_HREF || !link->pTarget) continue;
        if (number == 0) printf("[links]\n");
        // The link's text without its angle brackets.
        int start = link->iStart + 1, count = link->iEnd - link->iStart - 2;
        if (count < 0 || start + count > length) count = 0;
        printf("%3d. ", ++number);
        WriteConverted(page->pText + start, count);
        printf(" -> ");
        WriteConverted(link->pTarget, static_cast<int>(strlen(link->pTarget)));
        printf("\n");
    }
}

int Dump(const char* reference, const char* only) {
    if (!HtmlHelp(reference, nullptr)) return 1;
    HtmlFile* file = aFile[CurrentFile];
    bool found = false;
    for (ListNode* node = file->pPages->first; node; node = node->next) {
        auto* page = static_cast<HtmlPage*>(node->item);
        if (only && strcmp(PageName(page), only) != 0) continue;
        DumpPage(page);
        found = true;
    }
    if (fflush(stdout) != 0) {
        fprintf(stderr, "helpview: cannot write the output\n");
        return 1;
    }
    if (!found) {
        fprintf(stderr, "helpview: %s: no page \"%s\"\n", reference, only);
        return 1;
    }
    return 0;
}

// The console help menu on reference, its texts from the core catalogue
// of toolDir (db/<language>/CoreString.vdb), the help texts that links name
// by a redirect from its help catalogue (PrtHelp.vdb).
int HelpViewRun(const char* reference, const char* title, const char* toolDir) {
    pToolPath = SaveStr(toolDir);
    NlsUseDataDirOf(nullptr);  // an installed viewer: <prefix>/bin -> <prefix>/share/velko
    pDrvCoreDB = NlsOpenDB("CoreString", 0);
    pPrtHelpDB = NlsOpenDB("PrtHelp", 0);
    TtyHtmlHelp(reference, nullptr, title ? title : pTtyHtmlTitle);
    NlsReset();  // the catalogues the module opened itself, before ours
    DbTClose(pDrvCoreDB);
    DbTClose(pPrtHelpDB);
    pDrvCoreDB = pPrtHelpDB = nullptr;
    // No file loaded: the viewer has said why.
    return FileIndex > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    velko::KeepStandardDescriptorsOpen();
    setlocale(LC_ALL, "");
    bool dump = false;
    const char* page = nullptr;
    const char* title = nullptr;
    const char* toolDir = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            printf("helpview (velko) %s\n", VELKO_VERSION);
            return 0;
        }
        if (arg == "--dump") {
            dump = true;
        } else if (arg == "--page" || arg == "--title" || arg == "--tooldir") {
            if (i + 1 >= argc) return Usage(("option " + arg + " needs a value").c_str());
            (arg == "--page" ? page : arg == "--title" ? title : toolDir) = argv[++i];
        } else if (arg == "--") {
            if (i + 1 < argc) file = argv[++i];
            if (i + 1 < argc) return Usage("only one FILE");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (file) {
            return Usage("only one FILE");
        } else {
            file = argv[i];
        }
    }
    if (!file) return Usage("no FILE");
    if (dump) return Dump(file, page);
    if (page) return Usage("--page goes with --dump");
    my_name = "helpview";
    char* programDir = toolDir ? nullptr : GetToolPath(argv[0]);
    return HelpViewRun(file, title, toolDir ? toolDir : programDir ? programDir : ".");
}
