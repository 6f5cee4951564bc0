# The job's texts (options, titles, file lists) are split into words where a
# case needs several, but never expanded as file name patterns: an option "*"
# of a print job is not the list of the files in the current directory.
set -f
# The last word of the flags file that names a print subsystem.
flConfig=
for Word in $CfgFlags
do
    case "$Word" in
    LPRng|V5|AIX|BSD|CUPS) flConfig=$Word ;;
    esac
done
NL='
'

# Writes its argument as one line, whatever characters it holds.
Line()
{
    cat <<EndOfLine
$1
EndOfLine
}

# The job as System V lp and CUPS describe it: the printer and the title as
# the case has them, then the job's own arguments (request id, user, title,
# copies, options, files). Sets and exports PATH and the VPrint variables.
SetJobVariables()
{
    VPrintPrinter=$1
    VPrintTitle=$2
    VPrintRequest_id=$3
    VPrintUser_name=$4
    VPrintCopies=$6
    VPrintOption_list=$7
    export PATH VPrintPrinter VPrintRequest_id VPrintUser_name VPrintTitle VPrintCopies VPrintOption_list
}

# Reads LPRng's filter options: lpd glues each letter to its value and passes
# them in an order of its own; the letters not used here are passed over.
# Sets LpdQueue (-P), SPOOL_DIR (-d), LpdUser (-n), LpdHost (-h) and
# LpdWords: one line "-oOPTION" for each option of -Z, then one line for each
# data file of -e, relative to lpd's spool directory (-d, else the current
# directory). An empty -Z leaves the other values as they are.
# shellcheck disable=SC2034 # not every script reads every value
ReadLpdOptions()
{
    LpdQueue=
    SPOOL_DIR=
    LpdUser=
    LpdHost=
    DataFiles=
    Options=
    for Arg
    do
        case "$Arg" in
        -P*) LpdQueue=${Arg#-P} ;;
        -d*) SPOOL_DIR=${Arg#-d} ;;
        -e*) DataFiles=${Arg#-e} ;;
        -Z*) Options=${Arg#-Z} ;;
        -n*) LpdUser=${Arg#-n} ;;
        -h*) LpdHost=${Arg#-h} ;;
        esac
    done
    LpdWords=
    SavedIFS=$IFS
    IFS=,
    for Option in $Options
    do
        [ -z "$Option" ] || LpdWords="$LpdWords-o$Option$NL"
    done
    for File in $DataFiles
    do
        case "$File" in
        "") ;;
        /*) LpdWords="$LpdWords$File$NL" ;;
        *) LpdWords="$LpdWords${SPOOL_DIR:-$(pwd)}/$File$NL" ;;
        esac
    done
    IFS=$SavedIFS
}
