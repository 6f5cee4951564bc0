#!/bin/sh
# The roll-out playbook and its role under ansible-lint's strictest profile
# (production), offline, in a copy of deploy/ansible so that nothing the
# linter leaves behind lands in the project.
# Usage: ansible_lint.sh PROJECT_DIR
set -u
project=$1
. "$(dirname -- "$0")/need.sh"
need "the role's lint" ansible-lint:ansible-lint || exit 1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ansible-lint.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cp -R "$project/deploy/ansible" "$scratch/ansible" || exit 1
cd "$scratch/ansible" || exit 1
# Its caches go to the scratch directory, not to the caller's home.
HOME=$scratch NO_COLOR=1 ANSIBLE_LOCAL_TEMP=$scratch/tmp ansible-lint --offline --nocolor \
    --profile production --strict site.yml roles/velko_setup >"$scratch/out" 2>&1
rc=$?
cat "$scratch/out"
if [ "$rc" != 0 ]; then
    echo "FAIL ansible-lint found faults (status $rc)"
    exit 1
fi
# A pass that linted nothing is no pass.
grep -q 'Passed with production profile: 0 failure(s), 0 warning(s) on [1-9]' "$scratch/out" || {
    echo "FAIL ansible-lint did not report a clean production-profile run"
    exit 1
}
echo "ok   site.yml and the role velko_setup pass ansible-lint's production profile"
