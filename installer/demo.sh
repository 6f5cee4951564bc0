#!/bin/sh
# demo.sh - one complete fresh installation of the distribution, as a new
# administrator would see it, inside the throwaway-root sandbox: `setup` is
# started from the distribution directory, the agreement is answered with
# "y", then what was installed and the run log are listed. Nothing of it
# stays on this machine.
#
# Usage: demo.sh SANDBOX DISTDIR PKGADD INSTALLF
set -eu
[ $# -eq 4 ] || { echo "usage: demo.sh SANDBOX DISTDIR PKGADD INSTALLF" >&2; exit 64; }
sandbox=$1 dist=$2 pkgadd=$3 installf=$4

exec bash "$sandbox" --copy "$dist:/dist" --copy "$pkgadd:/usr/sbin/pkgadd" \
    --copy "$installf:/usr/sbin/installf" --cwd /dist -- /bin/sh -c '
echo "== /dist: the distribution directory"
ls -l /dist
echo
echo "== # cd /dist && ./setup        (the agreement is answered with y)"
echo
printf "y\n" | ./setup
status=$?
echo
echo "== setup ended with exit status $status"
echo
echo "== the application directory /opt/Velko/vpzz"
ls -l /opt/Velko/vpzz
echo
echo "== the interface scripts and the launchers"
ls -l /opt/Velko/vpzz/VelkoPrintvpzz /opt/Velko/vpzz/v4DriverScript /opt/Velko/vpzz/VelkoVSF \
    /usr/bin/vprint /usr/bin/VPQ /usr/bin/VPRM /usr/bin/vpadmin
echo
echo "== the flags file /opt/Velko/vpzz/.vp_cfg (between the brackets)"
printf "[%s]\n" "$(cat /opt/Velko/vpzz/.vp_cfg)"
echo
echo "== the package record /var/sadm/pkg/ARVTvpzz/pkginfo"
cat /var/sadm/pkg/ARVTvpzz/pkginfo
echo
echo "== the run log /tmp/setup.log"
cat /tmp/setup.log
exit $status
'
