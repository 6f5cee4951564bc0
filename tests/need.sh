# need.sh - sourced by the shell tests that run a program the build itself
# does not need (tmux, shellcheck, sshd, Ansible, mandoc...).
#
#   need WHAT PROGRAM:PACKAGE...
#
# prints, for each PROGRAM missing from PATH, /usr/sbin and /sbin, a line
# "FAIL: WHAT needs PROGRAM (Debian package PACKAGE)", then the one apt-get
# line that installs every missing package, and returns 1; it returns 0 when
# all are there. A test that cannot run so fails: it never skips.
need() {
    _need_what=$1
    shift
    _need_packages=
    for _need_entry in "$@"; do
        _need_program=${_need_entry%%:*}
        _need_package=${_need_entry#*:}
        if ! PATH=$PATH:/usr/sbin:/sbin command -v "$_need_program" >/dev/null 2>&1; then
            echo "FAIL: $_need_what needs $_need_program (Debian package $_need_package)"
            case " $_need_packages " in
                *" $_need_package "*) ;;
                *) _need_packages="$_need_packages $_need_package" ;;
            esac
        fi
    done
    [ -z "$_need_packages" ] && return 0
    echo "  apt-get install -y --no-install-recommends$_need_packages"
    return 1
}
