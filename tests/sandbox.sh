#!/usr/bin/env bash
# sandbox.sh - run one command as root in a throwaway copy of this machine's
# root file system.
#
# Usage:
#   tests/sandbox.sh [OPTION]... -- COMMAND [ARG]...
#
# Options (each may be given more than once unless noted; they take effect in
# the order listed here, and options of one kind in the order given):
#   --tmpfs INSIDEPATH:SIZE   mount an empty tmpfs of SIZE (e.g. 512k, 4m, 1g)
#                             at INSIDEPATH, so that it becomes a separate, small
#                             file system; an existing directory there is
#                             hidden, a missing one is created. A tmpfs at /tmp
#                             replaces the default /tmp (see below).
#   --copy HOSTPATH:INSIDEPATH
#                             copy a host file or directory (recursively, with
#                             modes, owners, times and symbolic links kept) to
#                             INSIDEPATH; missing parents are created. A
#                             directory's contents are merged into an existing
#                             directory at INSIDEPATH. The name is split at the
#                             last ':'.
#   --setup-cmd 'SHELL TEXT'  run SHELL TEXT with /bin/sh inside the sandbox
#                             after the copies and before COMMAND (once; the
#                             last one given wins). Its output goes to the
#                             sandbox's own standard error.
#   --show HOSTDIR            make HOSTDIR visible inside at its own path even
#                             where the root overlay would not show it (another
#                             file system, or below /tmp); changes stay inside.
#                             Give the build tree this way when it may lie
#                             outside the project directory.
#   --cwd INSIDEPATH          directory COMMAND starts in (once); default: the
#                             caller's current directory where it exists
#                             inside, else /.
#   --stdin FILE              COMMAND's standard input (default: the caller's).
#   --stdout FILE             write COMMAND's standard output to host FILE.
#   --stderr FILE             write COMMAND's standard error to host FILE.
#                             The sandbox's own messages always go to the
#                             caller's standard error, never into FILE.
#   --manifest OUTFILE:INSIDEPATH[,INSIDEPATH]...
#                             after COMMAND, write to host OUTFILE a manifest
#                             of each INSIDEPATH and (for directories)
#                             everything below it. Split at the last ':'.
#   --copy-out INSIDEPATH:HOSTPATH
#                             after COMMAND, copy INSIDEPATH out to HOSTPATH
#                             (recursively; split at the first ':'). A missing
#                             INSIDEPATH is reported on standard error and
#                             otherwise ignored, so HOSTPATH stays absent.
#   -h, --help                print this text.
#
# INSIDEPATH must be absolute; it is resolved inside the sandbox (symbolic
# links inside cannot lead out of it). Paths may not contain ':' or ',', and
# manifests cannot show names that hold a TAB or a newline.
#
# Manifest format: one line per path, sorted bytewise by path, seven fields
# separated by one TAB each:
#   PATH TYPE MODE OWNER GROUP SIZE TARGET
#   PATH    the path inside the sandbox
#   TYPE    f file, d directory, l symbolic link, p fifo, s socket,
#           c/b character/block device; "-" when the path does not exist
#   MODE    four octal digits including set-id and sticky bits, e.g. 0755, 4711
#   OWNER   user and group names as the sandbox's /etc/passwd and /etc/group
#   GROUP   give them (numbers where a name is unknown)
#   SIZE    size in bytes for f, "-" for every other type
#   TARGET  the link's target for l, "-" for every other type
# A missing path gives "PATH - - - - - -" (TAB-separated).
#
# What the command sees: the whole root file system as an overlay whose
# changes live in memory (a tmpfs, limited to 2g) and vanish when the sandbox
# ends; nothing written inside reaches the host. / inside is one file system
# (df / reports the in-memory layer). /tmp starts empty (same file system as
# /, mode 1777) unless --tmpfs names /tmp or a --show directory lies below it. /proc is a fresh proc of a private
# PID namespace (COMMAND's processes and their children are the only ones
# listed, and all are killed when the sandbox ends); /dev is a private one
# (null, zero, full, random, urandom, tty, a new devpts instance with ptmx,
# /dev/shm, fd, stdin, stdout, stderr), so that no change inside reaches the
# machine's device nodes; /sys is a read-only sysfs. The directory this
# script's project lives in and every --show directory are visible at their
# own paths (also when they are on another file system or below /tmp, /run
# or /dev/shm), again with changes kept inside; host paths given to any
# option may lie anywhere. The environment is the caller's; SIGINT and
# SIGQUIT have their default actions, as for a command started at a terminal.
#
# Exit status:
#   COMMAND's exit status (128+N when it is killed by signal N);
#   77   the sandbox cannot be made on this machine (not root, no mount/PID
#        namespaces, no overlay or tmpfs): tests map it to a skip (CTest
#        SKIP_RETURN_CODE 77, or GTEST_SKIP), the reason is on standard error;
#   125  the sandbox failed (bad usage, a copy or mount that failed, a failing
#        --setup-cmd, a manifest or copy-out that could not be written).
# A COMMAND that itself exits 77 or 125 cannot be told apart from these.
#
# Example:
#   tests/sandbox.sh --tmpfs /tmp:8m --copy build/package/dist:/dist --stdin answers \
#       --stdout out --stderr err --manifest man:/opt/Velko,/usr/bin/vpq \
#       --copy-out /tmp/setup.log:setup.log -- /dist/setup
# The package tools go where the installer looks for them with
#   --copy BUILD/platform/pkgadd:/usr/sbin/pkgadd \
#   --copy BUILD/platform/installf:/usr/sbin/installf
# (CMake: ${VELKO_SVR4_SANDBOX_ARGS}; the distribution is ${VELKO_DIST_DIR}).
set -u

