#!/bin/sh
# The distribution: "disks" names itself, every piece in order, isize and
# tsize; the pieces joined in list order uncompress and unpack to exactly the
# package tree; the package map matches the package's files; pkg.list names
# only what the archive holds; isize and tsize cover what an installation
# really uses.
. "$(dirname "$0")/testbed_lib.sh"

# --- The list file. ---
pieces=$(cd "$DIST_DIR" && LC_ALL=C ls pkg_tar.*)
expect "disks: itself, the pieces, isize, tsize, end_of_list" "$(cat "$DIST_DIR/disks")" \
    "$(printf 'disks\n%s\nisize\ntsize\nend_of_list' "$pieces")"
expect "pieces named aa, ab, ... without a gap" "$(echo "$pieces" | tr '\n' ' ')" \
    "$(echo "$pieces" | awk -v l=abcdefghijklmnopqrstuvwxyz '{ n = NR - 1; printf "pkg_tar.%s%s ", substr(l, int(n / 26) + 1, 1), substr(l, n % 26 + 1, 1) }')"
expect "more than one piece" "$(test "$(echo "$pieces" | wc -l)" -ge 2 && echo yes)" yes
sizes=$(cd "$DIST_DIR" && stat -c %s $pieces)
first=$(echo "$sizes" | head -n 1)
expect "every piece but the last is full" "$(echo "$sizes" | sed '$d' | sort -u)" "$first"
expect "the last piece is not larger" "$(test "$(echo "$sizes" | tail -n 1)" -le "$first" && echo yes)" yes
expect_match "size files hold a number" "$(cat "$DIST_DIR/isize" "$DIST_DIR/tsize" | tr '\n' ' ')" '^[0-9]+ [0-9]+ $'
if [ -n "$SETUP" ]; then
    cmp -s "$SETUP" "$DIST_DIR/setup" && [ -x "$DIST_DIR/setup" ]
    expect "the installer is in the distribution" "$?" 0
fi

# --- Unpacked as the installer does it, in a work area below /tmp. ---
sandbox --stdout "$scratch/out" --copy-out /tmp/VelkoInstall:"$scratch/unpacked" -- sh -c '
    set -e
    w=/tmp/VelkoInstall dist=$1
    mkdir $w
    for name in $(sed "/^end_of_list\$/q" "$dist/disks" | grep -vx end_of_list); do cp -p "$dist/$name" $w; done
    cd $w
    for name in $(cat disks); do
        case $name in pkg_tar.*) cat $name >>Solarisi386Vpzz.tar.Z ;; end_of_list) break ;; esac
    done
    z=$(du -sk Solarisi386Vpzz.tar.Z | cut -f1)
    uncompress Solarisi386Vpzz.tar.Z
    tar xfp Solarisi386Vpzz.tar
    echo "peak $(( $(du -sk . | cut -f1) + z ))"
    echo "first $(tar tf Solarisi386Vpzz.tar | head -n 1)"
    rm Solarisi386Vpzz.tar $(cat disks | grep -vx end_of_list)
    set -- ARVTvpzz/reloc ARVTvpzz/root $(ls -A | grep -vx -e pkg.list -e ARVTvpzz)
    echo "installed $(du -skc "$@" | tail -n 1 | cut -f1)"' sh "$DIST_DIR"
expect "pkg.list comes first in the archive" "$(grep '^first ' "$scratch/out")" "first pkg.list"
# (A directory's size is its file system's business: the tree and the copy may
# lie on different ones.)
listing() {
    (cd "$1" && find . \( -type d -printf '%P %y %m - - %U %G\n' \) -o -printf '%P %y %m %s %l %U %G\n' | LC_ALL=C sort)
}
expect "unpacked tree equals the package tree" "$(listing "$scratch/unpacked")" "$(listing "$DIST_TREE")"
diff -r --no-dereference "$scratch/unpacked" "$DIST_TREE" >/dev/null
expect "unpacked files have the package's content" "$?" 0

# Each size covers what was used, with no more than a quarter and 64 KiB to spare.
covers() { # NAME DECLARED USED
    expect "$1 $2 KiB covers $3 KiB used" "$(test "$3" -le "$2" && test "$2" -le $(($3 * 5 / 4 + 64)) && echo yes)" yes
}
covers tsize "$(cat "$DIST_DIR/tsize")" "$(sed -n 's/^peak //p' "$scratch/out")"
covers isize "$(cat "$DIST_DIR/isize")" "$(sed -n 's/^installed //p' "$scratch/out")"

