#!/bin/sh
# The throwaway-root sandbox: nothing written inside reaches the host; exit
# status, streams, manifest, copies in and out, tmpfs mounts and the private
# PID namespace behave as tests/sandbox.sh documents.
. "$(dirname "$0")/testbed_lib.sh"

# --- Isolation: writes, removals and processes stay inside. ---
probe=velko-testbed-$$
state() { # the host's view of each path: missing, or its checksum and mode
    for p in "$@"; do
        if [ -e "$p" ] || [ -L "$p" ]; then echo "$p $(stat -c %a "$p") $(cksum <"$p" 2>/dev/null)"; else echo "$p missing"; fi
    done
}
set -- /opt/Velko/x /opt/Velko /tmp/setup.log "/etc/$probe" /var/sadm/pkg "$BUILD_DIR/$probe" "$scratch/keep"
echo kept >"$scratch/keep"
before=$(state "$@")
sandbox --show "$scratch" -- sh -c '
    mkdir -p /opt/Velko && echo x >/opt/Velko/x && echo log >>/tmp/setup.log &&
    touch "/etc/$1" "$2/$1" && mkdir -p /var/sadm/pkg/ARVTvpzz && rm "$3/keep" &&
    (sleep "987654.$4" &) ' sh "$probe" "$BUILD_DIR" "$scratch" "$$"
expect "commands inside succeed" "$?" 0
expect "no file written inside is on the host" "$(state "$@")" "$before"
expect "no process started inside survives" "$(pgrep -fc "sleep 987654.$$")" 0

# --- Exit status is the command's; signals give 128+N. ---
for status in 0 1 3 42; do
    sandbox -- sh -c "exit $status"
    expect "exit status $status" "$?" "$status"
done
sandbox -- sh -c 'kill -TERM $$'
expect "killed by SIGTERM" "$?" 143
# SIGINT and SIGQUIT end the command as at a terminal, though the sandbox
# runs its namespace in the background.
sandbox -- sh -c 'kill -INT $$; echo survived'
expect "killed by SIGINT" "$?" 130

# --- Standard input is the caller's; a closed one reads as empty, as under CI. ---
while IFS='|' read -r name redirect want; do
    expect "standard input $name" "$(eval "printf 'piped\n' | sandbox -- sh -c 'cat; echo \"status \$?\"' $redirect" | tr '\n' ' ')" "$want "
done <<'CASES'
from a pipe||piped status 0
closed|<&-|status 0
empty|</dev/null|status 0
CASES

# --- Streams kept apart; the sandbox's own messages are not in them. ---
printf 'answer\n' >"$scratch/in"
sandbox --stdin "$scratch/in" --stdout "$scratch/out" --stderr "$scratch/err" \
    --copy-out /nonexistent:"$scratch/none" -- sh -c 'read a; echo "out:$a"; echo "err:$a" >&2' 2>"$scratch/own"
expect "stdout" "$(cat "$scratch/out")" "out:answer"
expect "stderr" "$(cat "$scratch/err")" "err:answer"
expect_match "missing copy-out reported by the sandbox" "$(cat "$scratch/own")" "/nonexistent does not exist inside"
expect "missing copy-out leaves no host file" "$(ls "$scratch/none" 2>&1 >/dev/null | wc -l)" 1

# --- Manifest: fields, names from the sandbox's own user table, order. ---
sandbox --manifest "$scratch/man:/opt/m,/nonexistent" --setup-cmd '
    echo "bedu:x:4242:4242::/:/bin/sh" >>/etc/passwd && echo "bedg:x:4243:" >>/etc/group' -- sh -c '
    mkdir -p /opt/m/d && chmod 755 /opt/m && chmod 700 /opt/m/d &&
    printf 12345 >/opt/m/d/f && chown lp:bin /opt/m/d/f && chmod 4750 /opt/m/d/f &&
    ln -s target /opt/m/l && : >/opt/m/u && chmod 644 /opt/m/u && chown bedu:bedg /opt/m/u'
