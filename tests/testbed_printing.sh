#!/bin/sh
# Jobs printed through the installed interface scripts by a real print
# subsystem, inside the sandbox:
#   lprng  Debian's LPRng: lpd on its local socket only (no TCP port), one
#          queue for each script as its :if= filter;
#   cups   Debian's CUPS: cupsd on its local socket only, one queue for each
#          script as its filter, printing to a file: device;
#   v5     the scripts called as System V lp calls an interface program, as
#          the user lp.
# The packages (fetched into the build tree by tests/print_packages.sh, the
# test print_packages_KIND) are unpacked into the sandbox only. The package's
# own programs store each job with what they received; every job must arrive
# whole, with its queue, options, title, user and data, and a job that cannot
# be stored must end as an error in the subsystem, never as done.
#
# Usage (CTest): testbed_printing.sh lprng|cups|v5, with SANDBOX, BUILD_DIR,
# INSTALLER_STEP, PROGRAMS (the package's programs) and PRINT_PACKAGES (the
# directory of the fetched packages) in the environment.
. "$(dirname "$0")/testbed_lib.sh"
kind=${1-}
case $kind in
    lprng | cups | v5) ;;
    *) echo "usage: $0 lprng|cups|v5" >&2; exit 2 ;;
esac
if [ "${2-}" != inside ]; then
    if [ "$kind" != v5 ] && [ ! -f "$PRINT_PACKAGES/$kind/packages" ]; then
        echo "FAIL: the $kind packages are not in $PRINT_PACKAGES/$kind: they could not be fetched" \
            "(see the test print_packages_$kind; it needs apt-get and the Debian archive)"
        exit 1
    fi
    sandbox -- sh "$0" "$kind" inside
    exit $?
fi
# The daemons get a network of their own besides: even a port opened by
# mistake would be no port of this machine's.
if [ "${3-}" != own-network ]; then
    if unshare --net true 2>/dev/null; then
        exec unshare --net -- sh "$0" "$kind" inside own-network
    fi
    echo "note: no network namespace here; the daemons are set to local sockets only"
fi

app=/opt/Velko/vpzz
spool=/var/spool/Velko/vpzz
debs=$PRINT_PACKAGES/$kind
export VELKO_TARGET=/opt

# wait_for SECONDS COMMAND...: until COMMAND succeeds; false when it never did.
wait_for() {
    limit=$(($1 * 10))
    shift
    n=0
    until "$@" >/dev/null 2>&1; do
        n=$((n + 1))
        [ "$n" -lt "$limit" ] || return 1
        sleep 0.1
    done
}

# job QUEUE N: what the package's program recorded for the queue's job N.
job() { cat "$spool/$1/$2.args" 2>/dev/null; }
# has NAME TEXT LINE...: each LINE is a whole line of TEXT.
has() {
    name=$1 text=$2
    shift 2
    for line; do
        if printf '%s\n' "$text" | grep -qxF -- "$line"; then ok "$name: $line"; else
            fail "$name: no line '$line' in:"; printf '%s\n' "$text" | sed 's/^/    /'
        fi
    done
}
# hasnt NAME TEXT PATTERN: no line of TEXT matches PATTERN (grep -E).
hasnt() {
    if printf '%s\n' "$2" | grep -qE -- "$3"; then
        fail "$1: /$3/ in:"; printf '%s\n' "$2" | sed 's/^/    /'
    else ok "$1"; fi
}

unpack() {
    while read -r deb; do
        dpkg-deb --fsys-tarfile "$debs/$deb" | tar -x --keep-directory-symlink -C / || return 1
    done <"$debs/packages"
}

# The package as the installer leaves it: programs, flags file, scripts, spool.
install_package() {
    mkdir -p "$app" && chmod 755 /opt/Velko "$app" || return 1
    for p in vprvpzztty vpdrv vsf AixInterface; do cp "$PROGRAMS/$p" "$app/" || return 1; done
    "$INSTALLER_STEP" flags >/dev/null && "$INSTALLER_STEP" scripts /var/spool/Velko >/dev/null &&
        "$INSTALLER_STEP" spooltree >/dev/null
}