# What a real installation takes, counted in 4-KiB blocks (each directory
# one) as a disk would hold it, also where the sandbox's file systems are in
# memory: the base and application directories, the system files, the
# launchers and links of pkg.list, the spool directories and the package record.
if [ -n "$SETUP" ]; then
    printf 'y\n' >"$scratch/yes"
    # shellcheck disable=SC2046
    sandbox_svr4 --copy "$DIST_DIR:/dist" --copy "$scratch/yes:/yes" --cwd /dist --stdout "$scratch/out" -- sh -c '
        ./setup </yes >/tmp/setup.out 2>&1 || { echo "setup status $?"; cat /tmp/setup.out; }
        find /opt/Velko /etc/Velko /var/spool/Velko /var/sadm/pkg/ARVTvpzz /var/sadm/install/contents "$@" \
            \( -type f -printf "f %s\n" \) -o \( -type d -printf "d 0\n" \) |
            awk "{ k += \$1 == \"d\" ? 4 : int((\$2 + 4095) / 4096) * 4 } END { print \"installed\", k }"' sh \
        $(awk '$1 != "#" { for (i = 2; i < NF; i++) if ($i == "bat") print "/usr/bin/" $(i + 1); else if ($i == "link") print $(i + 1) }' \
            "$DIST_TREE/pkg.list")
    covers "isize (a real installation)" "$(cat "$DIST_DIR/isize")" "$(sed -n 's/^installed //p' "$scratch/out")"
fi

# --- The distribution build refuses what setup could not read, and keeps the
# distribution it made before. It packs with the project's own .Z writer, as
# the build does, so no compress program of the system is needed. ---
src=$(cd "$(dirname "$0")/../package" && pwd)
strip=$(command -v strip) || strip=
# Pieces of a size that makes about 420 of this archive: more than the list holds.
many=$(($(cat "$DIST_DIR"/pkg_tar.* | wc -c) / 420 + 1))
while IFS='|' read -r name piece message; do
    eval "piece=$piece"
    mkdir -p "$scratch/mk/out" && echo before >"$scratch/mk/out/disks"
    sh "$src/mkdist.sh" --source "$src" --programs "$BUILD_DIR/package/programs" --tree "$scratch/mk/tree" \
        --out "$scratch/mk/out" --version 1 --piece-size "$piece" --mtime 1700000000 \
        --compress "$ZCOMPRESS" --catalogues "$BUILD_DIR/package/catalogues" \
        ${strip:+--strip "$strip"} >"$scratch/mk/log" 2>&1
    expect "$name: refused" "$?:$(cat "$scratch/mk/out/disks")" "1:before"
    expect_match "$name: message" "$(cat "$scratch/mk/log")" "^mkdist: $message"
    rm -rf "$scratch/mk"
done <<'CASES'
pieces too many for the list|$many|the list file would name [0-9]+ pieces in more than the 4096 bytes setup reads
no piece size|0|bad piece size 0
CASES

# --- The package map against the package's files. ---
pkg=$DIST_TREE/ARVTvpzz
bad=$(awk '$2 == "f" || $2 == "i" { print $2, $4, $(NF - 2), $(NF - 1); if ($2 == "i") print "i", $3, $4, $5 }' "$pkg/pkgmap" |
    while read -r type path size sum; do
        case $type:$path in
            i:*/*) continue ;; # the first line printed for an i entry is not one
            i:pkginfo) file=$pkg/pkginfo ;;
            i:*) file=$pkg/install/$path ;;
            f:/*) file=$pkg/root$path ;;
            f:*) file=$pkg/reloc/$path ;;
        esac
        [ -f "$file" ] || continue
        [ "$(stat -c %s "$file") $(sum -s <"$file" | cut -d' ' -f1)" = "$size $sum" ] || echo "$path"
    done)
expect "every size and checksum in the map is true" "$bad" ""
mapped=$(awk '$2 == "f" || $2 == "s" { sub(/=.*/, "", $4); print ($4 ~ /^\// ? "root" $4 : "reloc/" $4) }' "$pkg/pkgmap" | LC_ALL=C sort)
expect "the map names every file and link of the package" "$mapped" \
    "$(cd "$pkg" && find reloc root \( -type f -o -type l \) | LC_ALL=C sort)"
expect "the header counts the 512-byte blocks of the files" "$(head -n 1 "$pkg/pkgmap")" \
    ": 1 $(awk '$2 == "f" { b += int(($(NF - 2) + 511) / 512) } $2 == "i" { b += int(($4 + 511) / 512) } END { print b }' "$pkg/pkgmap")"

# --- pkg.list: known commands, and every file it copies is in the archive. ---
missing=$(awk '!/^#/ && NF {
        cmd = $1; name = $2
        if (cmd == "v") { cmd = $4; name = $5 }
        if (cmd == "c" || cmd == "dir") print "top", name
        else if (cmd == "m") print "app", name
        else if (cmd != "t" && cmd != "newdir" && cmd != "checkps") print "unknown", cmd
    }' "$DIST_TREE/pkg.list" | while read -r where name; do
        case $where in
            top) [ -e "$DIST_TREE/$name" ] || echo "$name" ;;
            app) [ -e "$pkg/reloc/vpzz/$name" ] || [ -e "$DIST_TREE/$name" ] || echo "$name" ;;
            *) echo "command $name" ;;
        esac
    done)
expect "pkg.list copies only what the archive holds" "$missing" ""
finish
