#!/bin/sh
# The package's programs, installed by pkgadd in the sandbox: the job
# programs store jobs with their arguments, the filter rewrites text, the
# queue tool keeps its database and cleans the spool, VPQ and VPRM list and
# remove jobs, vpadmin reports, and every run is in the activity log.
. "$(dirname "$0")/testbed_lib.sh"
if [ "${1-}" != inside ]; then
    sandbox_svr4 --setup-cmd "mkdir -p /opt/Velko/vpzz && pkgadd -d '$DIST_TREE' ARVTvpzz >/dev/null &&
        cp -p '$DIST_TREE'/vprint '$DIST_TREE'/VPQ '$DIST_TREE'/VPRM /opt/Velko/vpzz &&
        mkdir -m 777 /opt/Velko/vpzz/log && mkdir -p /var/spool/Velko/vpzz/__vpa_download__" \
        -- sh "$0" inside
    exit $?
fi

app=/opt/Velko/vpzz spool=/var/spool/Velko/vpzz
unset PRINTER VPRINTER VPrintFileSourceDir
printf 'first job\n' >/tmp/job1
args() { grep -v '^env=PATH' "$spool/$1.args" | tr '\n' ' '; }

# --- Job programs: table of command, request id and recorded arguments. ---
while IFS='|' read -r name command id recorded; do
    out=$(eval "$command" </tmp/job1 2>&1)
    expect "$name: request id" "$out" "request id is $id (1 file(s))"
    expect "$name: job data" "$(cat "$spool/$(echo "$id" | sed 's,-\([0-9]*\)$,/\1,').job")" "first job"
    expect "$name: arguments" "$(args "$(echo "$id" | sed 's,-\([0-9]*\)$,/\1,')")" "$recorded"
done <<'CASES'
print program, System V|VPrintTitle=T VPrintUser_name=bob $app/vprvpzztty -dlp0 -i /tmp/job1|lp0-1|program=vprvpzztty printer=lp0 arg=-dlp0 arg=-i arg=/tmp/job1 file=/tmp/job1 env=VPrintTitle=T env=VPrintUser_name=bob status=complete 
print program, job on standard input|$app/vprvpzztty -dlp0 -f|lp0-2|program=vprvpzztty printer=lp0 arg=-dlp0 arg=-f status=complete 
driver with options|$app/vpdrv -dlp1 -oCopies=2 -u bob -tTitle /tmp/job1|lp1-1|program=vpdrv printer=lp1 arg=-dlp1 arg=-oCopies=2 arg=-u arg=bob arg=-tTitle arg=/tmp/job1 option=-oCopies=2 option=-ubob option=-tTitle file=/tmp/job1 status=complete 
driver for AIX, default printer|$app/vpdrv -f AIX /tmp/job1|lp-1|program=vpdrv printer=lp subsystem=AIX arg=-f arg=AIX arg=/tmp/job1 file=/tmp/job1 status=complete 
AIX back end, printer from PRINTER|PRINTER=aixq $app/AixInterface|aixq-1|program=AixInterface printer=aixq env=PRINTER=aixq status=complete 
print command, relative name|cd / && VPRINTER=home VPrintFileSourceDir=/tmp $app/vprint job1|home-1|program=vprint printer=home arg=job1 file=/tmp/job1 env=VPrintFileSourceDir=/tmp status=complete 
CASES

while IFS='|' read -r name command status message; do
    out=$(eval "$command" 2>&1 </dev/null)
    expect "$name: status" "$?" "$status"
    expect_match "$name: message" "$out" "$message"
done <<'CASES'
printer name leading out|$app/vprvpzztty -d../evil /tmp/job1|2|bad printer name '\.\./evil'
printer option without a name|$app/vpdrv -d|2|-d needs a printer name
unreadable job file|$app/vprvpzztty -dlp0 /nonexistent|1|cannot read /nonexistent
filter, unreadable file|$app/vsf /nonexistent|1|vsf: cannot read /nonexistent
VPRM, unknown job|$app/VPRM lp0-99|1|cannot remove lp0-99
VPRM, malformed id|$app/VPRM lp0|2|bad request id 'lp0'
queue tool, unknown command|$app/vpqadmin -x|2|usage: vpqadmin
queue tool, help|$app/vpqadmin --help|0|^usage: vpqadmin
queue tool, version|$app/vpqadmin --version|0|^vpqadmin \(velko\) 4\.30\.33$
queue tool, bad queue|$app/vpqadmin -add ../q|2|bad queue name
vpadmin, bad option|$app/vpadmin -x|2|usage: vpadmin
CASES
expect "nothing outside the spool directory" "$(ls -A /var/spool/Velko)" vpzz
expect_match "an incomplete job says so" "$(cat $spool/lp0/3.args)" "^status=incomplete$"

