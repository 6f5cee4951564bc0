#!/usr/bin/env bash
# fleet.sh - a fleet of throwaway hosts on this machine, reached over ssh by a
# controller on a private bridge: the test bed of the roll-out role.
#
# Usage:
#   tests/fleet.sh [OPTION]... -- COMMAND [ARG]...
#
# Options:
#   --host NAME[:FEATURE]...  one host (NAME: letters, digits and '-'); each
#                             feature is one of
#       opt=SIZE              /opt is an empty tmpfs of SIZE (e.g. 512k)
#       installed=VERSION     the distribution is installed before the host
#                             starts, and its package record then says
#                             VERSION (an older version, for an upgrade)
#       running=PROGRAM       a process named PROGRAM runs on the host
#       unfinished            (with installed=) the installation is recorded
#                             as unfinished where an earlier version of setup
#                             kept the record, as a run of it killed after the
#                             package tool leaves it
#   --hosts N                 N more plain hosts, named host1, host2, ...
#   --dist DIR                the distribution for installed= (default $DIST_DIR)
#   --pkgadd FILE, --installf FILE
#                             the package tools every host gets in /usr/sbin
#                             (default $PKGADD and $INSTALLF)
#   --copy HOSTPATH:INSIDEPATH, --copy-out INSIDEPATH:HOSTPATH, --show DIR
#                             passed on to the controller's sandbox
#   --timeout SECONDS         the whole fleet ends after this (default 1500)
#   -h, --help                print this text.
#
# Each host is a sandbox (tests/sandbox.sh: an overlay of this machine's root
# file system in its own mount and PID namespace) in a network namespace of
# its own, with one interface on a bridge that only the fleet's namespaces
# share, and runs sshd on its address 10.231.0.(10+n). Root logs in with a key
# made for the run; nothing else is accepted. COMMAND runs as root in the
# controller, another sandbox, whose network namespace holds the bridge
# (address 10.231.0.1) and nothing else, so nothing reaches this machine's
# network or any address outside the fleet. The controller finds
#   /fleet/inventory.ini  an inventory: group "fleet" with every host, its
#                         ansible_host, the key and the ssh options
#   /fleet/hosts          one line per host: NAME ADDRESS
#   /fleet/id_ed25519     the run's private key
#   /fleet/ssh            a script: /fleet/ssh NAME COMMAND... runs COMMAND
#                         on host NAME as root
# When COMMAND ends, or on the time-out, every host and the bridge go with
# the namespaces.
#
# Exit status: COMMAND's; 77 when the namespaces cannot be made here (the
# reason on standard error); 125 when the fleet could not be set up.
set -u

readonly FLEET_FAIL=125
readonly FLEET_SKIP=77
readonly NET=10.231.0
here=$(cd -- "$(dirname -- "$0")" && pwd -P)
self=$here/fleet.sh
sandbox=$here/sandbox.sh

usage() { sed -n '2,/^set -u$/{/^set -u$/d;s/^# \{0,1\}//;p}' "$0"; }
fail() { printf 'fleet: %s\n' "$*" >&2; exit "$FLEET_FAIL"; }
skip() { printf 'fleet: cannot make the fleet here: %s\n' "$*" >&2; exit "$FLEET_SKIP"; }

# --- one host, inside its new network namespace ---
# host_inner NAME ADDRESS WORKDIR FEATURES
host_inner() {
    local name=$1 addr=$2 work=$3 features=$4 i
    # The bridge side makes our interface; wait for it to arrive.
    for ((i = 0; i < 100; i++)); do
        ip link show eth0 >/dev/null 2>&1 && break
        sleep 0.1
    done
    ip link set lo up && ip addr add "$addr/24" dev eth0 && ip link set eth0 up \
        || fail "$name: cannot configure its interface"

    local -a args=(--copy "$work/key.pub:/root/.ssh/authorized_keys"
                   --copy "$work/sshd_config:/etc/ssh/sshd_fleet_config"
                   --copy "$PKGADD:/usr/sbin/pkgadd" --copy "$INSTALLF:/usr/sbin/installf")
    local setup='mkdir -p /run/sshd && chmod 0755 /run/sshd && chmod 0700 /root/.ssh &&
        chmod 0600 /root/.ssh/authorized_keys && rm -f /etc/ssh/ssh_host_*_key* &&
        ssh-keygen -q -t ed25519 -N "" -f /etc/ssh/ssh_host_ed25519_key'
    local feature installed="" running="" unfinished=""
    IFS=: read -r -a list <<<"$features"
    for feature in "${list[@]}"; do
        case $feature in
            opt=*) args+=(--tmpfs "/opt:${feature#opt=}") ;;
            installed=*) installed=${feature#installed=} ;;
            running=*) running=${feature#running=} ;;
            unfinished) unfinished=1 ;;
            "") ;;
            *) fail "$name: unknown feature $feature" ;;
        esac
    done
    if [ -n "$installed" ]; then
        args+=(--copy "$DIST:/var/tmp/fleet-dist")
        setup="$setup"' && cd /var/tmp/fleet-dist && { printf "y\n" | ./setup >/var/tmp/fleet-preinstall.log 2>&1; } &&
            grep -q "^VERSION=" /var/sadm/pkg/ARVTvpzz/pkginfo &&
            sed -i "s/^VERSION=.*/VERSION='"$installed"'/" /var/sadm/pkg/ARVTvpzz/pkginfo &&
            cd / && rm -rf /var/tmp/fleet-dist'
    fi
    if [ -n "$unfinished" ]; then
        setup="$setup"' && printf "fresh\0\0/opt\0" >/var/sadm/pkg/ARVTvpzz/setup.unfinished'
    fi
    if [ -n "$running" ]; then
        setup="$setup"' && cp /bin/sleep /usr/local/bin/'"$running"' &&
            { /usr/local/bin/'"$running"' 86400 </dev/null >/dev/null 2>&1 & }'
    fi
    exec bash "$sandbox" "${args[@]}" --setup-cmd "$setup" --stdin /dev/null \
        -- /usr/sbin/sshd -D -e -f /etc/ssh/sshd_fleet_config -o "ListenAddress=$addr"
}

