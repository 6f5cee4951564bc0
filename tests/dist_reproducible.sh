#!/usr/bin/env bash
# The same commit gives the same distribution whatever the build directory,
# the time of the build, the time zone and the umask: the distribution is
# built again in a second build tree at another path (one with a blank) and
# compared piece by piece with this build's; a difference names the objects
# of the package tree that differ.
# usage: dist_reproducible.sh SOURCE-DIR DIST-DIR DIST-TREE [CMAKE-ARGUMENT...]
#   the arguments are those of the configuration the distribution came from
set -u
source=$1 dist=$2 tree=$3
shift 3
. "$source/tests/cli_expect.sh"

other="$work/another build tree"
start=$(date +%s)
(
    umask 027
    export TZ=Pacific/Kiritimati LC_ALL=C
    cmake -S "$source" -B "$other" -DVELKO_TESTS=OFF -DVELKO_BENCH=OFF "$@" >configure.log 2>&1 &&
        cmake --build "$other" --target dist -j2 >build.log 2>&1
)
built=$?
check_that "the second build tree makes the distribution (see below)" test "$built" = 0
[ "$built" = 0 ] || tail -n 30 configure.log build.log
echo "second distribution build: $(($(date +%s) - start)) s"

if [ "$built" = 0 ]; then
    expect 0 '' '' -- diff <(cd "$dist" && LC_ALL=C ls -A) <(cd "$other/package/dist" && LC_ALL=C ls -A)
    for piece in "$dist"/*; do
        name=${piece##*/}
        check_that "the distribution's $name is the same in both build trees" \
            cmp -s "$piece" "$other/package/dist/$name"
    done
    # Which objects of the archive differ, to say why.
    diff -rq "$tree" "$other/package/dist-tree" || true
fi
finish