printf 'first job\n' >/tmp/job1
mkdir -p /tmp/user && printf 'relative job\n' >/tmp/user/rel.txt
printf 'private job\n' >/tmp/private && chmod 600 /tmp/private

case $kind in
lprng)
    unpack || { fail "unpacking LPRng"; finish; }
    mkdir -p /var/run/lprng && chown daemon:daemon /var/run/lprng
    # The local socket only: no TCP port is listened on or connected to.
    printf 'lpd_listen_port=off\nunix_socket_path=/var/run/lprng/socket\n' >>/etc/lprng/lpd.conf
    : >/etc/printcap
    for q in pq:VelkoPrintvpzz dq:v4DriverScript fq:VelkoVSF badq:VelkoPrintvpzz; do
        name=${q%%:*}
        printf '%s:lp=/tmp/%s.out:if=%s/%s:sd=/var/spool/lpd/%s:sh:mx=0\n' \
            "$name" "$name" "$app" "${q#*:}" "$name" >>/etc/printcap
        : >"/tmp/$name.out" && chmod 666 "/tmp/$name.out"
    done
    checkpc -f >/dev/null 2>&1
    install_package || { fail "installing the package"; finish; }
    expect "flags file" "$(cat "$app/.vp_cfg")" " LPRng "
    expect "spool tree group" "$(stat -c '%a %G' "$spool")" "775 daemon"
    /usr/sbin/lpd -F >/tmp/lpd.log 2>&1 &
    wait_for 10 test -S /var/run/lprng/socket || { fail "lpd did not start: $(cat /tmp/lpd.log)"; finish; }
    expect "no TCP port" "$(ss -ltnp 2>/dev/null | grep -c lpd)" 0

    lpr -Ppq -Zduplex,a4 -J 'Report one' /tmp/job1
    echo 'piped job' | lpr -Ppq
    (cd /tmp/user && lpr -Ppq rel.txt)
    lpr -Ppq /tmp/private
    lpr -Pdq -Zcopies=2 /tmp/job1
    lpr -Pfq /tmp/job1
    printf 'a\nb\n' | lpr -Pfq
    # Every job is done when no queue has a printable job left.
    idle() { for q; do lpq -P"$q" | grep -q 'no printable jobs' || return 1; done; }
    wait_for 30 idle pq dq fq || fail "jobs still queued: $(lpq -a)"

    has "file with options" "$(job pq 1)" program=vprvpzztty arg=-dpq arg=-f arg=-oduplex arg=-oa4 \
        env=VPrintUser_name=root env=VPrintHost_name=localhost status=complete
    expect "file with options: data" "$(cat "$spool/pq/1.job")" "first job"
    has "standard input, no options" "$(job pq 2)" arg=-dpq arg=-f status=complete
    hasnt "standard input, no options: no -o" "$(job pq 2)" "^arg=-o"
    expect "standard input: data" "$(cat "$spool/pq/2.job")" "piped job"
    expect "relative file: data" "$(cat "$spool/pq/3.job")" "relative job"
    expect "private file: data" "$(cat "$spool/pq/4.job")" "private job"
    has "driver" "$(job dq 1)" program=vpdrv arg=-ddq arg=-ocopies=2 status=complete
    expect "driver: data" "$(cat "$spool/dq/1.job")" "first job"
    expect "filter: printed" "$(od -c /tmp/fq.out | sed 's/  */ /g')" \
        "$(printf 'first job\r\n\fa\r\nb\r\n\f' | od -c | sed 's/  */ /g')"
    expect_match "print queue: done" "$(lpq -Ppq)" "no printable jobs"

    # A job the program cannot store: lpq shows it failed, not done.
    mkdir -p "$spool" && : >"$spool/badq"
    lpr -Pbadq /tmp/job1
    # lpd tries the job again (rank "active(attempt-N)", status "... retry")
    # and finally marks it as an error.
    failed='attempt-[2-9]|[Rr]etry|error'
    wait_for 20 sh -c "lpq -Pbadq | grep -qE '$failed'"
    status=$(lpq -Pbadq)
    printf 'lpq -Pbadq:\n%s\n' "$status" | sed 's/^/    /'
    expect_match "failed job: reported" "$status" "$failed"
    hasnt "failed job: not done" "$status" "^done "
    expect_match "failed job: the program's words in lpd's status" "$(lpq -L -Pbadq)" "cannot use the spool directory"
    ;;
