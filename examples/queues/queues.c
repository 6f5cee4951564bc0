/* queues.c - a small program on the velko library: a list of print queues
 * kept in a tagged record database, a menu that adds one (a checked name and
 * a number of copies), texts from a catalogue of its own in English and
 * German, and a help page of its own on the 'h' key.
 *
 *   queues                       the menu
 *   queues --add NAME [COPIES]   adds a queue with the menu's checks, quietly
 *   queues --list                lists the queues
 *
 * The queues are in ./queues.vdb; the program's data (db/<language>/
 * Queues.vdb, help/queues.html) is in ../share/queues beside its bin/
 * directory, and the library's own texts in velko's data directory.
 * C11, and C++ as well.
 */
#define _POSIX_C_SOURCE 200809L /* readlink in strict C11 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <velko/velko.h>

#define NAME_PATTERN "A(1,14)+-+_&!(all)" /* the same check in the menu and on the command line */
#define COPIES_PATTERN "d(1,99)"

/* Messages of set 40 of the catalogue Queues. */
enum { SET = 40, T_TITLE = 1, T_NAME, T_COPIES, T_ADD, T_LIST, T_QUIT, T_ADDED, T_EXISTS, T_NONE, T_COUNT };

static DbTHandle* texts;  /* the program's catalogue */
static DbTHandle* queues; /* name -> number of copies, as text */
static char* text[T_COUNT];

/* Our texts, fetched once: a missing one reads as its key ("40_2"). */
static void FetchTexts(void) {
    for (int n = 1; n < T_COUNT; ++n) {
        char* t = NlsFetchString(texts, NULL, NLS_BY_NUMBER, SET, n);
        text[n] = SaveStr_(t); /* the key of a miss lives only until the next fetch */
        NlsReleaseText(t);
    }
}

/* The program's data directory: ../share/queues beside the program. */
static char* DataDir(void) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return SaveStr_("share/queues");
    exe[n] = '\0';
    *strrchr(exe, '/') = '\0';
    return SaveStr("%s/../share/queues", exe);
}

/* Checks and stores a queue; 0 done, else the exit status. The message goes
 * to the screen (with a wait for <Return>) or to stdout/stderr. */
static int AddQueue(const char* name, const char* copies, int onScreen) {
    char why[TEXTMENU_ENTRY_MSG_SIZE];
    if (ValidateEntryQuiet(name, NAME_PATTERN, why, sizeof why) != TME_VALID ||
        ValidateEntryQuiet(copies, COPIES_PATTERN, why, sizeof why) != TME_VALID) {
        if (onScreen) PostMsg("%s\n", why);
        else fprintf(stderr, "queues: %s\n", why);
        return 2;
    }
    int exists = DbmTGetRecordSize(queues, name) > 0;
    if (!exists && !DbmTPutRecord(queues, name, copies, (int)strlen(copies) + 1)) {
        fprintf(stderr, "queues: cannot store %s: %s\n", name, strerror(errno));
        return 1;
    }
    if (exists) Nlssprintf(NlsBuf, texts, SET, T_EXISTS, name);
    else Nlssprintf(NlsBuf, texts, SET, T_ADDED, name, atoi(copies));
    if (onScreen) PostMsg("%s\n", NlsBuf);
    else printf("%s\n", NlsBuf);
    return exists;
}

static void ListQueues(void) {
    char* keys = DbmTGetRecordList(queues, "\n", "");
    if (!keys) printf("%s\n", text[T_NONE]);
    for (char* k = keys ? strtok(keys, "\n") : NULL; k; k = strtok(NULL, "\n")) {
        char copies[8] = "?";
        if (DbmTGetRecordSize(queues, k) <= (int)sizeof copies) DbmTGetRecord(queues, k, copies);
        printf("  %-14s %s\n", k, copies);
    }
    PutMem(keys);
}

/* The menu: items 0 and 1 are the entries, the callbacks act on them. */
static TextMenuItem items[6];

static int AddAction(TextMenu* menu, TextMenuItem* item) {
    (void)menu, (void)item;
    char copies[16];
    snprintf(copies, sizeof copies, "%d", items[1].value.i);
    return AddQueue(items[0].value.text, copies, 1);  /* 0: the entries start afresh */
}

static int ListAction(TextMenu* menu, TextMenuItem* item) {
    (void)menu, (void)item;
    ListQueues();
    PostMsg("%s", "");
    return 0;
}

static void Menu(const char* dataDir) {
    items[0] = TextMenuEntry(text[T_NAME], TMK_NAME, text[T_NAME], NAME_PATTERN);
    items[1] = TextMenuIntEntry(text[T_COPIES], text[T_COPIES], COPIES_PATTERN, 1);
    items[2] = TextMenuAction(text[T_ADD], TMK_ACTION, AddAction);
    items[3] = TextMenuAction(text[T_LIST], TMK_ACTION, ListAction);
    items[4] = TextMenuAction(text[T_QUIT], TMK_LEAVE, NULL); /* no callback: leaving succeeds */
    items[5] = TextMenuEnd();
    TextMenu menu = {text[T_TITLE], 1, NULL, NULL, NULL, NULL, items,
                     (uint16_t)(TMF_HELP | TMF_REINIT_ACTION)};
    char* help = SaveStr("%s/help/queues.html", dataDir);
    pTtyHtmlHelp = TtyHtmlHelp; /* 'h' opens our page in the help viewer */
    pTtyHtmlName = help;
    pTtyHtmlTitle = text[T_TITLE];
    RunMenu(&menu, NULL, 1);
    FreeMenu(&menu);
    PutMem(help);
}

int main(int argc, char** argv) {
    my_name = "queues";
    pToolPath = DataDir(); /* our catalogues: <tool dir>/db/<language>/ */
#ifdef VELKO_DATADIR
    pNlsDataDir = VELKO_DATADIR; /* the library's: its core catalogue, trans.conf */
#endif
    pDrvCoreDB = NlsOpenDB("CoreString", 0); /* the menus' and help viewer's texts */
    texts = NlsOpenDB("Queues", 0);
    queues = DbTOpen("./queues.vdb", 0); /* a path as it stands; a new file is made on the first put */
    FetchTexts();
    int status = 0;
    if (argc == 1) Menu(pToolPath);
    else if (argc == 2 && strcmp(argv[1], "--list") == 0) ListQueues();
    else if ((argc == 3 || argc == 4) && strcmp(argv[1], "--add") == 0)
        status = AddQueue(argv[2], argc == 4 ? argv[3] : "1", 0);
    else {
        fputs("usage: queues [--list | --add NAME [COPIES]]\n", stderr);
        status = 2;
    }
    DbTClose(queues);
    DbTClose(texts);
    NlsReset(); /* before closing pDrvCoreDB, which the module may hold */
    DbTClose(pDrvCoreDB);
    return status;
}