readonly SANDBOX_FAIL=125
readonly SANDBOX_SKIP=77
readonly ROOT_LIMIT=2g
# Where the sandbox's work area is mounted (a tmpfs in the private mount
# namespace, so that nothing of it is ever on the host). The mount hides that
# host directory from the sandbox's own view of the host, so the first of
# these that holds none of the host paths the sandbox reads or writes (the
# project, --show, --copy, --stdin, --stdout, --stderr, --manifest and
# --copy-out paths) is taken. None of them holds the programs the sandbox runs.
readonly STAGES="/run /mnt /media /srv /boot /home"

usage() { sed -n '2,/^set -u$/{/^set -u$/d;s/^# \{0,1\}//;p}' "$0"; }
fail() { printf 'sandbox: %s\n' "$*" >&2; exit "$SANDBOX_FAIL"; }
skip() { printf 'sandbox: cannot make the sandbox here: %s\n' "$*" >&2; exit "$SANDBOX_SKIP"; }

# A /dev of the sandbox's own: a small tmpfs with the usual character
# devices, a new devpts instance (pseudo-terminals of the sandbox only, with
# its own ptmx), /dev/shm and the descriptor links. A command inside that
# changes or removes a node changes the sandbox's, never the machine's.
private_dev() {
    local dev=$1 node
    mount -t tmpfs -o size=1m,mode=0755,nosuid,noexec velko-sandbox-dev "$dev" \
        || fail "cannot mount a private /dev"
    while read -r node major minor; do
        mknod -m 0666 "$dev/$node" c "$major" "$minor" || fail "cannot make /dev/$node"
    done <<'NODES'
null 1 3
zero 1 5
full 1 7
random 1 8
urandom 1 9
tty 5 0
NODES
    mkdir -m 0755 "$dev/pts" && mkdir -m 1777 "$dev/shm" || fail "cannot prepare /dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 velko-sandbox-pts "$dev/pts" \
        || fail "cannot mount a private devpts"
    mount -t tmpfs -o mode=1777,nosuid,nodev velko-sandbox-shm "$dev/shm" || fail "cannot mount /dev/shm"
    ln -s pts/ptmx "$dev/ptmx" && ln -s /proc/self/fd "$dev/fd" && ln -s /proc/self/fd/0 "$dev/stdin" \
        && ln -s /proc/self/fd/1 "$dev/stdout" && ln -s /proc/self/fd/2 "$dev/stderr" \
        || fail "cannot make the links of /dev"
}

