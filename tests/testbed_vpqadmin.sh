#!/bin/sh
# The queue tool's menus in a real pseudo-terminal (tests/vpqadmin_pty.cpp),
# run in the sandbox with the tool (and its help pages) installed at
# /opt/Velko/vpzz, so that the spool directories it makes are the sandbox's
# own.
. "$(dirname "$0")/testbed_lib.sh"
. "$(dirname "$0")/need.sh"
need "the queue tool's terminal test" tmux:tmux || exit 1
sandbox --setup-cmd "mkdir -p /opt/Velko/vpzz/db /opt/Velko/vpzz/help &&
    cp '$VPQADMIN' /opt/Velko/vpzz/vpqadmin && cp '$VPQADMIN_HELP' /opt/Velko/vpzz/help/ &&
    touch /opt/Velko/vpzz/.pty_sandbox" -- "$VPQADMIN_PTY"
