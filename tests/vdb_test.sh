#!/usr/bin/env bash
# The vdb tool on both kinds of database file: output, messages and exit
# status of every command, in a private temporary directory.
# usage: vdb_test.sh PATH-TO-VDB PACKAGE-VERSION
set -u
vdb=$(realpath "$1")
version=$2
. "$(dirname "$0")/cli_expect.sh"
bytes() { od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //;s/ $//'; }

# A new file is tagged; values come from the argument or standard input.
expect 0 '' '' -- "$vdb" put new.vdb ab X
expect 0 '' '' -- sh -c "printf 'two\nlines\0' | '$vdb' put new.vdb k2"
expect 0 $'^ab\nk2\n$' '' -- "$vdb" list new.vdb
expect 0 '^X$' '' -- "$vdb" get new.vdb ab
expect 0 '^header fill="[^"]*"'$'\n''L=6 K=3 key="ab" value="X"'$'\n''L=15 K=3 key="k2" value="two\\nlines\\x00"'$'\n$' '' -- "$vdb" dump new.vdb
expect 0 $'kind: tagged\nrecords: 2\nsize: 41 bytes\nheader count: 2\ndamaged: no' '' -- "$vdb" info new.vdb
[ "$(bytes new.vdb | cut -d' ' -f1-7)" = "54 56 44 42 41 41 32" ] && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAILED: header of new.vdb: $(bytes new.vdb)"; }

# Missing key, missing file, wrong use.
expect 1 '' $'^vdb: new.vdb: no record of key \'zz\'\n$' -- "$vdb" get new.vdb zz
expect 1 '' "no record of key 'zz'" -- "$vdb" delete new.vdb zz
expect 0 '' '' -- "$vdb" delete new.vdb ab
expect 0 $'^k2\n$' '' -- "$vdb" list new.vdb
expect 3 '' $'^vdb: nothere.vdb: No such file or directory\n$' -- "$vdb" list nothere.vdb
expect 3 '' 'No such file or directory' -- "$vdb" get nothere.vdb k
expect 3 '' 'not a regular file' -- "$vdb" info .
# A FIFO or a device is refused at once (timeout(1) turns a wait into a failure).
mkfifo fifo.vdb
for c in "info fifo.vdb" "get fifo.vdb k" "list fifo.vdb" "put fifo.vdb k v" "info /dev/zero"; do
    # shellcheck disable=SC2086 # the command and its words
    expect 3 '' 'not a regular file' -- timeout 20 "$vdb" $c
done
expect 2 '' 'unknown command' -- "$vdb" frob new.vdb
expect 2 '' 'wrong number of arguments' -- "$vdb" get new.vdb
expect 2 '' 'usage: vdb' -- "$vdb"
expect 2 '' 'an empty value cannot be stored' -- "$vdb" put new.vdb e ''
expect 2 '' 'an empty key cannot be stored' -- "$vdb" put new.vdb '' v
expect 2 '' 'value too long' -- sh -c "head -c 70000 /dev/zero | '$vdb' put new.vdb big"
expect 0 $'^k2\n$' '' -- "$vdb" list new.vdb

# A legacy file stays legacy, byte for byte in the keyed-file layout.
printf '\x06\x00\x03\x61\x03\x62\x58\x58' >old.vdb
expect 0 'kind: legacy' '' -- "$vdb" info old.vdb
expect 0 '' '' -- "$vdb" put old.vdb c d
[ "$(bytes old.vdb)" = "06 00 03 61 03 62 58 58 05 00 02 63 63 64 64" ] && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAILED: legacy bytes: $(bytes old.vdb)"; }
expect 0 '^d$' '' -- "$vdb" get old.vdb c
# A change keeps the file's permissions.
chmod 600 old.vdb
expect 0 '' '' -- "$vdb" put old.vdb p q
[ "$(stat -c %a old.vdb)" = 600 ] && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAILED: mode of old.vdb: $(stat -c %a old.vdb)"; }
expect 0 '' '' -- "$vdb" delete old.vdb p

# A damaged file: what stands before the damage is shown, changes are refused.
printf '\x06\x00\x03\x61\x03\x62\x58\x58\xff\xff\x01' >bad.vdb
cp bad.vdb bad.orig
expect 4 $'^ab\n$' 'damaged record at offset 8 \(3 bytes after it ignored\)' -- "$vdb" list bad.vdb
expect 4 'damaged: at offset 8, 3 bytes ignored' 'damaged record' -- "$vdb" info bad.vdb
expect 0 '^X$' 'damaged record' -- "$vdb" get bad.vdb ab
expect 4 '' "no record of key 'zz'.*damaged" -- "$vdb" get bad.vdb zz
expect 4 '' 'not changed' -- "$vdb" put bad.vdb k v
expect 4 '' 'not changed' -- "$vdb" delete bad.vdb ab
cmp -s bad.vdb bad.orig && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAILED: bad.vdb changed"; }
printf 'TVDBAA' >short.vdb
expect 4 'kind: tagged' 'header is cut short' -- "$vdb" info short.vdb

expect 4 '' 'header is cut short' -- "$vdb" list short.vdb
expect 4 '' "no record of key 'k'.*header is cut short" -- "$vdb" get short.vdb k

# One lookup and one listing read the file without a handle: they find
# what the handle's dump shows, in the same order, on every kind of file.
printf '\x06\x00\x03\x61\x03\x62\x58\x58\x05\x00\x02\x63\x63\x64\x64' >two.vdb
for f in new.vdb old.vdb two.vdb bad.vdb; do
    "$vdb" dump "$f" 2>/dev/null | grep '^L=' | sed 's/^L=[0-9]* K=[0-9]* key="\([^"]*\)".*/\1/' >dumped
    "$vdb" list "$f" >listed 2>/dev/null
    cmp -s dumped listed && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAILED: list of $f"; }
done
"$vdb" put new.vdb ab first && "$vdb" put new.vdb k2 second
expect 0 '^second$' '' -- "$vdb" get new.vdb k2
expect 0 '^first$' '' -- "$vdb" get new.vdb ab
expect 1 '' "no record of key 'a'" -- "$vdb" get new.vdb a

# dump | load gives the file back byte for byte, in both layouts, whatever
# bytes the keys and values hold: the records in their order (a key twice,
# an empty value), a tagged file's header filler.
hostile=$'blank tab\there\nnew line "quoted" back\\slash \\x41 \r\x01\x7f\x80\xe9\xff'
"$vdb" put rt.vdb "$hostile" "$hostile" && "$vdb" put rt.vdb plain 'plain text'
printf 'nul\0inside' | "$vdb" put rt.vdb "é ü"
"$vdb" dump rt.vdb >rt.dump
check_that "plain text is dumped as it is" grep -qx 'L=18 K=6 key="plain" value="plain text"' rt.dump
"$vdb" dump rt.vdb | "$vdb" load rt.copy
check_that "a tagged file loaded from its dump is the same bytes" cmp -s rt.vdb rt.copy
"$vdb" dump rt.vdb | "$vdb" load rt.legacy --format legacy
expect 0 'kind: legacy' '' -- "$vdb" info rt.legacy
check_that "the legacy file holds the same records" \
    cmp -s <(grep '^L=' rt.dump) <("$vdb" dump rt.legacy)
"$vdb" dump rt.legacy | "$vdb" load rt.legacy2
check_that "a legacy file loaded from its dump is the same bytes" cmp -s rt.legacy rt.legacy2
check_that "the hostile value comes back" cmp -s <("$vdb" get rt.legacy2 "$hostile") <(printf '%s' "$hostile")
# Files only a hand or another program makes: "ab" twice, "c" with an empty
# value (legacy); a header of no records (tagged); an empty file.
printf '\x06\x00\x03\x61\x03\x62\x58\x58\x04\x00\x02\x63\x63\x00\x06\x00\x03\x61\x03\x62\x59\x59' >twice.vdb
printf 'TVDBAA0\0abcdefgh' >none.vdb
: >nothing.vdb
for f in twice.vdb none.vdb nothing.vdb; do
    "$vdb" dump "$f" | "$vdb" load "$f.copy"
    check_that "$f loaded from its dump is the same bytes" cmp -s "$f" "$f.copy"
done
expect 0 $'^L=6 K=3 key="ab" value="X"\nL=4 K=2 key="c" value=""\nL=6 K=3 key="ab" value="Y"\n$' '' -- \
    "$vdb" dump twice.vdb.copy

# Random keys and values (every byte but the key's zero byte), stored, dumped
# and loaded back, in both layouts.
for i in $(seq 40); do
    key=$(head -c $((RANDOM % 40 + 1)) /dev/urandom | tr -d '\0\n'; printf x)
    head -c $((RANDOM % 300 + 1)) /dev/urandom | "$vdb" put random.vdb "$key"
done
"$vdb" dump random.vdb | "$vdb" load random.copy
check_that "random records: tagged file loaded from its dump is the same bytes" cmp -s random.vdb random.copy
"$vdb" dump random.vdb | "$vdb" load random.legacy --format legacy
"$vdb" dump random.legacy | "$vdb" load random.legacy2
check_that "random records: legacy file loaded from its dump is the same bytes" \
    cmp -s random.legacy random.legacy2
check_that "random records: the same records in both layouts" \
    cmp -s <("$vdb" dump random.vdb | grep '^L=') <("$vdb" dump random.legacy)

# An edited dump loads: the lengths are counted anew, raw bytes and blank
# lines are taken; loading replaces what the file held, damaged or not, and
# keeps its permissions.
cp bad.vdb edited.vdb && chmod 640 edited.vdb
printf 'L=1 K=1 key="ab"  value="edited \xe9"\r\n\n\tkey="k" value="\\x41\\x42"\n' | "$vdb" load edited.vdb
expect 0 $'^L=13 K=3 key="ab" value="edited \\\\xE9"\nL=6 K=2 key="k" value="AB"\n$' '' -- "$vdb" dump edited.vdb
check_that "load keeps the file's permissions" test "$(stat -c %a edited.vdb)" = 640

# A dump that is not one, and wrong use: nothing is written.
cp rt.vdb target.vdb
while IFS='|' read -r dump message; do
    expect 2 '' "$message" -- sh -c "printf '%b' '$dump' | '$vdb' load target.vdb"
done <<'CASES'
key="a" value="b|line 1 of the dump: a quoted text is not closed
key="a" value="\\q"|line 1 of the dump: unknown escape
key="a" value="\\x4"|two hexadecimal digits
L=5 K=2 key="a"|value="\.\.\." expected after the key
key="a" value="b" more|text after the last field
\nkey="a" value="b"\nheader fill=""|line 3 of the dump: the header line must come first
hello|key="\.\.\." expected
header fill=|fill="\.\.\." expected
header|fill="\.\.\." expected after header
CASES
long_key=$(head -c 4096 /dev/zero | tr '\0' k)
long_value=$(head -c 65525 /dev/zero | tr '\0' v)
expect 2 '' 'record 1 of the dump: key too long \(at most 4095' -- \
    sh -c "printf 'key=\"%s\" value=\"v\"' $long_key | '$vdb' load target.vdb"
expect 2 '' 'record 1 of the dump: record too long for a legacy file' -- \
    sh -c "printf 'key=\"k\" value=\"%s\"' $long_value | '$vdb' load target.vdb --format legacy"
expect 2 '' "unknown format 'xml'" -- "$vdb" load target.vdb --format xml
expect 2 '' 'load takes only --format' -- "$vdb" load target.vdb --frob tagged
expect 2 '' 'wrong number of arguments' -- "$vdb" load target.vdb --format tagged x
expect 2 '' 'cannot read the dump from standard input' -- sh -c "'$vdb' load target.vdb <&-"
expect 3 '' 'not a regular file' -- sh -c "'$vdb' load . </dev/null"
check_that "a refused load leaves the file" cmp -s rt.vdb target.vdb

# An empty file is a new, empty database.
: >empty.vdb
expect 1 '' $'^vdb: empty.vdb: no record of key \'k\'\n$' -- "$vdb" get empty.vdb k
expect 0 '' '' -- "$vdb" list empty.vdb
expect 0 'kind: empty' '' -- "$vdb" info empty.vdb

# Output that cannot be written, and closed standard streams: the command
# fails and says so; nothing reads or writes another file in their place.
cp new.vdb closed.vdb
for c in "info closed.vdb" "list closed.vdb" "dump closed.vdb" "get closed.vdb ab" "--help"; do
    # shellcheck disable=SC2086
    expect 5 '' '' -- sh -c "'$vdb' $c >/dev/full 2>/dev/null"
    # shellcheck disable=SC2086
    expect 5 '' 'cannot write|^$' -- sh -c "'$vdb' $c >&-"
done
expect 2 '' 'cannot read the value from standard input' -- sh -c "'$vdb' put closed.vdb k3 <&-"
expect 0 '' '' -- sh -c "'$vdb' put closed.vdb k3 v 2>&-"
expect 0 '^v$' '' -- "$vdb" get closed.vdb k3

# Two writers of one file at once: every put that said so is in the file.
"$vdb" put both.vdb start 0
for w in 1 2; do
    (for i in $(seq 60); do "$vdb" put both.vdb "w${w}_$i" "$i" 2>/dev/null && echo "w${w}_$i"; done >"ok$w") &
done
wait
sort ok1 ok2 >stored
"$vdb" list both.vdb | grep -v '^start$' | sort >listed
[ "$(wc -l <stored)" = 120 ] && cmp -s stored listed && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAILED: two writers: $(wc -l <stored) stored, $(wc -l <listed) listed"; }

# --help and --version answer on standard output with status 0.
expect 0 '^usage: vdb COMMAND FILE' '' -- "$vdb" --help
expect 0 "^vdb \\(velko\\) $version"$'\n$' '' -- "$vdb" --version

# An absolute path without a dot is taken as it stands.
expect 0 '' '' -- "$vdb" put "$work/plain" k v
[ -f "$work/plain" ] && [ ! -e "$work/plain.vdb" ] && passed=$((passed + 1)) ||
    { failed=$((failed + 1)); echo "FAILED: absolute path"; }

# A change that cannot be written leaves the file and says so.
if [ "$(id -u)" != 0 ]; then
    mkdir ro && cp old.vdb ro/ && chmod 555 ro
    expect 5 '' 'not changed' -- "$vdb" put ro/old.vdb z z
    expect 5 '' 'not changed' -- sh -c "'$vdb' dump old.vdb | '$vdb' load ro/old.vdb"
    cmp -s ro/old.vdb old.vdb && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAILED: ro changed"; }
    chmod 755 ro
elif unshare -m true 2>/dev/null; then
    mkdir ro && cp old.vdb ro/
    expect 5 '' "can't open file.*not changed" -- unshare -m sh -c \
        "mount --bind ro ro && mount -o remount,bind,ro ro && '$vdb' put ro/old.vdb z z"
    expect 5 '' "can't open file.*not changed" -- unshare -m sh -c \
        "mount --bind ro ro && mount -o remount,bind,ro ro && '$vdb' dump twice.vdb | '$vdb' load ro/old.vdb"
    cmp -s ro/old.vdb old.vdb && passed=$((passed + 1)) || { failed=$((failed + 1)); echo "FAILED: ro changed"; }
fi

finish
