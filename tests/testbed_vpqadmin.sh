#!/bin/sh
# The queue tool's menus in a real pseudo-terminal (tests/vpqadmin_pty.cpp),
# run in the sandbox with the tool installed at /opt/Velko/vpzz, so that the
# spool directories it makes are the sandbox's own.
. "$(dirname "$0")/testbed_lib.sh"
sandbox --setup-cmd "mkdir -p /opt/Velko/vpzz/db && cp '$VPQADMIN' /opt/Velko/vpzz/vpqadmin &&
    touch /opt/Velko/vpzz/.pty_sandbox" -- "$VPQADMIN_PTY"