# --- inside the new namespaces (process 1 of the private PID namespace) ---
inner() {
    # Options arrive as NAME=VALUE words, then "--", then the command.
    local -a tmpfs=() copies=() manifests=() copyouts=()
    local setup="" cwd="" callercwd="" stdin="" stdout="" stderr="" stage="" arg
    while (($#)); do
        arg=$1; shift
        case $arg in
            --) break ;;
            tmpfs=*) tmpfs+=("${arg#*=}") ;;
            copy=*) copies+=("${arg#*=}") ;;
            manifest=*) manifests+=("${arg#*=}") ;;
            copyout=*) copyouts+=("${arg#*=}") ;;
            setup=*) setup=${arg#*=} ;;
            cwd=*) cwd=${arg#*=} ;;
            callercwd=*) callercwd=${arg#*=} ;;
            stdin=*) stdin=${arg#*=} ;;
            stdout=*) stdout=${arg#*=} ;;
            stderr=*) stderr=${arg#*=} ;;
            visible=*) visible+=("${arg#*=}") ;;
            stage=*) stage=${arg#*=} ;;
        esac
    done

    local work=$stage/velko-sandbox
    mount -t tmpfs -o "size=$ROOT_LIMIT,mode=0700" velko-sandbox "$stage" || skip "cannot mount a tmpfs"
    mkdir -p "$work/upper" "$work/work" "$work/root" "$work/extra" || fail "cannot prepare the work area"
    local up=$work/upper root=$work/root
    # The overlay's root directory takes its attributes from the upper layer.
    chmod --reference=/ "$up" && chown --reference=/ "$up" || fail "cannot prepare the upper layer"
    # A whiteout hides the host's /tmp; the directory made over it is opaque.
    mknod "$up/tmp" c 0 0 || fail "cannot hide the host's /tmp"
    mount -t overlay velko-sandbox -o "lowerdir=/,upperdir=$up,workdir=$work/work" "$root" \
        || skip "cannot mount an overlay of /"
    mkdir -m 1777 "$root/tmp" && chmod 1777 "$root/tmp" || fail "cannot make /tmp"

    local item path size real
    for item in "${tmpfs[@]}"; do
        path=${item%:*} size=${item##*:}
        real=$(chroot "$root" /bin/sh -c 'mkdir -p -- "$1" && realpath -- "$1"' sh "$path") \
            || fail "cannot make $path"
        mount -t tmpfs -o "size=$size,mode=0755" velko-sandbox-tmpfs "$root$real" \
            || fail "cannot mount a tmpfs of $size at $path"
        [ "$real" != /tmp ] || chmod 1777 "$root$real"
    done

    mount -t proc proc "$root/proc" || skip "cannot mount /proc"
    private_dev "$root/dev"
    mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys" 2>/dev/null || true

    # Project directories that the root overlay does not show as they are.
    local dir n=0
    for dir in "${visible[@]}"; do
        [ -d "$dir" ] || continue
        if [ "$(stat -c %m -- "$dir")" = / ] && [[ $dir != /tmp && $dir != /tmp/* ]]; then
            continue
        fi
        n=$((n + 1))
        mkdir -p "$work/extra/$n/upper" "$work/extra/$n/work" "$root$dir" || fail "cannot show $dir"
        chmod --reference="$dir" "$work/extra/$n/upper" && chown --reference="$dir" "$work/extra/$n/upper" \
            && mount -t overlay velko-sandbox-extra \
                -o "lowerdir=$dir,upperdir=$work/extra/$n/upper,workdir=$work/extra/$n/work" "$root$dir" \
            || fail "cannot show $dir inside"
    done

    # Copies pass through a private directory inside so that the target is
    # resolved inside the sandbox.
    local host inside
    for item in "${copies[@]}"; do
        host=${item%:*} inside=${item##*:}
        rm -rf "$root/.velko-sandbox-in" && mkdir -m 0700 "$root/.velko-sandbox-in" \
            && cp -a -T -- "$host" "$root/.velko-sandbox-in/item" \
            && chroot "$root" /bin/sh -c 'mkdir -p -- "$(dirname -- "$1")" && cp -a -T -- /.velko-sandbox-in/item "$1"' sh "$inside" \
            || fail "cannot copy $host to $inside"
        rm -rf "$root/.velko-sandbox-in"
    done

    if [ -n "$setup" ]; then
        chroot "$root" /bin/sh -c "$setup" >&2 || fail "--setup-cmd failed"
    fi

    if [ -z "$cwd" ]; then
        cwd=/
        [ -z "$callercwd" ] || ! chroot "$root" test -d "$callercwd" || cwd=$callercwd
    fi
    local status
    (
        [ -z "$stdin" ] || exec <"$stdin"
        [ -z "$stdout" ] || exec >"$stdout"
        [ -z "$stderr" ] || exec 2>"$stderr"
        # The namespace is started in the background, where SIGINT and
        # SIGQUIT are ignored; COMMAND gets them as a terminal's foreground
        # command has them, so that ^C ends it.
        exec chroot "$root" env --default-signal=INT,QUIT /bin/sh -c 'cd -- "$1" || exit 125; shift; exec "$@"' sh "$cwd" "$@"
    )
    status=$?

    local out paths
    for item in "${manifests[@]}"; do
        out=${item%:*} paths=${item##*:}
        chroot "$root" /bin/sh -c '
            IFS=,
            for p in $1; do
                if [ -e "$p" ] || [ -L "$p" ]; then
                    find "$p" -printf "%p\t%y\t%m\t%u\t%g\t%s\t%l\n"
                else
                    printf "%s\t-\t-\t-\t-\t-\t-\n" "$p"
                fi
            done' sh "$paths" \
            | awk -F '\t' -v OFS='\t' '$2 != "-" {
                  $3 = substr("0000" $3, length($3) + 1)
                  if ($2 != "f") $6 = "-"
                  if ($2 != "l") $7 = "-"
              } { print }' \
            | LC_ALL=C sort -t "$(printf '\t')" -k1,1 >"$out" \
            || fail "cannot write the manifest $out"
    done

    for item in "${copyouts[@]}"; do
        inside=${item%%:*} host=${item#*:}
        rm -rf "$root/.velko-sandbox-out" && mkdir -m 0700 "$root/.velko-sandbox-out" || fail "cannot copy out"
        if ! chroot "$root" /bin/sh -c '[ -e "$1" ] || [ -L "$1" ]' sh "$inside"; then
            printf 'sandbox: %s does not exist inside; not copied out\n' "$inside" >&2
            continue
        fi
        chroot "$root" cp -a -T -- "$inside" /.velko-sandbox-out/item \
            && cp -a -T -- "$root/.velko-sandbox-out/item" "$host" \
            || fail "cannot copy $inside out to $host"
    done
    exit "$status"
}

# --- on the host: check the arguments and enter the namespaces ---
absolute() { [[ $1 == /* ]] || fail "$2 must be an absolute path inside: $1"; }
hostpath() { realpath -m -s -- "$1"; }
# Host paths the sandbox reads or writes, as named and with links resolved.
declare -a used=()
uses() { used+=("$(hostpath "$1")" "$(realpath -m -- "$1")"); }

if [ "${1-}" = --in-namespace ]; then
    shift
    [ "$$" = 1 ] || fail "--in-namespace is internal"
    visible=()
    inner "$@"
fi

declare -a words=()
while (($#)); do
    opt=$1
    case $opt in
        -h | --help) usage; exit 0 ;;
        --) shift; break ;;
        --tmpfs | --copy | --show | --setup-cmd | --cwd | --stdin | --stdout | --stderr | --manifest | --copy-out)
            (($# >= 2)) || fail "$opt needs a value (see --help)"
            val=$2; shift 2 ;;
        *) fail "unknown option $opt (see --help)" ;;
    esac
    case $opt in
        --tmpfs)
            [[ $val == *:* ]] || fail "--tmpfs wants INSIDEPATH:SIZE: $val"
            absolute "${val%:*}" --tmpfs
            [[ ${val##*:} =~ ^[0-9]+[kKmMgG%]?$ ]] || fail "bad tmpfs size: ${val##*:}"
            words+=("tmpfs=$val") ;;
        --copy)
            [[ $val == *:* ]] || fail "--copy wants HOSTPATH:INSIDEPATH: $val"
            host=${val%:*}
            [ -e "$host" ] || [ -L "$host" ] || fail "no such host path: $host"
            absolute "${val##*:}" --copy
            uses "$host"
            words+=("copy=$(hostpath "$host"):${val##*:}") ;;
        --show)
            [ -d "$val" ] || fail "--show wants a host directory: $val"
            uses "$val"
            words+=("visible=$(cd -- "$val" && pwd -P)") ;;
        --setup-cmd) words+=("setup=$val") ;;
        --cwd) absolute "$val" --cwd; words+=("cwd=$val") ;;
        --stdin)
            [ -r "$val" ] || fail "cannot read $val"
            uses "$val"
            words+=("stdin=$(hostpath "$val")") ;;
        --stdout | --stderr) uses "$val"; words+=("${opt#--}=$(hostpath "$val")") ;;
        --manifest)
            [[ $val == *:* ]] || fail "--manifest wants OUTFILE:INSIDEPATH[,INSIDEPATH]...: $val"
            IFS=, read -r -a mpaths <<<"${val##*:}"
            ((${#mpaths[@]})) || fail "--manifest names no path"
            for p in "${mpaths[@]}"; do absolute "$p" --manifest; done
            uses "${val%:*}"
            words+=("manifest=$(hostpath "${val%:*}"):${val##*:}") ;;
        --copy-out)
            [[ $val == *:* ]] || fail "--copy-out wants INSIDEPATH:HOSTPATH: $val"
            absolute "${val%%:*}" --copy-out
            uses "${val#*:}"
            words+=("copyout=${val%%:*}:$(hostpath "${val#*:}")") ;;
    esac
done
(($#)) || fail "no command given (see --help)"

[ "$(id -u)" = 0 ] || skip "it needs root"
command -v unshare >/dev/null && command -v chroot >/dev/null || skip "unshare or chroot is missing"
unshare --mount --pid --fork true 2>/dev/null || skip "no private mount and PID namespaces (unshare failed)"

project=$(cd -- "$(dirname -- "$0")/.." && pwd -P)
uses "$project"
stage="" places=0
for candidate in $STAGES; do
    [ -d "$candidate" ] && [ ! -L "$candidate" ] || continue
    places=$((places + 1))
    for p in "${used[@]}"; do
        [[ $p == "$candidate" || $p == "$candidate"/* ]] && continue 2
    done
    stage=$candidate
    break
done
((places)) || skip "none of $STAGES is a directory to mount the work area on"
[ -n "$stage" ] || fail "no place for the work area: each of $STAGES is missing or holds a path given"

words+=("callercwd=$PWD" "visible=$project" "stage=$stage")

# unshare ignores SIGTERM, SIGINT and SIGHUP while it waits and passes none
# on, so this shell stays to end the namespace on them: SIGKILL to unshare,
# which --kill-child passes on to process 1 inside, and with it go all the
# processes and mounts of the sandbox. The shell then ends by the same signal.
# Should this shell be killed outright, the parent-death signal ends unshare.
pdeath=()
command -v setpriv >/dev/null && pdeath=(setpriv --pdeathsig KILL)
# (A closed standard input becomes an empty one.)
{ exec 3<&0; } 2>/dev/null || exec 3</dev/null
"${pdeath[@]}" unshare --mount --pid --kill-child --propagation private -- \
    /usr/bin/env bash "$(realpath -- "$0")" --in-namespace "${words[@]}" -- "$@" <&3 3<&- &
child=$!
exec 3<&-
for sig in TERM INT HUP; do
    # shellcheck disable=SC2064
    trap "kill -KILL $child 2>/dev/null; wait $child 2>/dev/null; trap - $sig; kill -$sig \$\$" "$sig"
done
wait "$child"
