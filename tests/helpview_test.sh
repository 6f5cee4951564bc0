#!/usr/bin/env bash
# The helpview tool's script side: --dump output byte for byte, --page,
# --help, --version, wrong use and unreadable files, in a private directory.
# usage: helpview_test.sh PATH-TO-HELPVIEW VERSION
set -u
helpview=$(realpath "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
# check NAME WANTED-STATUS WANTED-STDOUT-FILE COMMAND...: stdout compared
# byte for byte, the status exactly; stderr must be empty for status 0.
check() {
    local name=$1 want=$2 expected=$3
    shift 3
    "$@" >out 2>err
    local got=$? ok=1
    [ "$got" = "$want" ] || ok=0
    cmp -s out "$expected" || ok=0
    if [ "$want" = 0 ] && [ -s err ]; then ok=0; fi
    if [ "$want" != 0 ] && [ ! -s err ] && [ ! -s out ]; then ok=0; fi
    if ((ok)); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name (status $got, wanted $want)"
        echo "--- stdout:"; cat -A out; echo "--- wanted:"; cat -A "$expected"; echo "--- stderr:"; cat err
    fi
}

cat >help.html <<'HTML'
<html><head><title>Queue help</title></head><body>
<h1>Queues</h1>
A queue holds jobs; see <a href="#names">names</a> and <a href="other.html">other</a>.
</body></html>
<html page="names"><body>Names have <b>at most</b> 14 letters&nbsp;&eacute;.<br>
<a name="top">top</a> <a href="#contents">back</a>
</body></html>
HTML
printf '%*s%s\n\n\nQueues\n\n' 35 '' 'Queue help' >want_all
# The line feed that ends the text run stays a line feed.
printf 'A queue holds jobs; see <names> and <other>.\n\n' >>want_all
{
    printf '[page contents]\n'
    cat want_all
    printf '[links]\n  1. names -> #names\n  2. other -> other.html\n'
} >want_first
{
    printf '[page names]\nNames have at most 14 letters\xc2\xa0\xc3\xa9.\ntop <back>\n'
    printf '[links]\n  1. back -> #contents\n'
} >want_names
cat want_first want_names >want_dump
LC_ALL=C.UTF-8 check "dump of every page" 0 want_dump "$helpview" --dump help.html
LC_ALL=C.UTF-8 check "one page" 0 want_names "$helpview" --dump --page names help.html
# Without a UTF-8 locale the text keeps its ISO 8859-1 bytes.
printf '[page names]\nNames have at most 14 letters\xa0\xe9.\ntop <back>\n[links]\n  1. back -> #contents\n' >want_latin1
LC_ALL=C check "one page in the C locale" 0 want_latin1 "$helpview" --dump --page names help.html

: >empty
check "no such page" 1 empty "$helpview" --dump --page nothing help.html
check "missing file" 1 <(printf 'Error in reading HTML file missing.html\n') "$helpview" --dump missing.html
printf 'no tags here\n' >plain.html
check "file without pages" 1 <(printf 'Error in reading HTML file plain.html\n') "$helpview" --dump plain.html
check "remote file" 1 <(printf 'Error in reading HTML file http://example.com/x.html\n') \
    "$helpview" --dump http://example.com/x.html
check "no file" 2 empty "$helpview" --dump
check "unknown option" 2 empty "$helpview" --colour help.html
check "two files" 2 empty "$helpview" --dump a b
check "--page without --dump" 2 empty "$helpview" --page x help.html

"$helpview" --help >out 2>err
if [ $? = 0 ] && grep -q '^usage: helpview' out && [ ! -s err ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAILED: --help"; fi
check "--version" 0 <(printf 'helpview (velko) %s\n' "$version") "$helpview" --version
# Closed standard descriptors: the output still goes where it should.
"$helpview" --version <&- 2>&- >out
if [ "$(cat out)" = "helpview (velko) $version" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAILED: closed descriptors"; fi

# The menu from a file or a pipe: a bad choice told in one line (the English
# text, with no catalogue beside the program), "q" leaves; the end of input
# ends with the menus' message, never a stale system error.
printf '9\nq\n' | "$helpview" help.html >out 2>err
if [ $? = 0 ] && grep -qx '"9" is not one of the choices.' out && [ ! -s err ]; then
    passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: bad choice and q"; cat out err; fi
for input in file pipe; do
    if [ $input = file ]; then "$helpview" help.html </dev/null >out 2>err; else
        printf '1\n' | "$helpview" help.html >out 2>err; fi
    status=$?
    if [ $status = 1 ] && [ "$(tail -n 1 err)" = "helpview: reading from standard input : end of input" ]; then
        passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: end of input ($input)"; cat err; fi
done

echo "helpview: $passed passed, $failed failed"
[ "$failed" = 0 ]
