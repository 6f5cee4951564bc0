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
#   fleet_rollout.sh rolling  hosts host1, host2, small (/opt too small),
#                             host3 and host4, in this order: a distribution
#                             with a damaged archive piece, then batches that
#                             stop or go on by the share of failed hosts
#   fleet_rollout.sh hostile  hosts host1, planted and hardlink (fresh, their
#                             /tmp/setup.log a link to a root-only file),
#                             plantedold (the version installed, the same
#                             link) and taken (fresh, the distribution's
#                             place on it made by another user); every
#                             variable and the distribution directory's
#                             name hold shell syntax
# The distribution is at /fleet/dist; the project is visible at its own path.
set -u
here=$(cd -- "$(dirname -- "$0")" && pwd -P)
. "$here/testbed_lib.sh"
playbook=$here/../deploy/ansible/site.yml
export ANSIBLE_NOCOLOR=1 ANSIBLE_HOST_KEY_CHECKING=False ANSIBLE_RETRY_FILES_ENABLED=False
# A loaded machine (a sanitizer build beside other tests) can take long to
# answer a connection.
export ANSIBLE_TIMEOUT=60 ANSIBLE_SSH_RETRIES=3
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
        "$(/fleet/ssh interrupted 'ls /var/sadm/pkg/ARVTvpzz/setup.unfinished /var/opt/Velko/vpzz.unfinished /usr/bin/vprint 2>/dev/null')" /usr/bin/vprint
    expect "first run: the copy is removed after an installation" \
        "$(/fleet/ssh host1 'test -e /var/tmp/velko-dist && echo there || echo gone')" gone
    for h in host1 host2 host3 host4 host5 small old busy interrupted; do
        if [ -s "/fleet/logs/$h.log" ] && grep -q '^initializing system' "/fleet/logs/$h.log"; then
            ok "first run: the run log of $h is on the controller"
        else
            fail "first run: the run log of $h is on the controller"
        fi
    done
    expect "first run: the log directory and the logs are the controller user's only" \
        "$(stat -c %a /fleet/logs) $(stat -c %a /fleet/logs/*.log | sort -u)" "700 600"
    expect "first run: the logs' private copies are gone from the hosts" \
        "$(/fleet/ssh host1 'ls -d /tmp/velko-log.* 2>/dev/null')" ""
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
    # A damaged build: the last piece of the archive is cut short. host2's
    # run log is a planted link: its failure cannot show it.
    cp -a /fleet/dist /fleet/bad
    local last
    last=$(ls /fleet/bad | grep '^pkg_tar\.' | LC_ALL=C sort | tail -n 1)
    truncate -s 100 "/fleet/bad/$last"
    /fleet/ssh host2 'umask 077; echo SECRET-ROLLING >/root/secret; ln -s /root/secret /tmp/setup.log'
    ansible-playbook -i /fleet/inventory.ini "$playbook" -e velko_dist_dir=/fleet/bad \
        -e velko_version="$version" -e velko_log_dir=/fleet/logs -e ansible_become=false \
        -e velko_serial=2 -e velko_max_fail_percentage=0 -f 4 >"$scratch/rolling.out" 2>&1
    expect "rolling: the playbook failed" "$?" 2
    expect "rolling: the first batch failed" "$(field rolling host1 failed),$(field rolling host2 failed)" 1,1
    expect_match "rolling: the failure shows the run log's last lines" "$(cat "$scratch/rolling.out")" \
        "host1.*setup ended with status [12]; the run log /tmp/setup.log ends:\", \".*Unexpected EOF in archive"
    expect_match "rolling: a planted run log is not shown" "$(cat "$scratch/rolling.out")" \
        "host2.*the run log /tmp/setup.log ends:\", \"[(]not taken: /tmp/setup.log cannot be opened safely"
    expect "rolling: nothing of the planted log's target reached the controller" \
        "$(grep -rl SECRET-ROLLING "$scratch/rolling.out" /fleet/logs 2>/dev/null)" ""
    local h
    for h in small host3 host4; do
        expect "rolling: $h was never touched" \
            "$(/fleet/ssh "$h" 'ls /tmp/setup.log /var/tmp/velko-dist /var/sadm/pkg/ARVTvpzz 2>/dev/null | wc -l')" 0
        expect "rolling: $h is not in the recap" "$(recap rolling "$h")" ""
    done
    show_on_failure rolling

    # A good build, two hosts a batch: host1 and host2 install; then small
    # refuses (no space) and host3 installs. One failed host of two is more
    # than 0% ...
    local before=$failures
    play stop -e velko_serial=2 -e velko_max_fail_percentage=0 -f 4
    expect "stop: the playbook failed" "$(cat "$scratch/stop.rc")" 2
    expect "stop: the first batch installed" "$(installed host1),$(installed host2)" "$version,$version"
    expect "stop: small failed, host3 finished its installation" \
        "$(field stop small failed),$(field stop host3 failed),$(installed host3)" "1,0,$version"
    expect_match "stop: the role says why it stops" "$(cat "$scratch/stop.out")" \
        "1 of 2 hosts of this batch failed, more than velko_max_fail_percentage [(]0%[)]: no further batch is started"
    expect "stop: host4 was never touched" "$(recap stop host4),$(installed host4)" ","
    ((failures == before)) || show_on_failure stop

    # ... and not more than 50%: the next batch goes on.
    before=$failures
    play goon -e velko_serial=2 -e velko_max_fail_percentage=50 -f 4
    expect "go on: the playbook failed (small did)" "$(cat "$scratch/goon.rc"),$(field goon small failed)" 2,1
    expect "go on: host4 installed" "$(field goon host4 failed),$(installed host4)" "0,$version"
    ((failures == before)) || show_on_failure goon
}

