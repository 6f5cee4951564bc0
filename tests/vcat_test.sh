#!/usr/bin/env bash
# The catalogue tool vcat as an administrator or translator uses it: compile,
# check and dump, their messages and exit status, on sources, on its own
# catalogue files and on files written by other programs, in a private
# temporary directory.
# usage: vcat_test.sh PATH-TO-VCAT PATH-TO-VDB
set -u
vcat=$(realpath "$1")
vdb=$(realpath "$2")
. "$(dirname "$0")/cli_expect.sh"

# Use: help, version, wrong calls.
expect 0 '^usage: vcat compile SOURCE OUTPUT.vdb' '' -- "$vcat" --help
expect 0 '^vcat \(velko\) [0-9]+\.[0-9]+\.[0-9]+' '' -- "$vcat" --version
expect 2 '' 'a command is needed' -- "$vcat"
expect 2 '' 'unknown command frobnicate' -- "$vcat" frobnicate x
expect 2 '' 'compile takes SOURCE and OUTPUT' -- "$vcat" compile only-one
expect 3 '' 'missing.msg: No such file' -- "$vcat" dump missing.msg
# A FIFO, a device or a directory is refused at once (timeout(1) turns a wait
# into a failure).
mkfifo fifo.msg
mkdir dir.msg
expect 3 '' 'fifo.msg: a FIFO, not a regular file' -- timeout 20 "$vcat" dump fifo.msg
expect 3 '' 'fifo.msg: a FIFO, not a regular file' -- timeout 20 "$vcat" compile fifo.msg f.vdb
expect 3 '' '/dev/zero: a character device, not a regular file' -- timeout 20 "$vcat" dump /dev/zero
expect 3 '' 'dir.msg: a directory, not a regular file' -- "$vcat" dump dir.msg
# Closed standard descriptors: the output file never takes their place.
cat >one.msg <<'EOF'
$set 1
1 one
EOF
"$vcat" compile one.msg one.vdb <&- >&- 2>&-
"$vcat" compile one.msg one-again.vdb
check_that "compile with closed descriptors" cmp -s one.vdb one-again.vdb

# Round trip: compile, dump, compile gives the same bytes.
cat >en.msg <<'EOF'
$ English texts of a small catalogue
$quote "
$set 25
1000 Press <Return> to continue
1003 "This number must be between %i to %i."
1007 "Invalid character '%c'\nThis text may contain \"abc..zABC..Z012..9%s\""
1010 "Invalid character %c\n%c was expected after \"%s\""
$set 30
22 Help for %s \
products
$key printing "How to print: %s"
EOF
expect 0 '' '' -- "$vcat" compile en.msg en.vdb
expect 0 '^\$quote "
\$set 25
1000 "Press <Return> to continue"
1003 "This number must be between %i to %i."
' '' -- "$vcat" dump en.vdb
cp out en-dumped.msg
expect 0 '' '' -- "$vcat" compile en-dumped.msg again.vdb
check_that "compile, dump, compile gives the same bytes" cmp -s en.vdb again.vdb
expect 0 '22 "Help for %s products"' '' -- "$vcat" dump en.msg

# Refusals name the file and the line, and leave the output as it was.
cp en.vdb kept.vdb
refuse() { # SOURCE-TEXT MESSAGE-PATTERN
    printf '%b' "$1" >bad.msg
    expect 3 '' "^vcat: bad.msg:$2" -- "$vcat" compile bad.msg kept.vdb
    check_that "refused compile leaves the output ($2)" cmp -s kept.vdb en.vdb
}
refuse '$set 25\n1 a\n2 b\n1 c\n' '4: duplicate message 25/1 \(first at line 2\)'
refuse '$set 25\n1x a\n' '2: a bad message number "1x"'
refuse '$set 25\n99999999999 a\n' '2: a bad message number'
refuse '$set zz\n' '1: a bad set number "zz"'
refuse '7 early\n' '1: a message before the first \$set'
refuse '$quote "\n$set 1\n\n1 "open\n' '4: an unterminated quote'
refuse '$set 1\n1 \\z\n' '2: an unknown escape'
check_that "no replacement file is left behind" test ! -e kept.vdb.vcat-new
expect 3 '' 'no-such-dir/x.vdb: not written' -- "$vcat" compile en.msg no-such-dir/x.vdb

# Check: conversions against the reference, each fault with its key.
cat >fr.msg <<'EOF'
$quote "
$set 25
1000 "Appuyez sur <Entrée> pour continuer"
1003 "Ce nombre doit être entre %i et %i."
1007 "Caractère '%c' invalide\nCe texte peut contenir \"abc..zABC..Z012..9%s\""
1010 "Caractère %c invalide\n%c attendu après \"%s\""
$set 30
22 "Aide pour %s"
$key printing "Comment imprimer : %s"
EOF
expect 0 '' '' -- "$vcat" check fr.msg en.vdb
"$vcat" compile fr.msg fr.vdb
expect 0 '' '' -- "$vcat" check fr.vdb en.msg
sed -e 's/entre %i et %i/entre %s et %i/' -e 's/^1010 .*/1010 "Caractère %c invalide après \\"%s\\""/' \
    -e 's/^22 .*/22 "Aide %n"/' fr.msg >fr-bad.msg
expect 1 '' '^vcat: fr-bad.msg:4: 25/1003: conversions \(string, int\) do not match the reference.s \(int, int\)
vcat: fr-bad.msg:6: 25/1010: conversions \(int, string\) do not match the reference.s \(int, int, string\)
vcat: fr-bad.msg:8: 30/22: never usable as a format: "%n" is never allowed
$' -- "$vcat" check fr-bad.msg en.vdb
sed -e '/^1000 /d' -e 's/^1007 "/1007 "%d /' fr.msg >fr-gaps.msg
echo '4711 "Extra"' >>fr-gaps.msg
expect 1 '' '25/1007: conversions \(int, int, string\) do not match.*30/4711: not in the reference en.vdb.*fr-gaps.msg: 25/1000: missing \(the reference has it\)' \
    -- "$vcat" check fr-gaps.msg en.vdb
# A core catalogue must fit the values the text menus pass, and hold them all.
sed 's/^1003 .*/1003 "Between %s and %s."/' en.msg >CoreString.msg
expect 1 '' 'CoreString.msg:5: 25/1003: conversions \(string, string\) do not match the values the program passes \(int, int\).*20/150: missing \(the program fetches it\)' \
    -- "$vcat" check CoreString.msg CoreString.msg

# Catalogues written by other programs: a tagged file made by vdb and a
# legacy file in the keyed-record layout.
"$vdb" put other.vdb 25_1 "$(printf 'Made by vdb %%s')" >/dev/null 2>&1
printf 'x\0' >value && "$vdb" put other.vdb 25_1 <value >/dev/null 2>&1
expect 0 '^\$quote "
\$set 25
1 "x"
$' '' -- "$vcat" dump other.vdb
printf '\007\000\003\141\003\142\170\170\000' >legacy.vdb
expect 0 '^\$quote "
\$key ab "x"
$' '' -- "$vcat" dump legacy.vdb
printf 'no-end' >value && "$vdb" put noend.vdb 25_2 <value >/dev/null 2>&1
expect 1 '2 "no-end"' 'noend.vdb: 25_2: the value has no end mark' -- "$vcat" dump noend.vdb

finish
