#!/bin/sh
# Every command-line tool answers --help with its usage on standard output
# (status 0) and --version with the one version line of the project's
# programs, "NAME (velko) VERSION", also when started with
# its standard descriptors closed.
# Usage: tool_options.sh VERSION TOOL...
set -u
version=$1
shift
failed=0
for tool in "$@"; do
    name=${tool##*/}
    help=$("$tool" --help 2>/dev/null) || { echo "FAIL: $name --help ended with status $?"; failed=1; }
    case $help in
        usage:*) ;;
        *) echo "FAIL: $name --help printed no usage on standard output: $help"; failed=1 ;;
    esac
    # Every program of the project says "NAME (velko) VERSION".
    got=$("$tool" --version 2>/dev/null </dev/null)
    case $got in
        "$name (velko) $version") ;;
        *) echo "FAIL: $name --version printed '$got'"; failed=1 ;;
    esac
    again=$("$tool" --version <&- 2>&-)
    [ "$again" = "$got" ] || { echo "FAIL: $name --version with 0 and 2 closed: '$again'"; failed=1; }
done
[ "$failed" = 0 ] && echo "ok: $*"
exit "$failed"