# --- The filter. ---
expect "filter: CR LF line ends, form feed at the end" "$(printf 'a\nb\n' | $app/vsf -w80 | od -An -c | tr -s ' ')" \
    " a \\r \\n b \\r \\n \\f"

# --- Listing and removing jobs. ---
expect "VPQ lists by printer and number" "$($app/VPQ | cut -f1,3 | tr '\t\n' ': ')" \
    "aixq-1:AixInterface home-1:vprint lp-1:vpdrv lp0-1:vprvpzztty lp0-2:vprvpzztty lp0-3:vprvpzztty lp1-1:vpdrv "
expect "VPRM removes a job" "$($app/VPRM lp0-1) / $($app/VPQ -dlp0 | cut -f1 | tr '\n' ' ')" "VPRM: removed lp0-1 / lp0-2 lp0-3 "

# --- The queue tool. ---
db=$app/db/que.vdb
while IFS='|' read -r name command output; do
    expect "$name" "$(eval "$command" 2>&1 | tr '\n' ' ')" "$output"
done <<'CASES'
upgrade creates the database, not writable by others|umask 022 && $app/vpqadmin -upgrade && stat -c %a $db| vpqadmin: queue database /opt/Velko/vpzz/db/que.vdb created (0 queues) 644 
add a queue, the mode kept|umask 000 && $app/vpqadmin -add q1 && test -d $spool/q1 && $app/vpqadmin -list && stat -c %a $db|vpqadmin: queue q1 added q1 644 
upgrade keeps a current one|$app/vpqadmin -upgrade| vpqadmin: queue database /opt/Velko/vpzz/db/que.vdb is up to date (1 queues) 
upgrade converts the first text format|printf 'old1\nold2\n../bad\n' >$db && $app/vpqadmin -upgrade && $app/vpqadmin -list| vpqadmin: queue database /opt/Velko/vpzz/db/que.vdb converted (2 queues) vpqadmin: old entry '../bad' names no queue and was left out old1 old2 
upgrade converts the second text format|printf '# Velko vpzz queue database\nformat=2\nqueue=q.1\nqueue=old1\n' >$db && $app/vpqadmin -upgrade && $app/vpqadmin -list && head -c 5 $db| vpqadmin: queue database /opt/Velko/vpzz/db/que.vdb converted (2 queues) q.1 old1 TVDBA
the older formats are read where they lie|printf 'old1\nold2\n' >$db && $app/vpqadmin -list|vpqadmin: queue database /opt/Velko/vpzz/db/que.vdb converted (2 queues) old1 old2 
remove a queue|$app/vpqadmin -remove old1 && $app/vpqadmin -list|vpqadmin: queue old1 removed old2 
clean removes stale files only|touch $spool/__vpa_download__/a $spool/b.tmp && mkdir $spool/__vpa_download__/d && $app/vpqadmin -clean && ls -A $spool/__vpa_download__ && ls $spool/lp0| vpqadmin: removed 3 stale files 2.args 2.job 3.args 3.job 
vpadmin reports the state|printf ' V5 CUPS ' >$app/.vp_cfg && $app/vpadmin|Velko vpzz 4.30.33 application directory: /opt/Velko/vpzz print subsystem: CUPS queues: old2 jobs waiting: 6 
CASES

expect_match "activity log records each run" "$(cat $app/log/activity.log)" \
    "^[0-9-]{10} [0-9:]{8} vprvpzztty -dlp0 -i /tmp/job1$"
expect "activity log has a line per run" "$(wc -l <$app/log/activity.log)" 34
finish
