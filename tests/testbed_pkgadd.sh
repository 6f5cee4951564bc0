#!/bin/sh
# pkgadd: the sample package installs exactly as its map says, is registered
# and recorded, is refused a second time; broken packages are refused with a
# message before anything changes; links, pipes, classes and absolute paths of
# a package of the test's own install as the map says.
. "$(dirname "$0")/testbed_lib.sh"
map=$DIST_TREE/ARVTvpzz/pkgmap
tab=$(printf '\t')

# --- The sample package, twice. ---
sandbox_svr4 --setup-cmd 'mkdir -p /opt/Velko/vpzz' --stdout "$scratch/out" \
    --manifest "$scratch/man:/opt/Velko,/etc/Velko" --copy-out /var/sadm:"$scratch/sadm" -- sh -c '
    pkgadd -d "$1" ARVTvpzz >/tmp/first 2>&1; echo "first=$?"
    cp /var/sadm/install/contents /tmp/contents.first
    pkgadd -d "$1" ARVTvpzz >/tmp/second.out 2>/tmp/second.err; echo "second=$?"
    cmp -s /tmp/contents.first /var/sadm/install/contents && echo "contents kept"
    grep -c "^/opt/Velko/vpzz/" /tmp/first' sh "$DIST_TREE"
expect "install, refuse again, keep the registration" "$(cat "$scratch/out" | tr '\n' ' ')" \
    "first=0 second=4 contents kept $(grep -c '^1 [dfs] none vpzz/' "$map") "

