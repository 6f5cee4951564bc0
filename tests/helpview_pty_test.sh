#!/usr/bin/env bash
# The console help menu as a person uses it: helpview runs in a tmux
# pseudo-terminal, keys are typed with send-keys and the screen is read back
# with capture-pane. Checks the page text, the numbered link items, the
# letter items in one row, following links, back, contents, a named anchor's
# item, a link that cannot be loaded, and the exit item; then the queue
# tool's shipped help pages with the shipped catalogues, a link to a help
# text of the help catalogue among them.
# usage: helpview_pty_test.sh PATH-TO-HELPVIEW PATH-TO-VDB CATALOGUE-DIR HELP-FILE
set -u
helpview=$(realpath "$1")
vdb=$(realpath "$2")
catalogues=$(realpath "$3")
shipped=$(realpath "$4")
if ! command -v tmux >/dev/null 2>&1; then
    echo "helpview_pty: FAILED, tmux is not installed (apt-get install tmux)"
    exit 1
fi
work=$(mktemp -d)
socket="$work/tmux.sock"
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# The core catalogue with the texts the menu and the help items fetch.
mkdir -p tools/db/en_US
put() { printf '%s\0' "$2" | "$vdb" put tools/db/en_US/CoreString.vdb "$1" || exit 1; }
put 25_510 'Enter a selection%s%s%s: '
put 25_1016 'reading from standard input'
put 20_150 '~e Exit Help'
put 20_151 '~c Contents'
put 20_152 '~b Back'
put 30_22 '%s Help'

cat >help.html <<'HTML'
<html><head><title>Queue help</title></head><body>
<h1>Queues</h1>
A queue holds jobs; see <a href="#names">queue names</a> and <a href="other.html">more</a>.
<a name="top">Top anchor</a> <a href="missing.html">gone</a>
</body></html>
<html page="names"><body>Names have at most 14 letters.<br><a href="#contents">home</a></body></html>
HTML
cat >other.html <<'HTML'
<html><body>The other file.</body></html>
HTML

passed=0 failed=0
# The screen as it stands: the last menu shown (from its title line on, and
# what the line before it says), trailing blanks dropped.
screen() {
    tmux -S "$socket" capture-pane -p -J -S - -t help | sed 's/ *$//' |
        awk '/^ +Velko (Help|Hilfe)$/ { start = NR } { line[NR] = $0 }
             END { from = start > 3 ? start - 3 : 1; for (i = from; i <= NR; i++) print line[i] }'
}
# waitfor PATTERN: until the screen shows the pattern (at most 5 seconds).
waitfor() {
    for _ in $(seq 50); do
        screen | grep -qE -- "$1" && return 0
        sleep 0.1
    done
    return 1
}
# expect WHAT PATTERN...: every pattern (grep -E) is on the screen.
expect() {
    local what=$1 ok=1
    shift
    waitfor "$1" || ok=0
    for pattern in "$@"; do screen | grep -qE -- "$pattern" || ok=0; done
    if ((ok)); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what"
        screen | sed 's/^/    | /'
    fi
}
# The menu clears the screen before it shows itself again; the pause lets
# the old screen go before it is read.
key() {
    tmux -S "$socket" send-keys -t help "$1" Enter
    sleep 0.3
}

tmux -S "$socket" new-session -d -s help -x 132 -y 50 \
    "env LANG=C TERM=xterm '$helpview' --tooldir '$work/tools' help.html; echo \"[status \$?]\"; sleep 60"

expect "page text, link items and letter items" \
    '^ +Velko Help$' '^ +Queue help$' '^A queue holds jobs; see <queue names> and <more>\.$' \
    '^ 1\) queue names$' '^ 2\) more$' '^ 3\) Top anchor$' '^ 4\) gone$' \
    '^ e\) Exit Help +c\) Contents +b\) Back' '^Enter a selection:$'
key 1
expect "a link to a page" '^Names have at most 14 letters\.$' '^ 1\) home$'
key b
expect "back to the page of the link" '^A queue holds jobs' '^ 1\) queue names$'
key b
expect "back with an empty history stays" '^A queue holds jobs' '^ 4\) gone$'
key 3
expect "a named anchor's item keeps its whole text and stays" '^ 3\) Top anchor$' '^A queue holds jobs'
key 4
expect "a file that cannot be loaded" '^Error in reading file missing.html$' '^ 4\) gone$'
key 2
expect "a link to another file" '^The other file\.$' ' e\) Exit Help'
key c
expect "contents after a change of file: nothing recorded, the page stays" '^The other file\.$'
key e
expect "the exit item ends the viewer" '^\[status 0\]$'
tmux -S "$socket" kill-session -t help

# The shipped pages and catalogues, in German: the title and the letter
# items are the German catalogue's, and so is the help text that a link
# names by a redirect, its entities shown in UTF-8.
tmux -S "$socket" new-session -d -s help -x 132 -y 50 \
    "env LANG=de_DE.UTF-8 TERM=xterm '$helpview' --tooldir '$catalogues' '$shipped'; echo \"[status \$?]\"; sleep 60"
expect "the shipped index page" '^ +Velko Hilfe$' '^ +Velko vpzz queue administration$' \
    '^ 3\) Queue names$' '^ 5\) Settings files and batch mode$' '^ b\) Hilfe beenden +i\) Inhalt +z\) Zur'
key 2
expect "a page of the shipped file" '^ +Adding and changing a queue$' '^ 1\) queue names$'
key 1
expect "a link to a help text of the help catalogue" \
    '^Ein Name hat 1 bis 14 Zeichen: Buchstaben, Ziffern, "-" und "_"\.$' \
    '^Namen, die das Drucksystem für sich selbst vorbehält, werden abgewiesen\.$'
key b
expect "the exit item ends the viewer" '^\[status 0\]$'

echo "helpview_pty: $passed passed, $failed failed"
[ "$failed" = 0 ]