cups)
    unpack || { fail "unpacking CUPS"; finish; }
    getent group lpadmin >/dev/null || groupadd -r lpadmin
    mkdir -p /run/cups /var/spool/cups/tmp /var/cache/cups /var/log/cups /etc/cups/ppd
    chgrp lp /var/spool/cups /var/spool/cups/tmp /var/cache/cups /etc/cups/ppd
    chmod 710 /var/spool/cups && chmod 1770 /var/spool/cups/tmp
    # The local socket only: no Port or TCP Listen line.
    cat >/etc/cups/cupsd.conf <<'EOF'
LogLevel info
Listen /run/cups/cups.sock
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow localhost
</Location>
EOF
    echo 'FileDevice Yes' >>/etc/cups/cups-files.conf
    /usr/sbin/cupsd -f >/tmp/cupsd.log 2>&1 &
    export CUPS_SERVER=/run/cups/cups.sock
    wait_for 10 lpstat -r || { fail "cupsd did not start: $(cat /tmp/cupsd.log)"; finish; }
    expect "no TCP port" "$(ss -ltnp 2>/dev/null | grep -c cupsd)" 0
    install_package || { fail "installing the package"; finish; }
    expect "flags file" "$(cat "$app/.vp_cfg")" " CUPS "
    expect "spool tree group" "$(stat -c '%a %G' "$spool")" "775 lp"
    for q in pq:VelkoPrintvpzz dq:v4DriverScript fq:VelkoVSF badq:VelkoPrintvpzz; do
        name=${q%%:*}
        sed "s|@FILTER@|$app/${q#*:}|" >"/tmp/$name.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VPZZ.PPD"
*Manufacturer: "Velko"
*Product: "(vpzz)"
*ModelName: "Velko vpzz"
*ShortNickName: "Velko vpzz"
*NickName: "Velko vpzz"
*PSVersion: "(3010.000) 0"
*cupsFilter: "text/plain 0 @FILTER@"
*cupsFilter: "application/octet-stream 0 @FILTER@"
EOF
        : >"/tmp/$name.out" && chmod 666 "/tmp/$name.out"
        lpadmin -p "$name" -E -v "file:///tmp/$name.out" -P "/tmp/$name.ppd" 2>/dev/null \
            || fail "lpadmin $name"
    done

    lp -d pq -t 'Report one' -n 2 -o duplex=on /tmp/job1 >/dev/null
    echo 'piped job' | lp -d pq >/dev/null
    lp -d dq -t 'Driver job' -o media=a4 /tmp/job1 >/dev/null
    wait_for 20 sh -c '[ -z "$(lpstat -o pq dq)" ]' || fail "jobs still pending: $(lpstat -o)"
    # The file: device is written anew for each job.
    lp -d fq /tmp/job1 >/dev/null
    wait_for 20 sh -c '[ -z "$(lpstat -o fq)" ]' || fail "filter job still pending"
    expect "filter, file: printed" "$(od -c /tmp/fq.out | sed 's/  */ /g')" \
        "$(printf 'first job\r\n\f' | od -c | sed 's/  */ /g')"
    printf 'a\nb\n' | lp -d fq >/dev/null
    wait_for 20 sh -c '[ -z "$(lpstat -o fq)" ]' || fail "filter job still pending"
    expect "filter, standard input: printed" "$(od -c /tmp/fq.out | sed 's/  */ /g')" \
        "$(printf 'a\r\nb\r\n\f' | od -c | sed 's/  */ /g')"

    has "file with title, copies, options" "$(job pq 1)" program=vprvpzztty arg=-dpq arg=-i \
        env=VPrintPrinter=pq "env=VPrintTitle=Report one" env=VPrintCopies=2 env=VPrintUser_name=root \
        status=complete
    expect_match "options" "$(job pq 1)" "env=VPrintOption_list=.*duplex=on"
    expect "file: data" "$(cat "$spool/pq/1.job")" "first job"
    expect "standard input: data" "$(cat "$spool/pq/2.job")" "piped job"
    has "driver" "$(job dq 1)" program=vpdrv arg=-ddq arg=-oCopies=1 arg=-u arg=root arg=-t \
        "arg=Driver job" status=complete
    expect_match "driver: options" "$(job dq 1)" "arg=media=a4"
    expect "driver: data" "$(cat "$spool/dq/1.job")" "first job"
    expect "print queue: nothing on the printer" "$(cat /tmp/pq.out)" ""
    expect_match "print queue: jobs completed" "$(lpstat -W completed -o pq | wc -l)" "^2$"

    # A job the program cannot store: stopped with an error, not completed.
    : >"$spool/badq"
    lp -d badq /tmp/job1 >/dev/null
    wait_for 20 sh -c "lpstat -p badq | grep -qi 'filter failed'"
    expect_match "failed job: reported" "$(lpstat -p badq)" "Filter failed"
    expect "failed job: not completed" "$(lpstat -W completed -o badq)" ""
    expect_match "failed job: still held" "$(lpstat -o badq)" "^badq-"
    expect_match "failed job: the program's words in the log" "$(cat /var/log/cups/error_log)" \
        "cannot use the spool directory"
    ;;