tab=$(printf '\t')
expect "manifest" "$(cat "$scratch/man")" "$(printf '%s\n' \
    "/nonexistent$tab-$tab-$tab-$tab-$tab-$tab-" \
    "/opt/m${tab}d${tab}0755${tab}root${tab}root$tab-$tab-" \
    "/opt/m/d${tab}d${tab}0700${tab}root${tab}root$tab-$tab-" \
    "/opt/m/d/f${tab}f${tab}4750${tab}lp${tab}bin${tab}5$tab-" \
    "/opt/m/l${tab}l${tab}0777${tab}root${tab}root$tab-${tab}target" \
    "/opt/m/u${tab}f${tab}0644${tab}bedu${tab}bedg${tab}0$tab-")"

# --- Host paths anywhere: a shown directory, copies in, the streams, the
# manifest and copies out below the first place the sandbox would mount its
# work area on (/run), below another file system (/dev/shm) and below /tmp. ---
for place in /run /dev/shm /tmp; do
    [ -d "$place" ] || continue
    scratch_in "$place" || { fail "a scratch directory below $place"; continue; }
    echo "in $place" >"$made/in"
    sandbox --show "$made" --copy "$made/in:/opt/in" --stdin "$made/in" --stdout "$made/out" \
        --manifest "$made/man:/opt/in" --copy-out /opt/in:"$made/back" -- \
        sh -c 'cat /opt/in "$1/in" - && echo changed >"$1/in"' sh "$made"
    expect "below $place: the command sees the files" "$?:$(tr '\n' ' ' <"$made/out")" \
        "0:in $place in $place in $place "
    expect "below $place: manifest and copy out" "$(cut -f1,2 "$made/man") $(cat "$made/back")" \
        "/opt/in${tab}f in $place"
    expect "below $place: changes stay inside" "$(ls "$made" | tr '\n' ' ')$(cat "$made/in")" \
        "back in man out in $place"
done

# --- Ended by a signal, as timeout(1) or CTest end it: the sandbox ends by
# that signal, and no process, mount or work directory of it is left. What
# is there before counts as none of its own: a suite run inside a sandbox
# sees that sandbox's mounts. ---
sandbox_traces() {
    grep -c velko-sandbox /proc/self/mountinfo; ls -d /run/velko-sandbox /mnt/velko-sandbox 2>/dev/null
}
traces_before=$(sandbox_traces)
while read -r sig number; do
    rm -f "$scratch/up"
    # A time of this test's own, so that a suite running beside it is not counted.
    "$SANDBOX" --stdout "$scratch/up" -- sh -c 'echo up; exec sleep "98.$1"' sh "$$" &
    pid=$!
    n=0
    until [ -s "$scratch/up" ] || [ $n -ge 100 ]; do sleep 0.1; n=$((n + 1)); done
    kill -s "$sig" "$pid"
    wait "$pid"
    expect "SIG$sig: the sandbox ends by it" "$?" $((128 + number))
    n=0
    until [ "$(pgrep -fc "sleep 98.$$")" = 0 ] || [ $n -ge 50 ]; do sleep 0.1; n=$((n + 1)); done
    expect "SIG$sig: no process left" "$(pgrep -fc "sleep 98.$$")" 0
    expect "SIG$sig: no mount or work directory left" "$(sandbox_traces)" "$traces_before"
done <<'SIGNALS'
TERM 15
HUP 1
KILL 9
SIGNALS

# --- Copies in and out keep modes and links; copies land in tmpfs mounts. ---
mkdir -p "$scratch/tree/sub" && printf data >"$scratch/tree/sub/f" && chmod 640 "$scratch/tree/sub/f"
ln -s sub/f "$scratch/tree/l"
listing() { (cd "$1" && find . -printf '%P %y %m %s %l\n' | LC_ALL=C sort); }
sandbox --tmpfs /srv:1m --copy "$scratch/tree:/srv/in" --copy "$scratch/tree/sub/f:/opt/one/f" \
    --copy-out /srv/in:"$scratch/back" -- sh -c 'test "$(stat -c %a /opt/one/f)" = 640 && test "$(stat -f -c %T /srv/in)" = tmpfs'
