#!/bin/sh
# installf: registrations of an installed package are recorded at once
# (directories made on disk), completed by -f with the file's true size,
# checksum and attributes, kept pending while an object is missing; unknown
# packages and malformed arguments are refused with a message.
. "$(dirname "$0")/testbed_lib.sh"
added="mkdir -p /opt/Velko/vpzz && pkgadd -d '$DIST_TREE' ARVTvpzz >/dev/null"
app=/opt/Velko/vpzz

# --- The upgrade's sequence: register, copy, complete. ---
printf 'new queue tool\n' >"$scratch/new"
sandbox_svr4 --setup-cmd "$added" --copy "$scratch/new:/tmp/new" --stdout "$scratch/out" \
    --manifest "$scratch/man:$app/vpqadmin,$app/vpnew,$app/newdir,$app/lnk" \
    --copy-out /var/sadm:"$scratch/sadm" -- sh -c '
    f=/usr/sbin/installf a=/opt/Velko/vpzz
    $f -c none ARVTvpzz $a/vpqadmin f 0755 root bin 1>/dev/null 2>/dev/null; echo "registered=$?"
    cp /tmp/new $a/vpqadmin
    $f -c none ARVTvpzz $a/vpnew f 0750 root lp; echo "new=$?"
    cp /tmp/new $a/vpnew
    $f ARVTvpzz $a/newdir d 0700 lp lp; echo "dir=$?"
    stat -c "made at once %a %U %G" $a/newdir
    $f ARVTvpzz $a/lnk=vpqadmin s; echo "link=$?"
    $f -f ARVTvpzz; echo "complete=$?"'
expect "register and complete" "$(tr '\n' ' ' <"$scratch/out")" \
    "registered=0 new=0 dir=0 made at once 700 lp lp link=0 complete=0 "
sum=$(sum -s <"$scratch/new" | cut -d' ' -f1)
size=$(stat -c %s "$scratch/new")
contents=$(cat "$scratch/sadm/install/contents")
expect_match "replaced file registered with its new size and checksum" "$contents" \
    "^$app/vpqadmin f none 0755 root bin $size $sum [0-9]+ ARVTvpzz$"
expect_match "added file registered" "$contents" "^$app/vpnew f none 0750 root lp $size $sum [0-9]+ ARVTvpzz$"
expect_match "directory registered" "$contents" "^$app/newdir d none 0700 lp lp ARVTvpzz$"
expect_match "link registered" "$contents" "^$app/lnk=vpqadmin s none ARVTvpzz$"
expect "objects completed on disk" "$(cut -f1-5,7 "$scratch/man" | sed 's/\t/ /g')" "$(cat <<WANT
$app/lnk l 0777 root root vpqadmin
$app/newdir d 0700 lp lp -
$app/vpnew f 0750 root lp -
$app/vpqadmin f 0755 root bin -
WANT
)"
expect "nothing left pending" "$(ls "$scratch/sadm/pkg/ARVTvpzz")" "$(printf 'install\npkginfo')"

# --- A file still missing at completion stays pending until it is there. ---
sandbox_svr4 --setup-cmd "$added" --stdout "$scratch/out" --stderr "$scratch/err" -- sh -c '
    installf ARVTvpzz /opt/Velko/vpzz/ghost f 0644 root root
    installf -f ARVTvpzz; echo "missing=$?"
    cat /var/sadm/pkg/ARVTvpzz/installf.pending
    echo boo >/opt/Velko/vpzz/ghost
    installf -f ARVTvpzz; echo "present=$?"
    test -e /var/sadm/pkg/ARVTvpzz/installf.pending || echo "none pending"'
expect "missing, then completed" "$(tr '\n' ' ' <"$scratch/out")" \
    "missing=1 f none /opt/Velko/vpzz/ghost 0644 root root present=0 none pending "
expect_match "missing object reported" "$(cat "$scratch/err")" "ghost does not exist; /opt/Velko/vpzz/ghost stays pending"

# --- Refusals: status and message (run one after another in one sandbox). ---
cat >"$scratch/cases" <<'CASES'
unknown package|1|package <NOPKG> is not installed|NOPKG /opt/x f
unknown package, -f|1|package <NOPKG> is not installed|-f NOPKG
missing object without a type|1|does not exist; name its type|ARVTvpzz /opt/nothing
relative path|2|PATH must be absolute|ARVTvpzz opt/x f
path leading up|2|component|ARVTvpzz /opt/../etc/x f
bad type|2|TYPE must be one of|ARVTvpzz /opt/x q
bad mode|2|bad mode 0999|ARVTvpzz /opt/x f 0999 root root
mode without owner and group|2|give MODE, OWNER and GROUP together|ARVTvpzz /opt/x f 0644
unknown user|2|no user nosuchuser|ARVTvpzz /opt/x f 0644 nosuchuser root
link without target|2|links, and only links|ARVTvpzz /opt/x s
bad class|2|bad class name a.b|-c a.b ARVTvpzz /opt/x f
no package|2|no package named|
bad package name|2|not a valid package name|1abc /opt/x f
-f with a path|2|-f takes only the package|-f ARVTvpzz /opt/x
unknown option|2|unknown option|-z ARVTvpzz /opt/x f
CASES
sandbox_svr4 --setup-cmd "$added" --stdin "$scratch/cases" --stdout "$scratch/out" -- sh -c '
    while IFS="|" read -r name status message args; do
        eval "installf $args" 2>/tmp/err </dev/null
        echo "$name|$?|$(head -n 1 /tmp/err)"
    done'
while IFS='|' read -r name status message args; do
    line=$(grep -F -- "$name|" "$scratch/out" | head -n 1)
    expect "$name: status" "$(echo "$line" | cut -d'|' -f2)" "$status"
    expect_match "$name: message" "$(echo "$line" | cut -d'|' -f3)" "^installf: ERROR: .*$message"
done <"$scratch/cases"
finish