# --- the fleet, inside its private network, mount and PID namespaces ---
fleet_inner() {
    local work=$1; shift
    local -a hosts=() controller=()
    while (($#)); do
        case $1 in
            --) shift; break ;;
            host=*) hosts+=("${1#host=}") ;;
            ctl=*) controller+=("${1#ctl=}") ;;
        esac
        shift
    done
    # A proc of this PID namespace, so that /proc/PID names our processes.
    mount -t proc proc /proc || fail "cannot mount /proc"
    ip link set lo up && ip link add fleet0 type bridge && ip addr add "$NET.1/24" dev fleet0 \
        && ip link set fleet0 up || fail "cannot make the bridge"

    local hostdef name features n=0 pid addr me
    me=$(readlink /proc/self/ns/net)
    : >"$work/hosts"
    for hostdef in "${hosts[@]}"; do
        n=$((n + 1))
        name=${hostdef%%:*} features=""
        [[ $hostdef == *:* ]] && features=${hostdef#*:}
        addr=$NET.$((10 + n))
        unshare --net -- bash "$self" --host-inner "$name" "$addr" "$work" "$features" \
            >"$work/$name.out" 2>&1 &
        pid=$!
        # The interface can move in only once the new namespace exists.
        local ns=""
        for ((i = 0; i < 200; i++)); do
            ns=$(readlink "/proc/$pid/ns/net" 2>/dev/null)
            [ -n "$ns" ] && [ "$ns" != "$me" ] && break
            sleep 0.05
        done
        [ -n "$ns" ] && [ "$ns" != "$me" ] || fail "$name: its network namespace did not come"
        ip link add "vh$n" type veth peer name eth0 netns "$pid" && ip link set "vh$n" master fleet0 \
            && ip link set "vh$n" up || fail "$name: cannot connect it to the bridge"
        printf '%s %s\n' "$name" "$addr" >>"$work/hosts"
    done

    {
        echo "[fleet]"
        while read -r name addr; do
            printf '%s ansible_host=%s\n' "$name" "$addr"
        done <"$work/hosts"
        echo
        echo "[fleet:vars]"
        echo "ansible_user=root"
        echo "ansible_ssh_private_key_file=/fleet/id_ed25519"
        echo "ansible_ssh_common_args='-F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR'"
        echo "ansible_python_interpreter=/usr/bin/python3"
    } >"$work/inventory.ini"
    cat >"$work/ssh" <<'EOF'
#!/bin/sh
# ssh NAME COMMAND...: runs COMMAND on the fleet host NAME as root.
name=$1; shift
addr=$(awk -v n="$name" '$1 == n { print $2 }' /fleet/hosts)
[ -n "$addr" ] || { echo "fleet: no host $name" >&2; exit 255; }
exec ssh -F /dev/null -i /fleet/id_ed25519 -o BatchMode=yes -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "root@$addr" "$@"
EOF
    chmod 0755 "$work/ssh"

    # Every host answers on its ssh port before the controller starts.
    local deadline=$((SECONDS + 240))
    while read -r name addr; do
        until ssh -n -F /dev/null -i "$work/id_ed25519" -o BatchMode=yes -o StrictHostKeyChecking=no \
            -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o ConnectTimeout=2 \
            "root@$addr" true 2>/dev/null; do
            if ((SECONDS > deadline)); then
                sed 's/^/  /' "$work/$name.out" >&2
                fail "$name did not come up"
            fi
            sleep 0.5
        done
    done <"$work/hosts"

    bash "$sandbox" --copy "$work/inventory.ini:/fleet/inventory.ini" \
        --copy "$work/hosts:/fleet/hosts" --copy "$work/id_ed25519:/fleet/id_ed25519" \
        --copy "$work/ssh:/fleet/ssh" "${controller[@]}" -- "$@"
    exit $?
}

