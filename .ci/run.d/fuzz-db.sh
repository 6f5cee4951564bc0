#!/usr/bin/env bash
# Record databases: builds the libFuzzer target over the tagged and legacy
# readers with clang (library instrumented too) and runs it for about 30
# seconds. Skips with a message when clang or libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/fuzz-lib.sh

seeds() {
    printf '\x06\x00\x03\x61\x03\x62\x58\x58' >"$1/legacy"
    printf 'TVDBAA1\0zzzzzzzz\x00\x06\x00\x03\x03\x62\x00\x58' >"$1/tagged"
    printf 'TVDBAA999999999\0\x00\x06\x00\x03\x03\x62\x00\x58' >"$1/count"
}
fuzz_run fuzz-db fuzz_db VELKO_DB_FUZZ seeds
