#!/bin/sh
# print_packages.sh - fetches the Debian packages of a real print subsystem
# (and those of their dependencies this machine lacks) into a directory of the
# build tree, for the tests that install them inside the sandbox.
#
# Usage: tests/print_packages.sh DIR lprng|cups
#
# DIR receives the .deb files and, once they are all there, the list
# DIR/packages of the files fetched; a later call with that list in place
# fetches nothing. The host's installed packages are only read (a simulated
# installation tells which dependencies are missing); nothing is installed
# here. LPRng and CUPS conflict with each other, so each has its own DIR.
#
# Exit status 0 when DIR holds the packages, 1 (with a plain message) when they
# cannot be fetched, for one because there is no network or no package list.
set -u
dir=${1-}
set=${2-}
case $set in
    lprng) wanted="lprng" ;;
    cups) wanted="cups-daemon cups-client" ;;
    *) echo "usage: $0 DIR lprng|cups" >&2; exit 2 ;;
esac
[ -n "$dir" ] || { echo "usage: $0 DIR lprng|cups" >&2; exit 2; }

if [ -s "$dir/packages" ]; then
    complete=yes
    while read -r deb; do
        [ -s "$dir/$deb" ] || complete=no
    done <"$dir/packages"
    if [ "$complete" = yes ]; then
        echo "print packages ($set): cached in $dir"
        exit 0
    fi
fi

cannot() {
    printf 'print packages (%s): cannot fetch %s: %s\n' "$set" "$wanted" "$*" >&2
    exit 1
}
# shellcheck disable=SC1091 # tests/need.sh, beside this script
. "$(dirname "$0")/need.sh"
need "the fetch of the print packages" apt-get:apt dpkg-deb:dpkg >&2 || exit 1
mkdir -p "$dir" || cannot "cannot make $dir"
rm -f "$dir/packages"

# What an installation would add or upgrade: "Inst NAME [OLD] (VERSION ...".
# shellcheck disable=SC2086
plan=$(apt-get -s -o Debug::NoLocking=1 install --no-install-recommends $wanted 2>&1) \
    || cannot "apt-get cannot resolve them: $(printf '%s\n' "$plan" | tail -n 3)"
list=$(printf '%s\n' "$plan" | sed -n 's/^Inst \([^ ]*\) \(\[[^]]*\] \)\{0,1\}(\([^ ]*\) .*/\1=\3/p')
if [ -z "$list" ]; then
    # Everything is installed on this machine already: nothing to unpack.
    : >"$dir/packages"
    echo "print packages ($set): all installed on this machine"
    exit 0
fi

log=$dir/fetch.log
# shellcheck disable=SC2086
(cd "$dir" && apt-get download -q $list) >"$log" 2>&1 \
    || cannot "apt-get download failed (no network, or run apt-get update): $(tail -n 3 "$log")"
: >"$dir/packages.new"
for item in $list; do
    name=${item%%=*}
    deb=
    for file in "$dir/${name}"_*.deb; do
        [ -e "$file" ] && deb=${file##*/}
    done
    [ -n "$deb" ] || cannot "apt-get download left no file for $name"
    echo "$deb" >>"$dir/packages.new"
done
mv "$dir/packages.new" "$dir/packages" || cannot "cannot write $dir/packages"
echo "print packages ($set): fetched $(wc -l <"$dir/packages") into $dir"
