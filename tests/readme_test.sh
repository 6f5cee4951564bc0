#!/bin/sh
# The README against the build: the subsystem targets it names, the tools and
# manual pages it says `cmake --install` installs, the headers it names as
# C++ only, and the fuzzing runs of CI.
#
# Usage: readme_test.sh README BUILD_DIR CI_STEPS_DIR SUBSYSTEMS CXX_HEADERS
#   SUBSYSTEMS and CXX_HEADERS are the build's lists, separated by ";".
set -u
readme=$1 build=$2 steps=$3 subsystems=$4 cxx_headers=$5
failed=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# The README's paragraph (blank-line separated) that holds TEXT, on one line.
paragraph() {
    awk -v text="$1" 'BEGIN { RS = "" } { gsub(/\n/, " ") } index($0, text) { print }' "$readme"
}
# The `quoted` words of standard input that match the extended pattern.
quoted() {
    grep -oE '`[^`]+`' | tr -d '`' | grep -xE "$1" | LC_ALL=C sort -u
}
# NAME, what the README says, what the build has (each one a line, sorted).
compare() {
    if [ "$2" = "$3" ]; then
        echo "ok   $1: $(echo "$2" | tr '\n' ' ')"
    else
        echo "FAIL $1: the README names '$(echo "$2" | tr '\n' ' ')', the build has '$(echo "$3" | tr '\n' ' ')'"
        failed=1
    fi
}
words() { echo "$1" | tr ';' '\n' | LC_ALL=C sort -u; }

compare "subsystem targets" "$(paragraph "one target per subsystem" | quoted 'velko_[a-z]+')" \
    "$(words "$subsystems" | sed 's/^/velko_/')"
cxx=$(paragraph "C++ programs also get" | sed 's/.*C++ programs also get//; s/`\. .*/`/' | quoted '[a-z]+/[a-z]+\.h')
compare "C++-only headers" "$cxx" "$(words "$cxx_headers")"
compare "CI's fuzzing runs" "$(paragraph "fuzzing runs of" | quoted 'fuzz-[a-z-]+')" \
    "$(cd "$steps" && ls -- *.sh | sed 's/\.sh$//' | LC_ALL=C sort -u)"

# What an installation really holds.
if ! cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1; then
    echo "FAIL cmake --install into a scratch prefix:"
    tail -n 20 "$scratch/install.log"
    exit 1
fi
installs=$(paragraph "installs \`libvelko.a\`")
tools=$(echo "$installs" | sed 's/.*the tools //; s/, the manual pages.*//' | quoted '[a-z]+')
compare "installed programs" "$tools" "$(ls "$scratch/prefix/bin" | LC_ALL=C sort -u)"
pages=$(echo "$installs" | quoted '[a-z]+\([0-9]\)')
compare "installed manual pages" "$pages" \
    "$(cd "$scratch/prefix/share/man" && ls man*/* | sed 's,^man[0-9]/\(.*\)\.\([0-9]\)$,\1(\2),' | LC_ALL=C sort -u)"
[ "$failed" = 0 ] && echo "ok: the README agrees with the build"
exit "$failed"