# pwned: the marker files an injected command would have made, on the
# controller and on every host.
pwned() {
    local h
    ls -d /PWNED* 2>/dev/null
    while read -r h _; do
        /fleet/ssh "$h" 'ls -d /PWNED* 2>/dev/null' </dev/null
    done </fleet/hosts
}

# json_vars NAME VALUE...: the pairs as a JSON object.
json_vars() {
    python3 -c 'import json, sys; a = sys.argv[1:]; print(json.dumps(dict(zip(a[::2], a[1::2]))))' "$@"
}

hostile() {
    # Names a shell would take for commands: blanks, quotes, $(...),
    # backquotes, ';', '&', '|', '#' and a glob.
    local odd='it'"'"'s "q" $(touch /PWNED-a) `touch /PWNED-b`; touch /PWNED-c & x|y * #'
    local dist="/fleet/d i r/$odd/e\"; touch /PWNED; \"" logs="/fleet/lo gs $odd"
    local remote="/var/tmp/velko dist $odd" work="/var/tmp/work $odd" inst="/srv/inst $odd"
    local lang='C"$(touch /PWNED-lang)`touch /PWNED-lang2`'
    mkdir -p "$dist" && cp -a /fleet/dist/. "$dist/"
    local h
    for h in planted hardlink plantedold; do
        /fleet/ssh "$h" 'umask 077; echo SECRET-HOSTILE >/root/secret'
    done
    /fleet/ssh planted 'ln -s /root/secret /tmp/setup.log'
    /fleet/ssh plantedold 'rm -f /tmp/setup.log && ln -s /root/secret /tmp/setup.log'
    /fleet/ssh hardlink 'ln /root/secret /tmp/setup.log'
    # The distribution's place, made first by a user on "taken".
    /fleet/ssh taken "mkdir -p $(printf %q "$remote") && chown nobody $(printf %q "$remote")"
    # As JSON: ansible-playbook's own NAME=VALUE form splits at blanks.
    json_vars velko_dist_dir "$dist" velko_remote_dist "$remote" velko_work_base "$work" \
        velko_install_dir "$inst" velko_lang "$lang" velko_log_dir "$logs" >"$scratch/odd.json"
    json_vars velko_version '9"$(touch /PWNED-v)`touch /PWNED-w`' >"$scratch/oddversion.json"
    json_vars velko_package '-x"$(touch /PWNED-p)`touch /PWNED-q`' >"$scratch/oddpackage.json"
    local -a vars=(-e "@$scratch/odd.json")

    # The directory named as in the report: check mode reads the version.
    play check -f 5 --check "${vars[@]}"
    expect "check run: the playbook passed" "$(cat "$scratch/check.rc")" 0
    expect_match "check run: the version was read through the odd name" "$(cat "$scratch/check.out")" \
        "would install version $version"
    expect "check run: nothing ran" "$(pwned)" ""
    show_on_failure check

    # A version and a package name with shell syntax.
    local before=$failures
    play oddversion -f 5 --check "${vars[@]}" -e "@$scratch/oddversion.json"
    expect_match "odd version: shown as it is" "$(cat "$scratch/oddversion.out")" \
        'would install version 9\\"[$][(]touch /PWNED-v[)]`touch /PWNED-w`'
    play oddpackage -f 5 --check "${vars[@]}" -e "@$scratch/oddpackage.json"
    expect "odd package: the playbook failed" "$(cat "$scratch/oddpackage.rc")" 2
    expect_match "odd package: no version found" "$(cat "$scratch/oddpackage.out")" \
        'no version in -x.*pkginfo of the archive in /fleet/d i r/'
    expect "odd package and version: nothing ran" "$(pwned)" ""
    ((failures == before)) || { show_on_failure oddversion; show_on_failure oddpackage; }

    # For real, every odd name at once.
    before=$failures
    play real -f 5 "${vars[@]}"
    for h in host1 planted hardlink; do
        expect "real run: $h installed" "$(field real "$h" failed),$(installed "$h")" "0,$version"
    done
    expect "real run: the installation is in the odd directory" \
        "$(/fleet/ssh host1 "test -x $(printf %q "$inst/Velko/vpzz/vpqadmin") && readlink /opt/Velko/vpzz")" \
        "$inst/Velko/vpzz"
    expect "real run: plantedold unchanged" "$(field real plantedold failed),$(field real plantedold changed)" 0,0
    expect "real run: taken failed" "$(field real taken failed)" 1
    expect_match "real run: taken's place is refused" "$(cat "$scratch/real.out")" \
        "taken.*velko dist .* is not a directory of root's that only root can write"
    expect "real run: setup did not run on taken" "$(/fleet/ssh taken 'ls /tmp/setup.log /var/sadm/pkg 2>/dev/null')" ""
    expect "real run: only host1's log was fetched" "$(ls "$logs")" host1.log
    expect_match "real run: it is the log of the run" "$(head -n 1 "$logs/host1.log")" "^initializing system"
    expect "real run: the log directory and the log are the controller user's only" \
        "$(stat -c %a "$logs" "$logs/host1.log" | tr '\n' ' ')" "700 600 "
    expect "real run: nothing of the planted logs' target reached the controller" \
        "$(grep -rl SECRET-HOSTILE "$scratch" "$logs" /fleet/logs 2>/dev/null)" ""
    expect "real run: the planted links are still links" \
        "$(/fleet/ssh planted 'readlink /tmp/setup.log; cat /root/secret')" "/root/secret
SECRET-HOSTILE"
    expect "real run: nothing ran" "$(pwned)" ""
    ((failures == before)) || show_on_failure real
}

case ${1-} in
    mixed) mixed ;;
    rolling) rolling ;;
    hostile) hostile ;;
    *) echo "usage: fleet_rollout.sh mixed|rolling|hostile" >&2; exit 64 ;;
esac
finish
