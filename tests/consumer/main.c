/* An outside C program using the installed library through its C interface:
 * pool texts, a delimited list, the four-argument token call, path helpers,
 * argument quoting, the runner's modes and message types by name and a
 * tagged database. It includes the headers the
 * documented way, the umbrella header and one subsystem's header below
 * velko/, and builds with -I<prefix>/include alone. */
#include <velko/db/dbt.h>
#include <velko/velko.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    char* copy = SaveStr("%s-%d", "velko", 4);
    char* quoted = QuoteArg("a b");
    bool ok = copy != NULL && strcmp(copy, "velko-4") == 0;
    ok = ok && quoted != NULL && strcmp(quoted, "'a b'") == 0;
    ok = ok && FindToken("no", ",y,yes,n,no,") == 4;
    char token[TOKEN_BUF_SIZE];
    char* pos = NULL;
    ok = ok && GetTokenD("lp0 lp1", " ", &pos, token) == token && strcmp(token, "lp0") == 0;
    ok = ok && GetTokenD(NULL, " ", &pos, token) && strcmp(token, "lp1") == 0;
    ok = ok && GetTokenD(NULL, " ", &pos, token) == NULL;
    ok = ok && strcmp(StripPath("/opt/Velko/setup"), "setup") == 0;
    ok = ok && SYSCMD_ENTRIES == 83 && CMD_RM_R == 30;
    /* The runner's modes and the message types by name, with their numbers. */
    ok = ok && SYSCMD_QUIET == 0 && SYSCMD_LOGGED == 1 && SYSCMD_FATAL == 2 && SYSCMD_RAW == 3;
    ok = ok && ERRMSG_SILENT == 0 && ERRMSG_WARNING == 1 && ERRMSG_FATAL == 2;
    ErrorMsg(ERRMSG_SILENT, 0, "%s %d", "told", 0);
    ok = ok && strcmp(Line, "told 0") == 0;
    /* A database that is not there opens as a new, empty one. */
    DbTHandle* db = DbTOpen("/nonexistent/velko-consumer/none.vdb", DBT_NO_REFRESH);
    ok = ok && db != NULL && db->iKind == DBT_KIND_NEW && DbmTGetRecordSize(db, "k") == 0;
    DbTClose(db);
    PutMem(quoted);
    PutMem(copy);
    puts(ok ? "velko_consumer_c: ok" : "velko_consumer_c: FAILED");
    return ok ? 0 : 1;
}
