#!/bin/sh
# The roll-out role (deploy/ansible) on fleets of throwaway hosts
# (tests/fleet.sh): a mixed fleet of fresh hosts, a host with too small an
# /opt, one with an older version and one with a package program running,
# rolled out three times (first, again, --check); then rolling roll-outs: a
# damaged build that stops after its first batch, and batches that stop or
# go on by their share of failed hosts; then roll-outs with shell syntax in
# every variable and in the distribution directory's name, to hosts whose
# run log is a planted link. The checks themselves run in the controller
# (tests/fleet_rollout.sh).
here=$(cd -- "$(dirname -- "$0")" && pwd -P)
. "$here/testbed_lib.sh"

. "$here/need.sh"
need "the fleet" ansible-playbook:ansible-core sshd:openssh-server ssh:openssh-client \
    ssh-keygen:openssh-client ip:iproute2 || exit 1

fleet() {
    bash "$here/fleet.sh" --dist "$DIST_DIR" --pkgadd "$PKGADD" --installf "$INSTALLF" \
        --copy "$DIST_DIR:/fleet/dist" ${BUILD_DIR:+--show "$BUILD_DIR"} "$@"
    rc=$?
    if [ "$rc" = 77 ]; then
        echo "SKIP: the fleet cannot be made here (its reason is printed above)"
        exit 77
    fi
    return "$rc"
}

version=$(cat "$DIST_DIR"/pkg_tar.* | gzip -dc | tar -xOf - ARVTvpzz/pkginfo | sed -n 's/^VERSION=//p')
fleet --hosts 5 --host small:opt=512k --host old:installed=4.30.1 \
    --host busy:installed=4.30.1:running=vpdrv --host interrupted:installed="$version":unfinished \
    -- bash "$here/fleet_rollout.sh" mixed \
    && ok "mixed fleet" || fail "mixed fleet"
fleet --host host1 --host host2 --host small:opt=512k --host host3 --host host4 \
    -- bash "$here/fleet_rollout.sh" rolling \
    && ok "rolling roll-outs" || fail "rolling roll-outs"
fleet --host host1 --host planted --host hardlink --host plantedold:installed="$version" --host taken \
    -- bash "$here/fleet_rollout.sh" hostile \
    && ok "roll-out with shell syntax in every name and planted run logs" \
    || fail "roll-out with shell syntax in every name and planted run logs"
finish
