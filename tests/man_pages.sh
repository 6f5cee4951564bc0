#!/bin/sh
# A program's manual page: mandoc's lint finds nothing in it, and it names
# the same options and commands as the program's --help.
#
# Usage: man_pages.sh PAGE PROGRAM [COMMAND...]
#   PROGRAM is the program's name as the page and the usage write it;
#   COMMAND (the program itself by default) is run with --help.
#
# From the usage, the names are every word that begins with "-" and every
# command word: a word of small letters after the program's name on a usage
# line or among an option's values ("[--format tagged|legacy]"), or one
# that starts a line indented by two blanks and is followed by an argument
# or by a column of text. From the page, the names are the bold words of
# SYNOPSIS but the program's name; each must also be a bold word of
# OPTIONS or COMMANDS, where it is explained.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/need.sh"
page=$1 program=$2
shift 2
[ $# -gt 0 ] || set -- "$program"
need "the check of the manual pages" mandoc:mandoc || exit 1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/manpage.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0

if ! mandoc -T lint "$page" >"$scratch/lint" 2>&1 || [ -s "$scratch/lint" ]; then
    echo "FAIL: mandoc -T lint $page:"
    cat "$scratch/lint"
    failed=1
fi

"$@" --help >"$scratch/usage" 2>&1 </dev/null
status=$?
if [ "$status" != 0 ] || ! head -n 1 "$scratch/usage" | grep -q '^usage: '; then
    echo "FAIL: $program --help ended with status $status and printed no usage:"
    head -n 5 "$scratch/usage"
    exit 1
fi

perl -ne '
    BEGIN { $p = shift @ARGV }
    while (/(?:^|[^A-Za-z0-9_-])(--?[A-Za-z][A-Za-z0-9-]*)/g) { print "$1\n" }
    if (/^(?:usage:)?\s+(?:\.\/)?\Q$p\E (.*)/) {
        print "$_\n" for grep { /^[a-z][a-z-]*$/ } split /[\s\[\]|]+/, $1;
    }
    print "$1\n" if /^  ([a-z][a-z-]*)(?: +[A-Z\[]| {2,})/;
    while (/\[(-[^\[\]]*)\]/g) {
        print "$_\n" for grep { /^[a-z][a-z-]*$/ } split /[\s|]+/, $1;
    }
' "$program" "$scratch/usage" | sort -u >"$scratch/help-names"

# The page as text (bold as "c\bc"), cut into its sections.
mandoc -T ascii -O width=250 "$page" >"$scratch/text" 2>/dev/null
perl -ne '
    BEGIN { ($p, $dir) = @ARGV[0, 1]; @ARGV = $ARGV[2] }
    s/_\x08//g;
    if (/^((?:.\x08.)+|[A-Z ]+)$/) { ($section = $1) =~ s/.\x08//g; next }
    my $file = $section eq "SYNOPSIS" ? "synopsis"
             : $section =~ /^(OPTIONS|COMMANDS)$/ ? "described" : "";
    next unless $file;
    open(my $out, ">>", "$dir/$file") or die;
    while (/((?:[^\s]\x08[^\s])+)/g) {
        (my $word = $1) =~ s/.\x08//g;
        $word =~ s/^\.\///;
        next if $word eq $p;
        # A bold run may hold an argument too ("--title title" is two runs).
        print $out "$_\n" for grep { /^-{0,2}[a-z][a-z0-9-]*$/ } split /[\[\]|]/, $word;
    }
' "$program" "$scratch" "$scratch/text"
touch "$scratch/synopsis" "$scratch/described"
sort -u -o "$scratch/synopsis" "$scratch/synopsis"
sort -u -o "$scratch/described" "$scratch/described"

only_in() {  # what FILE1 has and FILE2 lacks, on one line
    comm -23 "$1" "$2" | tr '\n' ' '
}
missing=$(only_in "$scratch/help-names" "$scratch/synopsis")
[ -z "$missing" ] || { echo "FAIL: the page's synopsis lacks what --help names: $missing"; failed=1; }
extra=$(only_in "$scratch/synopsis" "$scratch/help-names")
[ -z "$extra" ] || { echo "FAIL: the page names what --help does not: $extra"; failed=1; }
unexplained=$(only_in "$scratch/synopsis" "$scratch/described")
[ -z "$unexplained" ] || { echo "FAIL: OPTIONS and COMMANDS do not explain: $unexplained"; failed=1; }

[ "$failed" = 0 ] && echo "ok: $page: lint clean; names $(tr '\n' ' ' <"$scratch/help-names")"
exit "$failed"
