#!/usr/bin/env bash
# fresh_machine.sh - the README's two commands on a machine that has none of
# the project's packages: in the sandbox (tests/sandbox.sh, an overlay of
# this machine's root whose changes vanish), every package that
# scripts/install-deps names for `test` and that the system can do without
# (neither essential nor of required priority, and not apt) is purged with what only it
# needed, ncompress too; then a clean copy of the project's files runs the
# README's main command and then its test command, exactly as the README
# writes them. It passes when both end with status 0 and the suite ran every
# test it registers, skipping none.
#
# Usage: tests/fresh_machine.sh [--exclude REGEX] [--logs DIR]
#   --exclude REGEX   adds "-E REGEX" to the test command's ctest, for a
#                     machine shared with others (the fleet test's network
#                     namespaces have fixed names: --exclude testbed_fleet);
#                     the tests left out are then not counted
#   --logs DIR        keeps the two commands' output in DIR (main.log,
#                     suite.log)
#
# Run on demand, as root, with the Debian archive reachable (apt-get update
# and install run inside): it takes a while (the packages, a build with -j2
# and the whole suite), too long for the suite itself or for CI.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)
exclude= logs=
usage() { echo "usage: fresh_machine.sh [--exclude REGEX] [--logs DIR]" >&2; exit 2; }
while (($#)); do
    case $1 in
        --exclude) (($# >= 2)) || usage; exclude=$2; shift 2 ;;
        --logs) (($# >= 2)) || usage; logs=$2; shift 2 ;;
        *) usage ;;
    esac
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fresh-machine.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The project's own files, as a fresh clone holds them.
mkdir "$scratch/velko"
(cd "$project" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$scratch/velko"
# The README's two commands, as written there: the main job's (`demo`) and
# the test suite's.
main=$(grep -m 1 -E '^    scripts/install-deps build && .* --target demo$' "$project/README.md" | sed 's/^    //')
suite=$(grep -m 1 -E '^    scripts/install-deps test && .*ctest ' "$project/README.md" | sed 's/^    //')
[ -n "$main" ] && [ -n "$suite" ] || { echo "fresh machine: the README lacks its two commands"; exit 1; }
if [ -n "$exclude" ]; then
    with="ctest --test-dir build -E '$exclude' "
    suite=${suite/ctest --test-dir build /$with}
fi
printf '%s\n' "$main" >"$scratch/main.sh"
printf '%s\n' "$suite" >"$scratch/suite.sh"

# Inside: no service is started or stopped by a package's scripts.
inside='set -u
export DEBIAN_FRONTEND=noninteractive
printf "#!/bin/sh\nexit 101\n" >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d
purge=
for p in $(/fresh/velko/scripts/install-deps --list test) ncompress; do
    dpkg-query -W -f="\${Status}" "$p" 2>/dev/null | grep -q "install ok installed" || continue
    case $p:$(dpkg-query -W -f="\${Essential} \${Priority}" "$p") in
        apt:* | *:yes* | *required) ;;
        *) purge="$purge $p" ;;
    esac
done
echo "fresh machine: purging$purge"
apt-get purge -y -q $purge >/tmp/purge.log 2>&1 && apt-get autoremove --purge -y -q >>/tmp/purge.log 2>&1 ||
    { tail -n 20 /tmp/purge.log; exit 1; }
left=
for p in $purge; do
    dpkg-query -W -f="\${Status}" "$p" 2>/dev/null | grep -q "install ok installed" && left="$left $p"
done
[ -z "$left" ] || { echo "fresh machine: still installed:$left"; exit 1; }
for tool in tmux shellcheck sshd ansible-playbook mandoc compress g++ cmake; do
    PATH=$PATH:/usr/sbin command -v $tool >/dev/null && { echo "fresh machine: $tool is still there"; exit 1; }
done
cd /fresh/velko
echo "fresh machine: $(cat /fresh/main.sh)"
sh /fresh/main.sh >/fresh/main.log 2>&1
echo "fresh machine: main command ended with status $?"
echo "fresh machine: $(cat /fresh/suite.sh)"
sh /fresh/suite.sh >/fresh/suite.log 2>&1
echo "fresh machine: test command ended with status $?"
ctest --test-dir build -N ${EXCLUDE:+-E "$EXCLUDE"} | sed -n "s/^Total Tests: //p" >/fresh/registered
'
mkdir "$scratch/out"
status=0
EXCLUDE=$exclude bash "$here/sandbox.sh" --copy "$scratch/velko:/fresh/velko" \
    --copy "$scratch/main.sh:/fresh/main.sh" --copy "$scratch/suite.sh:/fresh/suite.sh" \
    --copy-out /fresh/main.log:"$scratch/out/main.log" --copy-out /fresh/suite.log:"$scratch/out/suite.log" \
    --copy-out /fresh/registered:"$scratch/out/registered" \
    -- bash -c "$inside" | tee "$scratch/out/steps" || status=$?
if [ -n "$logs" ]; then
    mkdir -p "$logs" && cp "$scratch"/out/*.log "$logs"/ 2>/dev/null
fi
[ "$status" = 0 ] || { echo "FAIL: the sandbox ended with status $status"; exit 1; }

failed=0
for step in main test; do
    grep -qx "fresh machine: $step command ended with status 0" "$scratch/out/steps" && continue
    echo "FAIL: the README's $step command failed; its last lines:"
    tail -n 40 "$scratch/out/$([ $step = main ] && echo main || echo suite).log"
    failed=1
done
registered=$(cat "$scratch/out/registered" 2>/dev/null || echo 0)
ran=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\)$/\1/p' "$scratch/out/suite.log" | tail -n 1)
if grep -q '^The following tests did not run:' "$scratch/out/suite.log"; then
    echo "FAIL: tests were skipped:"
    sed -n '/^The following tests did not run:/,/^$/p' "$scratch/out/suite.log"
    failed=1
fi
if [ "${ran:-0}" != "$registered" ] || [ "$registered" = 0 ]; then
    echo "FAIL: ${ran:-0} of $registered registered tests ran"
    failed=1
fi
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$scratch/out/suite.log" || true
[ "$failed" = 0 ] && echo "ok: on a fresh machine the README's main command and its test command pass, all $registered tests ran"
exit "$failed"
