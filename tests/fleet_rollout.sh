#!/usr/bin/env bash
# fleet_rollout.sh - the roll-out role on a fleet of throwaway hosts.
#
# Run by testbed_fleet.sh as the controller command of tests/fleet.sh, in one
# of two scenarios:
#   fleet_rollout.sh mixed    hosts host1..host5 (fresh), small (/opt too
#                             small), old (an older version installed) and
#                             busy (older version, a package program running)
#                             and interrupted (its installation recorded as
#                             unfinished)
#   fleet_rollout.sh rolling  hosts host1..host4 (fresh) and a distribution
#                             with a damaged archive piece
# The distribution is at /fleet/dist; the project is visible at its own path.
set -u
here=$(cd -- "$(dirname -- "$0")" && pwd -P)
. "$here/testbed_lib.sh"
playbook=$here/../deploy/ansible/site.yml
export ANSIBLE_NOCOLOR=1 ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_RETRY_FILES_ENABLED=False
version=$(cat /fleet/dist/pkg_tar.* | gzip -dc | tar -xOf - ARVTvpzz/pkginfo | sed -n 's/^VERSION=//p')

# play NAME ARGS...: one playbook run, its output in $scratch/NAME.out.
play() {
    local name=$1; shift
    ansible-playbook -i /fleet/inventory.ini "$playbook" -e velko_dist_dir=/fleet/dist \
        -e velko_log_dir=/fleet/logs -e ansible_become=false "$@" >"$scratch/$name.out" 2>&1
    echo $? >"$scratch/$name.rc"
}
# recap NAME HOST: the host's line of the run's PLAY RECAP, as "ok=N changed=N
# unreachable=N failed=N".
recap() {
    sed -n "s/^$2 *: *\(ok=[0-9]*\) *\(changed=[0-9]*\) *\(unreachable=[0-9]*\) *\(failed=[0-9]*\).*/\1 \2 \3 \4/p" \
        "$scratch/$1.out"
}
field() { recap "$1" "$2" | tr ' ' '\n' | sed -n "s/^$3=//p"; }
installed() { /fleet/ssh "$1" "sed -n 's/^VERSION=//p' /var/sadm/pkg/ARVTvpzz/pkginfo 2>/dev/null"; }
show_on_failure() { ((failures)) && sed 's/^/  | /' "$scratch/$1.out"; }

mixed() {
    local h
    expect "before: interrupted has its installation recorded as unfinished" \
        "$(/fleet/ssh interrupted 'test -f /var/sadm/pkg/ARVTvpzz/setup.unfinished && echo yes')" yes
    play first -f 9
    for h in host1 host2 host3 host4 host5 old interrupted; do
        expect "first run: $h done" "$(field first "$h" failed),$(installed "$h")" "0,$version"
        [ "$(field first "$h" changed)" -ge 1 ] && ok "first run: $h changed" || fail "first run: $h changed"
    done
    expect "first run: small failed" "$(field first small failed)" 1
    expect_match "first run: small says why, with the figures" "$(cat "$scratch/first.out")" \
        "small.*it said:\", \"There isn't enough space in /opt to perform the installation activities. The install area should be at least [0-9.e+]+ bytes"
    expect "first run: small has nothing installed" "$(installed small)" ""
    expect "first run: busy failed" "$(field first busy failed)" 1
    expect_match "first run: busy is blocked by its running program" "$(cat "$scratch/first.out")" \
        "busy.*it said:\", \"The following processes are running.*vpdrv \\("
    expect "first run: busy keeps its version" "$(installed busy)" 4.30.1
    expect_match "first run: old went the upgrade way" "$(grep -A1 '^changed: \[old\] => {' "$scratch/first.out")" \
        "upgraded version 4.30.1 to $version"
    expect "first run: interrupted is finished" \
        "$(/fleet/ssh interrupted 'ls /var/sadm/pkg/ARVTvpzz/setup.unfinished /usr/bin/vprint 2>/dev/null')" /usr/bin/vprint
    expect "first run: the copy is removed after an installation" \
        "$(/fleet/ssh host1 'test -e /var/tmp/velko-dist && echo there || echo gone')" gone
    for h in host1 host2 host3 host4 host5 small old busy interrupted; do
        if [ -s "/fleet/logs/$h.log" ] && grep -q '^initializing system' "/fleet/logs/$h.log"; then
            ok "first run: the run log of $h is on the controller"
        else
            fail "first run: the run log of $h is on the controller"
        fi
    done
    expect "first run: the playbook failed (two hosts did)" "$(cat "$scratch/first.rc")" 2
    show_on_failure first

    local before=$failures
    play second -f 9
    for h in host1 host2 host3 host4 host5 small old busy interrupted; do
        expect "second run: $h unchanged" "$(field second "$h" changed)" 0
    done
    expect "second run: small and busy still fail" "$(field second small failed),$(field second busy failed)" 1,1
    ((failures == before)) || show_on_failure second

    before=$failures
    local stamp
    stamp=$(/fleet/ssh host1 'stat -c %Y /tmp/setup.log')
    play check -f 9 --check
    for h in host1 host2 host3 host4 host5 old interrupted; do
        expect "check run: $h ok and unchanged" "$(field check "$h" failed),$(field check "$h" changed)" 0,0
    done
    expect_match "check run: small would be installed" "$(cat "$scratch/check.out")" \
        "would install version $version"
    expect_match "check run: busy would be upgraded" "$(cat "$scratch/check.out")" \
        "would upgrade version 4.30.1 to $version"
    expect "check run: setup did not run" "$(/fleet/ssh host1 'stat -c %Y /tmp/setup.log')" "$stamp"
    expect "check run: busy still not upgraded" "$(installed busy)" 4.30.1
    ((failures == before)) || show_on_failure check
}

rolling() {
    # A damaged build: the last piece of the archive is cut short.
    cp -a /fleet/dist /fleet/bad
    local last
    last=$(ls /fleet/bad | grep '^pkg_tar\.' | LC_ALL=C sort | tail -n 1)
    truncate -s 100 "/fleet/bad/$last"
    ansible-playbook -i /fleet/inventory.ini "$playbook" -e velko_dist_dir=/fleet/bad \
        -e velko_version="$version" -e velko_log_dir=/fleet/logs -e ansible_become=false \
        -e velko_serial=2 -e velko_max_fail_percentage=0 -f 4 >"$scratch/rolling.out" 2>&1
    expect "rolling: the playbook failed" "$?" 2
    expect "rolling: the first batch failed" "$(field rolling host1 failed),$(field rolling host2 failed)" 1,1
    expect_match "rolling: the failure shows the run log's last lines" "$(cat "$scratch/rolling.out")" \
        "setup ended with status [12]; the run log /tmp/setup.log ends:"
    local h
    for h in host3 host4; do
        expect "rolling: $h was never touched" \
            "$(/fleet/ssh "$h" 'ls /tmp/setup.log /var/tmp/velko-dist /var/sadm/pkg/ARVTvpzz 2>/dev/null | wc -l')" 0
        expect "rolling: $h is not in the recap" "$(recap rolling "$h")" ""
    done
    show_on_failure rolling
}

case ${1-} in
    mixed) mixed ;;
    rolling) rolling ;;
    *) echo "usage: fleet_rollout.sh mixed|rolling" >&2; exit 64 ;;
esac
finish
