#!/bin/sh
# The interface-script templates installer/scripts/*.sh: as the build puts
# them together (into ASSEMBLED, with common.sh in each), plain POSIX shell
# that shellcheck (Debian package shellcheck) finds no fault in; and a build
# that refuses a template holding a '%' that is no place to fill.
#
# Usage: interface_templates_test.sh CMAKE ASSEMBLED
set -u
cmake=${1:-cmake}
assembled=${2-}
here=$(cd "$(dirname "$0")" && pwd)
templates=$here/../installer/scripts
failures=0

. "$here/need.sh"
if ! need "the check of the templates" shellcheck:shellcheck; then
    failures=$((failures + 1))
elif [ ! -f "$assembled/print-interface.sh" ] || [ ! -f "$assembled/driver-interface.sh" ] ||
    [ ! -f "$assembled/filter-interface.sh" ]; then
    echo "FAIL the build left no put-together templates in '$assembled'"
    failures=$((failures + 1))
elif shellcheck --shell=sh "$assembled"/*.sh "$here/print_packages.sh"; then
    echo "ok   shellcheck"
else
    echo "FAIL shellcheck found faults (above)"
    failures=$((failures + 1))
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/templates.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cp "$templates"/*.sh "$scratch/"
echo 'printf "%d" 1' >>"$scratch/driver-interface.sh"
if "$cmake" -DSCRIPT_DIR="$scratch" -DOUTPUT="$scratch/out.cpp" -P "$here/../installer/scripts.cmake" \
    2>"$scratch/err"; then
    echo "FAIL a template with a stray '%' was embedded"
    failures=$((failures + 1))
elif tr -s ' \n' '  ' <"$scratch/err" | grep -q "holds a '%' that is no '%s'" && [ ! -e "$scratch/out.cpp" ]; then
    echo "ok   stray '%' refused"
else
    echo "FAIL a stray '%' stopped the embedding without saying so:"
    cat "$scratch/err"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
