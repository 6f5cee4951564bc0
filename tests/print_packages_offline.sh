#!/bin/sh
# tests/print_packages.sh where the packages cannot be fetched (no network, no
# package lists): it fails with a plain message and leaves no list that a
# later run would take for a complete fetch. apt-get is a stand-in here.
set -u
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/print-packages.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
failures=0

# case NAME STAND-IN-BODY MESSAGE
check() {
    printf '#!/bin/sh\n%s\n' "$2" >"$scratch/bin/apt-get" && chmod 755 "$scratch/bin/apt-get"
    rm -rf "$scratch/debs"
    out=$(PATH="$scratch/bin:$PATH" sh "$here/print_packages.sh" "$scratch/debs" lprng 2>&1)
    status=$?
    if [ "$status" -eq 1 ] && printf '%s\n' "$out" | grep -q "$3" && [ ! -e "$scratch/debs/packages" ]; then
        echo "ok   $1"
    else
        failures=$((failures + 1))
        printf 'FAIL %s: status %s, output:\n%s\n' "$1" "$status" "$out"
    fi
}

check "no network" 'case " $* " in
*" download "*) echo "E: Failed to fetch lprng_3.8.B-6_amd64.deb  Temporary failure resolving" >&2; exit 100 ;;
*) echo "Inst lprng (3.8.B-6 Debian:12 [amd64])" ;;
esac' "cannot fetch lprng: apt-get download failed.*Temporary failure resolving"
check "no package lists" 'echo "E: Unable to locate package lprng" >&2; exit 100' \
    "cannot fetch lprng: apt-get cannot resolve them"
check "a download that leaves no file" 'echo "Inst lprng (3.8.B-6 Debian:12 [amd64])"' \
    "left no file for lprng"
[ "$failures" -eq 0 ] || exit 1
