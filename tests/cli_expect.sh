# cli_expect.sh - what the command-line tests of the tools share (sourced):
# a private temporary working directory and checks of a command's exit
# status and output. The sourcing test ends with `finish`.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0 failed=0
matches() {
    local text
    text=$(cat "$1"; printf x)
    text=${text%x}
    [[ $text =~ $2 ]]
}
# expect STATUS OUTPUT-PATTERN STDERR-PATTERN -- COMMAND...: runs the command
# and checks its exit status and that stdout and stderr match the patterns
# (extended regular expressions over the whole text, newlines included; an
# empty pattern asks for no output at all).
expect() {
    local want=$1 out_pat=$2 err_pat=$3
    shift 4
    "$@" >out 2>err
    local got=$?
    local ok=1
    [ "$got" = "$want" ] || ok=0
    if [ -z "$out_pat" ]; then [ ! -s out ] || ok=0; else matches out "$out_pat" || ok=0; fi
    if [ -z "$err_pat" ]; then [ ! -s err ] || ok=0; else matches err "$err_pat" || ok=0; fi
    if ((ok)); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $* (status $got, wanted $want)"
        echo "--- stdout:"; cat out; echo "--- stderr:"; cat err
    fi
}
# check_that DESCRIPTION COMMAND...: a condition that must hold.
check_that() {
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
finish() {
    echo "$passed passed, $failed failed"
    ((failed == 0))
}
