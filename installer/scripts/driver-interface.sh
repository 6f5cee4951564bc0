ToolPath="%s"
CfgFlags=$(cat "${ToolPath}/.%sp_cfg" 2>/dev/null)
# common.sh

# The files of the graphical toolkit the driver loads.
SetToolkitFiles()
{
    PANGO_RC_FILE="${ToolPath}/lib/gtk/modules/etc/pango/pangorc"
    GTK_IM_MODULE_FILE="${ToolPath}/lib/gtk/modules/etc/gtk-2.0/gtk.immodules"
    GDK_PIXBUF_MODULE_FILE="${ToolPath}/lib/gtk/modules/etc/gtk-2.0/gdk-pixbuf.loaders"
    export PANGO_RC_FILE GTK_IM_MODULE_FILE GDK_PIXBUF_MODULE_FILE
}

# Every case ends with the driver's status: a job it could not take is
# reported to the print subsystem, and the driver's messages go to the
# subsystem's log (standard error); standard output is the printer.
case "${flConfig:-V5}" in
AIX)
    # AIX queue backend.
    cd "${ToolPath}" || exit 1
    SetToolkitFiles
    "${ToolPath}/vpdrv" -f AIX "$@" >&2
    ;;
LPRng|BSD)
    # LPRng and BSD lpd filter: the job's data are the files of -e in lpd's
    # spool directory, never the name the user gave (-f).
    VPrintFileSourceDir=$(pwd)
    export VPrintFileSourceDir
    ReadLpdOptions "$@"
    PRINTER=${LpdQueue:-${PRINTER:-}}
    UserName=
    [ -z "$LpdUser" ] || UserName="-u $LpdUser"
    VPrintHost_name=$LpdHost
    export UserName VPrintHost_name
    OldIFS=$IFS
    IFS=$NL
    # shellcheck disable=SC2086 # one word a line
    set -- $LpdWords
    IFS=$OldIFS
    cd "${ToolPath}" || exit 1
    # A job that failed ends with status 1, which lpd retries and shows as an
    # error; its other statuses would remove the job or stop the queue.
    "${ToolPath}/vpdrv" "-d${PRINTER}" "$@" >&2 || exit 1
    exit 0
    ;;
V5)
    # System V lp interface: the printer is the name this script runs under.
    PATH="/usr/sbin:/usr/bin:/bin"
    PRINTER=$(basename "$0")
    VPrintRequest_id="-o JobID=$1"
    UserName="-u$(Line "$2" | sed "s/@.*//")"
    Title=$(Line "-t $3" | sed "s/###[ 0-9A-z#].*/-t /")
    # vpdrv gets the title as one word, without the tail.
    TitleText=$(Line "$3" | sed "s/###[ 0-9A-z#].*//")
    VPrintCopies="-oCopies=$4"
    OptList="$5"
    export PATH PRINTER VPrintRequest_id UserName Title VPrintCopies OptList
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    SetToolkitFiles
    # The options as -o words; none at all when there are none, for a bare
    # -o would take the job's first file as its value.
    OptionList=
    case $(uname -s) in
    HP-UX)
        OptionList=$(Line "$OptList" | sed "s/ -oBSD[A-z0-9].*//g" | sed "s/ / -o/g")
        ;;
    SunOS)
        LD_LIBRARY_PATH="${ToolPath}/lib:${ToolPath}/lib/gtk:/lib:/usr/lib"
        OptionList=$(Line "$OptList" | sed "s/flist=['A-z0-9].*//g" | sed "s/ / -o/g")
        export LD_LIBRARY_PATH
        ;;
    esac
    if [ -n "$OptionList" ]; then OptionList=" -o$OptionList"; fi
    export OptionList
    DISPLAY=${DISPLAY:-:0.0}
    export DISPLAY
    cd "${ToolPath}" || exit 1
    # shellcheck disable=SC2086 # the options are several words
    "${ToolPath}/vpdrv" "-d${PRINTER}" "$VPrintCopies" "$UserName" -t "$TitleText" $OptionList "$@" >&2
    ;;
CUPS)
    # CUPS filter: the printer comes from the environment.
    PATH="/usr/sbin:/usr/bin:/bin"
    # vpdrv gets the user and the title as one word each.
    UserText=$(Line "$2" | sed 's/"//g')
    TitleText=$(Line "$3" | sed 's/"//g')
    UserName="-u $UserText"
    Title="-t $TitleText"
    Copies="-oCopies=$4"
    # No options, no -o: a bare one would take the job's first file.
    OptionList=
    if [ -n "$5" ]; then
        OptionList="-o $(Line "$5" | sed 's/ / -o /g' | sed 's/"//g')"
    fi
    if [ $# -ge 5 ]; then shift 5; else set --; fi
    cd "${ToolPath}" || exit 1
    SetToolkitFiles
    DISPLAY=${DISPLAY:-:0.0}
    export DISPLAY
    # shellcheck disable=SC2086 # the options are several words
    "${ToolPath}/vpdrv" "-d${PRINTER}" "$Copies" -u "$UserText" -t "$TitleText" $OptionList "$@" >&2
    ;;
esac