v5)
    install_package || { fail "installing the package"; finish; }
    expect "flags file" "$(cat "$app/.vp_cfg")" " V5 "
    expect "spool tree group" "$(stat -c '%a %G' "$spool")" "775 lp"
    mkdir -p /etc/lp/interfaces
    for q in pq:VelkoPrintvpzz dq:v4DriverScript fq:VelkoVSF badq:VelkoPrintvpzz; do
        ln -s "$app/${q#*:}" "/etc/lp/interfaces/${q%%:*}"
    done
    chmod 644 /tmp/job1
    # lp runs the interface as lp: request id, user, title, copies, options, files.
    as_lp() { setpriv --reuid lp --regid lp --clear-groups -- "$@"; }
    as_lp /etc/lp/interfaces/pq pq-7 alice 'Report one ###x' 2 'duplex a4' /tmp/job1 >/tmp/pq.out 2>/tmp/pq.err
    expect "print: status" "$?" 0
    has "print" "$(job pq 1)" program=vprvpzztty arg=-dpq arg=-i env=VPrintRequest_id=pq-7 \
        "env=VPrintTitle=Report one " env=VPrintCopies=2 "env=VPrintOption_list=duplex a4" status=complete
    expect "print: data" "$(cat "$spool/pq/1.job")" "first job"
    expect "print: nothing on the printer" "$(cat /tmp/pq.out)" ""
    expect_match "print: request id in lp's log" "$(cat /tmp/pq.err)" "request id is pq-1"
    as_lp /etc/lp/interfaces/dq dq-8 bob@host 'Driver job' 1 '' /tmp/job1 >/dev/null 2>&1
    has "driver" "$(job dq 1)" program=vpdrv arg=-ddq arg=-oCopies=1 arg=-ubob arg=-t "arg=Driver job" \
        arg=/tmp/job1 status=complete
    hasnt "driver: no bare -o" "$(job dq 1)" "^arg=-o$"
    printf 'a\nb\n' | as_lp /etc/lp/interfaces/fq fq-9 carol t 1 '' >/tmp/fq.out
    expect "filter from standard input: printed" "$(od -c /tmp/fq.out | sed 's/  */ /g')" \
        "$(printf 'a\r\nb\r\n\f' | od -c | sed 's/  */ /g')"
    : >"$spool/badq"
    as_lp /etc/lp/interfaces/badq badq-1 dave t 1 '' /tmp/job1 >/dev/null 2>/tmp/badq.err
    status=$?
    expect_match "failed job: non-zero status" "$status" "^[1-9]"
    expect_match "failed job: the program's words in lp's log" "$(cat /tmp/badq.err)" \
        "cannot use the spool directory"
    ;;
esac
finish