if [ "${1-}" = --host-inner ]; then
    shift
    host_inner "$@"
fi
if [ "${1-}" = --in-namespace ]; then
    shift
    [ "$$" = 1 ] || fail "--in-namespace is internal"
    fleet_inner "$@"
fi

# --- on this machine: check the arguments and enter the namespaces ---
declare -a hostdefs=() ctl=()
DIST=${DIST_DIR-} PKGADD=${PKGADD-} INSTALLF=${INSTALLF-}
timeout=1500 plain=0
while (($#)); do
    opt=$1
    case $opt in
        -h | --help) usage; exit 0 ;;
        --) shift; break ;;
        --host | --hosts | --dist | --pkgadd | --installf | --copy | --copy-out | --show | --timeout)
            (($# >= 2)) || fail "$opt needs a value (see --help)"
            val=$2; shift 2 ;;
        *) fail "unknown option $opt (see --help)" ;;
    esac
    case $opt in
        --host)
            [[ ${val%%:*} =~ ^[A-Za-z0-9-]+$ ]] || fail "bad host name: ${val%%:*}"
            hostdefs+=("$val") ;;
        --hosts) [[ $val =~ ^[0-9]+$ ]] || fail "--hosts wants a number"; plain=$val ;;
        --dist) DIST=$val ;;
        --pkgadd) PKGADD=$val ;;
        --installf) INSTALLF=$val ;;
        --copy | --copy-out | --show) ctl+=("ctl=$opt" "ctl=$val") ;;
        --timeout) [[ $val =~ ^[0-9]+$ ]] || fail "--timeout wants seconds"; timeout=$val ;;
    esac
done
(($#)) || fail "no controller command given (see --help)"
for ((i = 1; i <= plain; i++)); do hostdefs+=("host$i"); done
((${#hostdefs[@]})) || fail "no host given"
((${#hostdefs[@]} <= 200)) || fail "at most 200 hosts"
[ -x "$PKGADD" ] && [ -x "$INSTALLF" ] || fail "the package tools are needed (--pkgadd, --installf)"
for hostdef in "${hostdefs[@]}"; do
    [[ $hostdef != *installed=* ]] || [ -x "$DIST/setup" ] || fail "installed= needs a distribution with setup (--dist)"
done

[ "$(id -u)" = 0 ] || skip "it needs root"
command -v unshare >/dev/null || skip "unshare is missing"
unshare --net --mount --pid --fork true 2>/dev/null || skip "no private network, mount and PID namespaces (unshare failed)"
for tool in ip:iproute2 sshd:openssh-server ssh:openssh-client ssh-keygen:openssh-client; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing (Debian package ${tool#*:})"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fleet.XXXXXX") || fail "cannot make a work directory"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
ssh-keygen -q -t ed25519 -N "" -C fleet -f "$work/id_ed25519" || fail "cannot make the run's key"
cp "$work/id_ed25519.pub" "$work/key.pub"
cat >"$work/sshd_config" <<'EOF'
Port 22
HostKey /etc/ssh/ssh_host_ed25519_key
PermitRootLogin prohibit-password
PubkeyAuthentication yes
AuthorizedKeysFile /root/.ssh/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PidFile /run/sshd.pid
Subsystem sftp internal-sftp
EOF
export DIST PKGADD INSTALLF

# Sandboxes inside take their work area below /run (see sandbox.sh); the
# work directory must not lie there.
pdeath=()
command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig KILL)
words=("${hostdefs[@]/#/host=}" "${ctl[@]}")
{ exec 3<&0; } 2>/dev/null || exec 3</dev/null
timeout --kill-after=10 "$timeout" "${pdeath[@]}" unshare --net --mount --pid --kill-child \
    --propagation private -- /usr/bin/env bash "$self" --in-namespace "$work" "${words[@]}" -- "$@" <&3 3<&- &
child=$!
exec 3<&-
for sig in TERM INT HUP; do
    # shellcheck disable=SC2064
    trap "kill -KILL $child 2>/dev/null; wait $child 2>/dev/null; rm -rf \"\$work\"; trap - $sig; kill -$sig \$\$" "$sig"
done
wait "$child"
