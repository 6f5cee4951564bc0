/* The help viewer's public header compiles as C11 on its own. */
#include "help/help.h"

int HelpHeaderC11(void) {
    HtmlNode node = {0};
    HtmlLink link = {0};
    node.pLink = &link;
    return node.pLink->iKind + HTML_MAX_FILES - HTML_MAX_FILES;
}
