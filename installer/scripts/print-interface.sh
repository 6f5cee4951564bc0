ToolPath="%s"
# The job's texts (options, titles, file lists) are split into words where a
# case needs several, but never expanded as file name patterns: an option "*"
# of a print job is not the list of the files in the current directory.
set -f
CfgFlags=$(cat "${ToolPath}/.vp_cfg" 2>/dev/null)
# The last word of the flags file that names a print subsystem.
flConfig=
for Word in $CfgFlags
do
    case "$Word" in
    LPRng|V5|AIX|BSD|CUPS) flConfig=$Word ;;
    esac
done

# Writes its argument as one line, whatever characters it holds.
Line()
{
    cat <<EndOfLine
$1
EndOfLine
}

case "${flConfig:-V5}" in
AIX)
    # AIX queue backend: the AIX interface takes the job as it comes.
    cd "${ToolPath}" || exit 1
    "${ToolPath}/AixInterface" "$@"
    ;;
BSD)
    # BSD lpd filter: the current directory is the queue's spool directory.
    VPrintQueue=$(pwd)
    VPrintPrinter=$(basename "$VPrintQueue")
    "${ToolPath}/vpr%stty" "-d$VPrintPrinter" -f >%s.log 2>&1
    ;;
LPRng)
    # LPRng filter: lpd passes the job's values as options, each letter glued
    # to its value, in an order of its own; letters not used here are passed
    # over. The job's data are the files of -e in lpd's spool directory (-d).
    VPrintFileSourceDir=$(pwd)
    export VPrintFileSourceDir
    VPrintQueue=
    SPOOL_DIR=
    DataFiles=
    Options=
    VPrintUser_name=
    VPrintHost_name=
    for Arg
    do
        case "$Arg" in
        -P*) VPrintQueue=${Arg#-P} ;;
        -d*) SPOOL_DIR=${Arg#-d} ;;
        -e*) DataFiles=${Arg#-e} ;;
        -Z*) Options=${Arg#-Z} ;;
        -n*) VPrintUser_name=${Arg#-n} ;;
        -h*) VPrintHost_name=${Arg#-h} ;;
        esac
    done
    VPrintQueue=${VPrintQueue:-$PRINTER}
    export VPrintUser_name VPrintHost_name
    # One -o word for each option, one word for each data file.
    OldIFS=$IFS
    IFS=,
    set --
    for Option in $Options
    do
        [ -z "$Option" ] || set -- "$@" "-o$Option"
    done
    for File in $DataFiles
    do
        case "$File" in
        "") ;;
        /*) set -- "$@" "$File" ;;
        *) set -- "$@" "${SPOOL_DIR:-$VPrintFileSourceDir}/$File" ;;
        esac
    done
    IFS=$OldIFS
    cd "${ToolPath}" || exit 1
    # Standard output is the printer: the program's words go to lpd's log.
    # A job that failed ends with status 1, which lpd retries and shows as an
    # error; its other statuses would remove the job or stop the queue.
    "${ToolPath}/vprvpzztty" "-d${VPrintQueue}" -f "$@" >&2 || exit 1
    exit 0
    ;;
V5)
    # System V lp interface: the printer is the name this script runs under.
    PATH="/usr/sbin:/usr/bin"
    VPrintPrinter=$(basename "$0")
    VPrintRequest_id="$1"
    VPrintUser_name="$2"
    VPrintTitle=$(Line "$3" | sed "s/###[ 0-9A-z#].*//")
    VPrintCopies="$4"
    VPrintOption_list="$5"
    export PATH VPrintPrinter VPrintRequest_id VPrintUser_name VPrintTitle VPrintCopies VPrintOption_list
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    "${ToolPath}/vpr%stty" "-d$VPrintPrinter" -i "$@" >&2
    ;;
CUPS)
    # CUPS filter: the printer comes from the environment.
    PATH="/usr/sbin:/usr/bin"
    VPrintPrinter="$PRINTER"
    VPrintRequest_id="$1"
    VPrintUser_name="$2"
    VPrintTitle="$3"
    VPrintCopies="$4"
    VPrintOption_list="$5"
    export PATH VPrintPrinter VPrintRequest_id VPrintUser_name VPrintTitle VPrintCopies VPrintOption_list
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    "${ToolPath}/vpr%stty" "-d$VPrintPrinter" -i "$@" >&2
    ;;
esac
