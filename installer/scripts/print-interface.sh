ToolPath="%s"
CfgFlags=$(cat "${ToolPath}/.vp_cfg" 2>/dev/null)
# common.sh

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
    # LPRng filter: the job's data are the files of -e in lpd's spool
    # directory, never the name the user gave (-f).
    VPrintFileSourceDir=$(pwd)
    export VPrintFileSourceDir
    ReadLpdOptions "$@"
    VPrintQueue=${LpdQueue:-$PRINTER}
    VPrintUser_name=$LpdUser
    VPrintHost_name=$LpdHost
    export VPrintUser_name VPrintHost_name
    OldIFS=$IFS
    IFS=$NL
    # shellcheck disable=SC2086 # one word a line
    set -- $LpdWords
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
    SetJobVariables "$(basename "$0")" "$(Line "$3" | sed "s/###[ 0-9A-z#].*//")" "$@"
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    "${ToolPath}/vpr%stty" "-d$VPrintPrinter" -i "$@" >&2
    ;;
CUPS)
    # CUPS filter: the printer comes from the environment.
    PATH="/usr/sbin:/usr/bin"
    SetJobVariables "$PRINTER" "$3" "$@"
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    "${ToolPath}/vpr%stty" "-d$VPrintPrinter" -i "$@" >&2
    ;;
esac
