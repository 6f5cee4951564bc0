// An outside program using the installed library: one pool area, one list and
// the four-argument token call.
#include <velko/velko.h>

#include <cstdio>
#include <cstring>

int main() {
    char* text = static_cast<char*>(GetMem(5));
    if (!text) return 1;
    std::strcpy(text, "velko");
    ListHead* list = ListCreate();
    if (!list) return 1;
    char* item = static_cast<char*>(ListPushItem(list, text, 6));
    PutMem(text);
    bool ok = item && std::strcmp(item, "velko") == 0 && list->count == 1 &&
              ListWalk(list, false) == item;
    ListDel(list);
    char token[TOKEN_BUF_SIZE];
    char* pos = nullptr;
    ok = ok && GetTokenD("a,b", ",", &pos, token) && std::strcmp(token, "a") == 0 &&
         GetTokenD(nullptr, ",", &pos, token) && std::strcmp(token, "b") == 0;
    std::puts(ok ? "velko_consumer: ok" : "velko_consumer: FAILED");
    return ok ? 0 : 1;
}
