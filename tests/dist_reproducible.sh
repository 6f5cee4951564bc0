#!/usr/bin/env bash
# The same commit gives the same distribution whatever the build directory,
# the time of the build, the time zone and the umask: the distribution is
# built again in a second build tree at another path (one with a blank) and
# compared piece by piece with this build's; a difference names the objects
# of the package tree that differ.
# usage: dist_reproducible.sh SOURCE-DIR DIST-DIR DIST-TREE [CMAKE-ARGUMENT...]
#        dist_reproducible.sh SOURCE-DIR --twice [CMAKE-ARGUMENT...]
#   the arguments are those of the configuration the distribution came from;
#   with --twice both distributions are built here, in two build trees (for
#   a build whose own distribution cannot be compared, see tests/install.cmake)
set -u
source=$1
shift
if [ "$1" = --twice ]; then
    dist= tree=
    shift
else
    dist=$1 tree=$2
    shift 2
fi
. "$source/tests/cli_expect.sh"

# Builds the distribution in the build tree $1 with umask $2 and time zone $3.
build_dist() {
    local start built
    start=$(date +%s)
    (
        umask "$2"
        export TZ=$3 LC_ALL=C
        cmake -S "$source" -B "$1" -DVELKO_TESTS=OFF -DVELKO_BENCH=OFF "${@:4}" >configure.log 2>&1 &&
            cmake --build "$1" --target dist -j2 >build.log 2>&1
    )
    built=$?
    check_that "the build tree $1 makes the distribution (see below)" test "$built" = 0
    [ "$built" = 0 ] || tail -n 30 configure.log build.log
    echo "distribution build in $1: $(($(date +%s) - start)) s"
    return "$built"
}

ok=1
if [ -z "$dist" ]; then
    build_dist "$work/first" 022 UTC "$@" || ok=0
    dist=$work/first/package/dist tree=$work/first/package/dist-tree
fi
other="$work/another build tree"
build_dist "$other" 027 Pacific/Kiritimati "$@" || ok=0

if [ "$ok" = 1 ]; then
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
