/* passphrase.h - reading a pass phrase on the user's terminal without echo.
 *
 * Purpose
 *   GetPassPhrase(prompt) asks on the terminal of the process ("/dev/tty",
 *   opened without making it the controlling terminal) even when standard
 *   input and output are redirected, reads one line with echo off and
 *   returns it as a new pool text. Without a terminal it writes the prompt
 *   to standard error and reads standard input instead (still without echo
 *   when that is a terminal).
 *
 * Keeping the terminal usable
 *   While it waits, SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN and
 *   SIGTTOU are caught by `handler`, which only records the number in
 *   `signo`. On every way out the echo mode is put back (pending output
 *   written, pending input discarded), the seven earlier signal actions are
 *   restored and the descriptor is closed; only then is a recorded signal
 *   sent to the process again, now with its earlier action in force. A
 *   terminating signal thus ends the program with the terminal echoing
 *   again. After a job-control stop (SIGTSTP, SIGTTIN, SIGTTOU) the program
 *   asks again, from an empty phrase, once it is continued. The record is
 *   cleared whenever its signal has been passed on, so a later call never
 *   passes the same signal on a second time.
 *
 * Input
 *   At most PASSPHRASE_MAX characters are kept; each is awaited for at most
 *   PASSPHRASE_TIMEOUT seconds (the time-out set anew before every wait).
 *   The phrase ends at a line feed or carriage return (not kept), at end of
 *   input, at a read error, at a time-out or when a signal interrupts the
 *   wait; what was typed so far is returned (possibly empty). The caller's
 *   errno is as it was when the reading stopped.
 *
 * Secrets
 *   The phrase is collected in the module buffer `buf`, which is wiped
 *   before GetPassPhrase returns, so that the phrase does not linger there.
 *   The returned copy belongs to the caller: hand it back with
 *   WipePassPhrase, which clears it before releasing it (PutMem alone would
 *   leave the characters in the pool).
 *
 * Not re-entrant: `buf` and `signo` are shared; never call it from a
 * signal handler.
 *
 * The header compiles as C11 and as C++20.
 */
#ifndef VELKO_MENUS_PASSPHRASE_H
#define VELKO_MENUS_PASSPHRASE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Characters kept at most. */
#define PASSPHRASE_MAX 256
/* Longest wait for one character, in seconds. */
#define PASSPHRASE_TIMEOUT 60

/* The module buffer in which the phrase is collected (wiped on return). */
extern char buf[PASSPHRASE_MAX + 1];
/* The last signal caught during the prompt and not yet passed on; 0 none. */
extern volatile int signo;

/* Reads a pass phrase after writing prompt (none: no prompt); a new pool
 * text the caller hands back with WipePassPhrase. */
char* GetPassPhrase(const char* prompt);
/* The signal action used during the prompt: records sig in signo. */
void handler(int sig);
/* Clears a phrase returned by GetPassPhrase and gives it back to the pool;
 * none does nothing. */
void WipePassPhrase(char* phrase);

#ifdef __cplusplus
}
#endif

#endif