# Every object where the map puts it, with its attributes, and nothing else.
# The application directory's "?" attributes are the ones it had.
awk -v t="$tab" '
    function where(p) { return p ~ /^\// ? p : "/opt/Velko/" p }
    $2 == "d" { m = $5; o = $6; g = $7; if (m == "?") { m = "0755"; o = "root"; g = "root" }
                print where($4) t "d" t m t o t g t "-" t "-" }
    $2 == "f" { print where($4) t "f" t $5 t $6 t $7 t $8 t "-" }
    $2 == "s" { split($4, l, "="); print where(l[1]) t "l" t "0777" t "root" t "root" t "-" t l[2] }
    END { print "/opt/Velko" t "d" t "0755" t "root" t "root" t "-" t "-" }' "$map" | LC_ALL=C sort >"$scratch/want"
expect "installed objects" "$(cat "$scratch/man")" "$(cat "$scratch/want")"

# One contents line per object, with the map's sizes, checksums and times.
awk '
    function where(p) { return p ~ /^\// ? p : "/opt/Velko/" p }
    $2 == "d" { m = $5 " " $6 " " $7; if ($5 == "?") m = "0755 root root"
                print where($4) " d " $3 " " m " ARVTvpzz" }
    $2 == "f" { print where($4) " f " $3 " " $5 " " $6 " " $7 " " $8 " " $9 " " $10 " ARVTvpzz" }
    $2 == "s" { split($4, l, "="); print where(l[1]) "=" l[2] " s " $3 " ARVTvpzz" }' "$map" | LC_ALL=C sort >"$scratch/want"
expect "contents file" "$(cat "$scratch/sadm/install/contents")" "$(cat "$scratch/want")"
expect "package record is pkginfo and INSTDATE" "$(sed '$d' "$scratch/sadm/pkg/ARVTvpzz/pkginfo")" \
    "$(cat "$DIST_TREE/ARVTvpzz/pkginfo")"
expect_match "installation date" "$(tail -n 1 "$scratch/sadm/pkg/ARVTvpzz/pkginfo")" '^INSTDATE=[A-Z][a-z]{2} [0-9]{2} [0-9]{4} [0-9]{2}:[0-9]{2}$'
expect "copyright kept with the record" "$(cat "$scratch/sadm/pkg/ARVTvpzz/install/copyright")" \
    "$(cat "$DIST_TREE/ARVTvpzz/install/copyright")"

# --- Broken packages: refused with a message, status 1, nothing changed. ---
# Each case edits a copy of the package at $P (/tmp/p/ARVTvpzz).
while IFS='|' read -r name edit message; do
    rm -f "$scratch/out" "$scratch/err"
    sandbox_svr4 --stdout "$scratch/out" --stderr "$scratch/err" \
        --setup-cmd "cp -a '$DIST_TREE' /tmp/p && P=/tmp/p/ARVTvpzz && $edit" -- sh -c '
        pkgadd -d /tmp/p ARVTvpzz >/dev/null; echo "status=$?"
        test -e /var/sadm/pkg/ARVTvpzz && echo recorded
        test -s /var/sadm/install/contents && echo registered
        test -e /opt/Velko/vpzz/vpqadmin && echo installed; true'
    expect "$name: refused, nothing changed" "$?:$(tr '\n' ' ' <"$scratch/out")" "0:status=1 "
    expect_match "$name: message" "$(cat "$scratch/err")" "$message"
done <<'CASES'
damaged file|printf x >>$P/reloc/vpzz/vsf|^pkgadd: ERROR: .*vsf is damaged \(size
missing file|rm $P/reloc/vpzz/vsf|content of vpzz/vsf .* is missing
damaged information file|echo EMAIL=x >>$P/pkginfo|pkginfo is damaged
mandatory parameter missing|sed -i /^NAME=/d $P/pkginfo|NAME is missing
package named otherwise|sed -i s/^PKG=.*/PKG=OTHERpkg/ $P/pkginfo|its pkginfo names OTHERpkg
no map header|sed -i 1d $P/pkgmap|header
more than one part|sed -i '1s/^: 1/: 2/' $P/pkgmap|more than one part
path leading out|sed -i 's, vpzz/vsf , vpzz/../../../etc/evil ,' $P/pkgmap|component: vpzz/\.\./
unknown owner|sed -i 's, root lp , nosuchuser lp ,' $P/pkgmap|owner nosuchuser .* is no user here
unknown object type|sed -i 's,^1 f none vpzz/vsf,1 q none vpzz/vsf,' $P/pkgmap|unknown object type 'q'
bad mode|sed -i 's, vpzz/vsf 0755 , vpzz/vsf 0x55 ,' $P/pkgmap|bad mode 0x55
relative path and no BASEDIR|sed -i /^BASEDIR=/d $P/pkginfo|sets no BASEDIR
no package there|mv $P /tmp/p/ELSEpkg|no package ARVTvpzz in /tmp/p
CASES

sandbox_svr4 --tmpfs /opt:256k --stdout "$scratch/out" --stderr "$scratch/err" -- sh -c '
    pkgadd -d "$1" ARVTvpzz; echo "status=$?"; ls -A /opt | wc -l' sh "$DIST_TREE"
expect "short space: refused before anything is written" "$(tail -n 2 "$scratch/out" | tr '\n' ' ')" "status=1 0 "
expect_match "short space: message" "$(cat "$scratch/err")" "not enough space on the file system of /opt: [0-9]+ KiB needed"

for args in "ARVTvpzz" "-d" "-x -d /tmp ARVTvpzz" "-d /tmp ARVTvpzz extra"; do
    sandbox_svr4 --stderr "$scratch/err" -- sh -c "pkgadd $args"
    expect "usage 'pkgadd $args': status 1" "$?" 1
    expect_match "usage 'pkgadd $args': message" "$(cat "$scratch/err")" "^usage: pkgadd"
done

# --- A package of the test's own: hard and symbolic links, a pipe, classes,
# an absolute path, the modification time; then one that claims its file. ---
mkpkg() { # DIR PKG CLASSES, then "ftype class path mode owner group" lines on stdin
    d=$1/$2
    mkdir -p "$d/reloc" "$d/root"
    printf 'PKG=%s\nNAME=test package\nARCH=all\nVERSION=1.0\nCATEGORY=test\nBASEDIR=/opt/tst\nCLASSES=%s\n' \
        "$2" "$3" >"$d/pkginfo"
    : >"$d/body"
    while read -r type class path mode owner group; do
        case $type in
            f)
                case $path in /*) src=$d/root$path ;; *) src=$d/reloc/$path ;; esac
                mkdir -p "$(dirname "$src")" && echo "content of $path" >"$src"
                echo "1 f $class $path $mode $owner $group $(stat -c %s "$src") $(sum -s <"$src" | cut -d' ' -f1) 1600000000" ;;
            *) echo "1 $type $class $path $mode $owner $group" ;;
        esac >>"$d/body"
    done
    { echo ": 1 8"; cat "$d/body"; echo "1 i pkginfo $(stat -c %s "$d/pkginfo") $(sum -s <"$d/pkginfo" | cut -d' ' -f1) 1600000000"; } >"$d/pkgmap"
    rm "$d/body"
}
mkpkg "$scratch/pkgs" TSTlinks "none extra" <<'OBJECTS'
d none bin 0750 root bin
l none bin/alias=bin/tool
f none bin/tool 0711 lp lp
l none bin/tool2=bin/tool
s none bin/tool3=tool
p extra bin/fifo 0620 root root
f skipped bin/notinstalled 0644 root root
f none /etc/tst.conf 0600 root root
OBJECTS
mkpkg "$scratch/pkgs" TSTclash none <<'OBJECTS'
f none /etc/tst.conf 0644 root root
OBJECTS
mkpkg "$scratch/pkgs" TSTshare none <<'OBJECTS'
d none bin 0750 root bin
f none bin/other 0644 root root
OBJECTS
sandbox_svr4 --show "$scratch" --stdout "$scratch/out" --stderr "$scratch/err" \
    --manifest "$scratch/man:/opt/tst,/etc/tst.conf" --copy-out /var/sadm/install/contents:"$scratch/contents" -- sh -c '
    pkgadd -d "$1" TSTlinks >/dev/null; echo "links=$?"
    stat -c "%h %i %Y" /opt/tst/bin/tool /opt/tst/bin/tool2 /opt/tst/bin/alias
    pkgadd -d "$1" TSTclash >/dev/null; echo "clash=$?"
    pkgadd -d "$1" TSTshare >/dev/null; echo "share=$?"' sh "$scratch/pkgs"
set -- $(cat "$scratch/out")
expect "own package installs" "$1" links=0
expect "hard links share the file (also one the map names first), time from the map" \
    "${2-} ${3-} ${4-} / ${5-} ${6-} ${7-} / ${8-} ${9-} ${10-}" \
    "3 ${3-} 1600000000 / 3 ${3-} 1600000000 / 3 ${3-} 1600000000"
expect "a package claiming another's file is refused" "${11-}" clash=1
expect "a package sharing a directory installs" "${12-}" share=0
expect_match "conflict message" "$(cat "$scratch/err")" "/etc/tst.conf \(TSTlinks\)"
expect "objects of the listed classes, as the map says" "$(cut -f1-7 "$scratch/man" | sed 's/\t/ /g')" "$(cat <<'WANT'
/etc/tst.conf f 0600 root root 25 -
/opt/tst d 0755 root root - -
/opt/tst/bin d 0750 root bin - -
/opt/tst/bin/alias f 0711 lp lp 20 -
/opt/tst/bin/fifo p 0620 root root - -
/opt/tst/bin/other f 0644 root root 21 -
/opt/tst/bin/tool f 0711 lp lp 20 -
/opt/tst/bin/tool2 f 0711 lp lp 20 -
/opt/tst/bin/tool3 l 0777 root root - tool
WANT
)"
expect_match "links registered" "$(cat "$scratch/contents")" "^/opt/tst/bin/tool2=bin/tool l none TSTlinks$"
expect_match "a shared directory belongs to both packages" "$(cat "$scratch/contents")" \
    "^/opt/tst/bin d none 0750 root bin TSTlinks TSTshare$"
finish
