ToolPath="%s"
CfgFlags=$(cat "${ToolPath}/.%sp_cfg" 2>/dev/null)
SpoolDir="%s"
# common.sh

# The files this run makes are removed however it ends.
StoredFile=
Output=
trap 'rm -f "$StoredFile" "$Output"' 0
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Makes a new file that only this user can read and prints its name.
NewFile()
{
    if command -v mktemp >/dev/null 2>&1; then
        mktemp "${TMPDIR:-/tmp}/VelkoVSF.XXXXXX"
    else
        (umask 077 && set -C && : >"${TMPDIR:-/tmp}/VelkoVSF.$$.$1") &&
            echo "${TMPDIR:-/tmp}/VelkoVSF.$$.$1"
    fi
}

# Stores standard input in the file, all of it or nothing: a job that could
# not be stored whole is not printed in part.
StoreInput()
{
    if ! cat >"$1"; then
        echo "VelkoVSF: cannot store the job in $1" >&2
        return 1
    fi
}

# Runs the filter command until it succeeds, at most ten times: a job that
# keeps failing goes back to the print subsystem with the program's status
# instead of holding the queue for ever. A program that cannot be run at all
# (status 126 or 127) or that was killed (128 and more) is not run again.
# Only the output of the run that succeeded reaches standard output, the
# printer: a run that failed half-way prints no partial copy.
RunUntilDone()
{
    Output=$(NewFile output) || {
        echo "VelkoVSF: cannot make a file for the output in ${TMPDIR:-/tmp}" >&2
        return 1
    }
    Tries=1
    until "$@" >"$Output"
    do
        Status=$?
        if [ $Status -ge 126 ] || [ $Tries -ge 10 ]; then return $Status; fi
        Tries=$((Tries + 1))
    done
    cat "$Output"
}

# The filter command and the job's files; with no files named, the job is on standard input: it is stored first, so
# that a second run of the filter reads it again.
RunOnFiles()
{
    if [ $# -gt 1 ]; then
        RunUntilDone "$@"
        return
    fi
    StoredFile=$(NewFile input) || {
        echo "VelkoVSF: cannot make a file for the job in ${TMPDIR:-/tmp}" >&2
        return 1
    }
    StoreInput "$StoredFile" || return 1
    RunUntilDone "$1" "$StoredFile"
}

case "${flConfig:-V5}" in
AIX)
    # AIX queue backend.
    cd "${ToolPath}" || exit 1
    RunUntilDone "${ToolPath}/%ssf" "$@"
    ;;
BSD)
    # BSD lpd filter: the job arrives on standard input.
    VPrintQueue=$(pwd)
    VPrintPrinter=$(basename "$VPrintQueue")
    StoredFile="${SpoolDir}/${VPrintPrinter}/${VPrintPrinter}.$$"
    StoreInput "$StoredFile" || exit 1
    RunUntilDone "${ToolPath}/%ssf" "$StoredFile"
    ;;
LPRng)
    # LPRng filter: lpd passes the job's values as options with their
    # letters; the job's data are the files of -e in lpd's spool directory
    # (-d), else standard input, which is stored in that directory first. The
    # name of -f is the one the user gave, for the banner only: it may be
    # relative to the user's directory or readable by the user alone, and is
    # never read again.
    VPrintQueue=$(pwd)
    VPrintPrinter=$(basename "$VPrintQueue")
    SPOOL_DIR=
    DataFiles=
    while getopts ":A:C:D:F:H:J:L:N:P:Q:Z:a:b:d:e:f:h:j:k:l:n:s:t:w:x:y:" Option
    do
        case "$Option" in
        d) SPOOL_DIR=$OPTARG ;;
        e) DataFiles=$OPTARG ;;
        *) ;;
        esac
    done
    OldIFS=$IFS
    IFS=,
    set --
    for File in $DataFiles
    do
        case "$File" in
        "") ;;
        /*) set -- "$@" "$File" ;;
        *) set -- "$@" "${SPOOL_DIR:-$VPrintQueue}/$File" ;;
        esac
    done
    IFS=$OldIFS
    for File
    do
        if [ ! -r "$File" ]; then set --; break; fi
    done
    if [ $# -eq 0 ]; then
        StoredFile="${SPOOL_DIR:-$VPrintQueue}/${VPrintPrinter}.$$"
        StoreInput "$StoredFile" || exit 1
        set -- "$StoredFile"
    fi
    # A job that failed ends with status 1, which lpd retries and shows as an
    # error; its other statuses would remove the job or stop the queue.
    RunUntilDone "${ToolPath}/%ssf" "$@" || exit 1
    ;;
V5)
    # System V lp interface: the printer is the name this script runs under.
    PATH="/usr/sbin:/usr/bin"
    SetJobVariables "$(basename "$0")" "$3" "$@"
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    RunOnFiles "${ToolPath}/%ssf" "$@"
    ;;
CUPS)
    # CUPS filter: the printer comes from the environment.
    PATH="/usr/sbin:/usr/bin"
    SetJobVariables "$PRINTER" "$3" "$@"
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    RunOnFiles "${ToolPath}/%ssf" "$@"
    ;;
esac