expect "copied file keeps its mode, directory copy lands in the tmpfs" "$?" 0
expect "tree copied in and out unchanged" "$(listing "$scratch/back")" "$(listing "$scratch/tree")"

# --- tmpfs size, an empty /tmp, a private PID namespace, the build tree. ---
sandbox --tmpfs /opt:1m -- sh -c 'df -k /opt | awk "NR == 2 { print \$2 }"; dd if=/dev/zero of=/opt/big bs=1k count=2048 2>/dev/null || echo full' >"$scratch/out"
expect "tmpfs of 1m fills up" "$(cat "$scratch/out" | tr '\n' ' ')" "1024 full "
# A project or build tree that lies below /tmp stays visible there; nothing else does.
own_tmp=$(for d in "$(cd "$(dirname "$0")/.." && pwd -P)" "$(cd "$BUILD_DIR" && pwd -P)"; do
    case $d in /tmp/*) d=${d#/tmp/}; echo "${d%%/*}" ;; esac
done | sort -u)
sandbox -- sh -c 'printf "%s\n" "$1" | grep -v "^\$" >/own; ls -A /tmp | grep -cvxF -f /own; stat -c %a /tmp' sh "$own_tmp" >"$scratch/out"
expect "/tmp starts empty, mode 1777" "$(cat "$scratch/out" | tr '\n' ' ')" "0 1777 "
sandbox -- sh -c 'ps -e -o pid= | wc -l' >"$scratch/out"
expect "only the sandbox's processes are listed" "$(test "$(cat "$scratch/out")" -le 4 && echo yes)" yes
sandbox -- test -x "$PKGADD"
expect "the build tree is visible inside" "$?" 0

# --- /dev is the sandbox's own: its nodes can be changed or removed inside
# without touching the machine's, and pseudo-terminals work inside. ---
node_state() { for n in null zero tty; do stat -c '%n %F %a %t:%T' "/dev/$n"; done; }
before=$(node_state)
sandbox -- sh -c 'chmod 000 /dev/null && rm /dev/null && mknod -m 600 /dev/null c 1 5 && chmod 000 /dev/zero && rm /dev/tty'
expect "chmod, rm and mknod of device nodes inside succeed" "$?" 0
expect "the machine's device nodes are untouched" "$(node_state)" "$before"
sandbox -- sh -c 'for n in null zero full random urandom tty; do test -c /dev/$n || echo "no $n"; done
    for n in fd stdin stdout stderr ptmx; do test -L /dev/$n || echo "no link $n"; done
    test -c /dev/pts/ptmx && test -d /dev/shm && test -w /dev/shm || echo "no pts or shm"
    echo x >/dev/null && head -c 3 /dev/zero | wc -c && ls /dev | wc -l' >"$scratch/out" 2>&1
expect "the private /dev holds the usual nodes and links, and only them" "$(tr '\n' ' ' <"$scratch/out")" "3 13 "
sandbox -- sh -c 'script -qec "tty; stty size" /dev/null </dev/null' >"$scratch/out" 2>&1
expect_match "a pseudo-terminal of the sandbox's own devpts inside" "$(cat "$scratch/out")" '^/dev/pts/0'

# --- Failures of the sandbox itself: status 125 and a message. ---
while IFS='|' read -r name args; do
    # shellcheck disable=SC2086
    eval "set -- $args"
    "$SANDBOX" "$@" 2>"$scratch/err"
    rc=$?
    expect "$name: status 125" "$rc" 125
    expect_match "$name: message" "$(cat "$scratch/err")" '^sandbox: '
done <<'CASES'
unknown option|--bogus -- true
no command|--tmpfs /opt:1m
missing host path|--copy /nonexistent-velko:/x -- true
relative inside path|--copy /etc/hostname:etc/x -- true
bad tmpfs size|--tmpfs /opt:lots -- true
failing setup command|--setup-cmd false -- true
CASES

finish
