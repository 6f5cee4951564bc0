#!/bin/bash
# The roll-out role's module velko_run_log, run as Ansible runs it (its
# arguments in a JSON file), on run logs planted in a scratch directory: only
# a regular, singly linked, root-owned file written since the run began is
# copied, into a private directory; links, hard links, FIFOs, directories,
# other users' files and logs of an earlier run are refused, and a FIFO does
# not block.
# Usage: run_log_module_test.sh PROJECT_DIR
set -u
module=$1/deploy/ansible/roles/velko_setup/library/velko_run_log.py
. "$(dirname -- "$0")/testbed_lib.sh"
# Debian's Ansible runs on the system's Python, as the hosts' modules do.
python=/usr/bin/python3
[ "$(id -u)" = 0 ] || { fail "the module's checks need root (it takes only root's logs)"; finish; }
"$python" -c 'import ansible.module_utils.basic' 2>/dev/null || { fail "Ansible's Python modules are missing (Debian package ansible-core)"; finish; }

now=$(date '+%Y-%m-%d %H:%M:%S.%6N')
# take LOG [SINCE]: the module's JSON result for the run log LOG.
take() {
    printf '{"ANSIBLE_MODULE_ARGS": {"path": "%s", "since": "%s", "tail": 2}}' "$1" "${2-$now}" >"$scratch/args.json"
    timeout 20 "$python" "$module" "$scratch/args.json"
}
# field JSON NAME
field() { "$python" -c 'import json, sys; v = json.loads(sys.argv[1]).get(sys.argv[2]); print(v if isinstance(v, str) else json.dumps(v))' "$1" "$2"; }

echo 'SECRET' >"$scratch/secret" && chmod 600 "$scratch/secret"
printf 'initializing system\nline 2\nline 3\n' >"$scratch/good"
ln -s "$scratch/secret" "$scratch/link"
ln "$scratch/secret" "$scratch/hard"
mkfifo "$scratch/fifo"
mkdir "$scratch/dir"
echo mine >"$scratch/users" && chown nobody "$scratch/users"
echo old >"$scratch/old" && touch -d '2001-01-01' "$scratch/old"

# name | log | reason it is refused
while IFS='|' read -r name log want; do
    out=$(take "$scratch/$log")
    expect "$name: refused" "$(field "$out" taken),$(field "$out" private_copy)" "false,"
    expect_match "$name: says why" "$(field "$out" reason)" "$want"
done <<'EOF_CASES'
a link to a root-only file|link|cannot be opened safely: Too many levels of symbolic links
a hard link|hard|has more than one link
a FIFO|fifo|is not a regular file
a directory|dir|is not a regular file
another user's file|users|is not owned by root
a log of an earlier run|old|was not written by this run of setup
no log|missing|is missing
EOF_CASES

out=$(take "$scratch/good")
copy=$(field "$out" private_copy) private=$(field "$out" private_dir)
expect "the run's log: taken" "$(field "$out" taken),$(field "$out" reason)" "true,"
expect "the run's log: copied whole" "$(cat "$copy" 2>&1)" "$(cat "$scratch/good")"
expect "the run's log: its last lines" "$(field "$out" tail)" '["line 2", "line 3"]'
expect "the run's log: a private directory and copy" \
    "$(stat -c '%a %U' "$private" "$copy" | tr '\n' ' ')" "700 root 600 root "
expect_match "the run's log: the copy is in /tmp" "$private" "^/tmp/velko-log\.[^/]+$"
[[ $private == /tmp/velko-log.* ]] && rm -rf -- "$private"
out=$(take "$scratch/good" "soon")
expect_match "a bad start time is an error" "$out" '"failed": true'
finish
