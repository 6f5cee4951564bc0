#!/usr/bin/env bash
# bench_fleet.sh - wall time of one roll-out to N fresh throwaway hosts
# (tests/fleet.sh) with forks=1 against forks=N, and the speed-up.
#
# Usage: bench/bench_fleet.sh BUILD_DIR [N]     (N defaults to 20; as root)
# Each side gets a fleet of its own, so both install onto fresh hosts; the
# fleets are made before the clock starts, and only the playbook run counts.
set -u
build=$(cd -- "${1:?usage: bench_fleet.sh BUILD_DIR [N]}" && pwd -P)
hosts=${2:-20}
here=$(cd -- "$(dirname -- "$0")" && pwd -P)
playbook=$here/../deploy/ansible/site.yml
dist=$build/package/dist

side() {
    local forks=$1
    bash "$here/../tests/fleet.sh" --hosts "$hosts" --dist "$dist" --pkgadd "$build/platform/pkgadd" \
        --installf "$build/platform/installf" --copy "$dist:/fleet/dist" --show "$build" -- \
        bash -c '
            start=$(date +%s.%N)
            ANSIBLE_NOCOLOR=1 ansible-playbook -i /fleet/inventory.ini "$1" -e velko_dist_dir=/fleet/dist \
                -e velko_log_dir=/tmp/logs -e ansible_become=false -f "$2" >/tmp/play.out 2>&1 || {
                grep -E "^fatal|unreachable=[1-9]|failed=[1-9]" /tmp/play.out | cut -c1-600 >&2; exit 1; }
            end=$(date +%s.%N)
            failed=$(grep -c "failed=[1-9]" /tmp/play.out)
            [ "$failed" = 0 ] || { echo "bench: $failed hosts failed" >&2; exit 1; }
            echo "$start $end" | awk "{ printf \"%.1f\n\", \$2 - \$1 }"' sh "$playbook" "$forks"
}

echo "roll-out to $hosts fresh hosts, $(nproc) cores"
one=$(side 1) || exit 1
echo "forks=1:   ${one} s"
many=$(side "$hosts") || exit 1
echo "forks=$hosts:  ${many} s"
awk -v a="$one" -v b="$many" 'BEGIN { printf "speed-up: %.1fx\n", a / b }'
