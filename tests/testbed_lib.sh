# testbed_lib.sh - what the test bed's shell tests share (sourced by them).
#
# CTest passes the places through the environment: SANDBOX (tests/sandbox.sh),
# PKGADD and INSTALLF (the built stand-ins), DIST_DIR and DIST_TREE (the
# distribution and the archive's content as packed), SETUP (the installer,
# empty when it is not built), BUILD_DIR (the build tree).
#
# Each check prints "ok" or "FAIL" with its name; `finish` ends the test with
# status 1 when a check failed. `sandbox` runs tests/sandbox.sh and turns its
# status 77 (no namespaces here) into a skip of the whole test.
set -u
failures=0
checks=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/testbed.XXXXXX") || exit 1
scratch_more=
trap 'rm -rf "$scratch" $scratch_more' EXIT
# A test ended by a signal still removes its scratch directories.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# scratch_in DIR: makes a private directory below the host directory DIR
# (named without blanks), sets $made to it and removes it with the scratch.
scratch_in() {
    made=$(mktemp -d "$1/testbed.XXXXXX") || return 1
    scratch_more="$scratch_more $made"
}

ok() { checks=$((checks + 1)); printf 'ok   %s\n' "$1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); printf 'FAIL %s\n' "$*"; }

# expect NAME GOT WANT
expect() {
    if [ "$2" = "$3" ]; then ok "$1"; else fail "$1"; printf '  got:  %s\n  want: %s\n' "$2" "$3"; fi
}
# expect_match NAME TEXT PATTERN (grep -E)
expect_match() {
    if printf '%s\n' "$2" | grep -Eq -- "$3"; then ok "$1"; else fail "$1"; printf '  no /%s/ in:\n%s\n' "$3" "$2"; fi
}

sandbox() {
    # The build tree may lie outside the project (below /tmp, or on another
    # file system): shown, it is visible inside wherever it is.
    "$SANDBOX" ${BUILD_DIR:+--show "$BUILD_DIR"} "$@"
    rc=$?
    if [ "$rc" = 77 ]; then
        echo "SKIP: the sandbox cannot be made here (its reason is printed above)"
        exit 77
    fi
    return "$rc"
}

# The sandbox with the package tools where the installer finds them.
sandbox_svr4() { sandbox --copy "$PKGADD:/usr/sbin/pkgadd" --copy "$INSTALLF:/usr/sbin/installf" "$@"; }

finish() {
    if [ "$failures" -gt 0 ]; then
        printf '%d of %d checks failed\n' "$failures" "$checks"
        exit 1
    fi
    printf 'all %d checks passed\n' "$checks"
    exit 0
}
