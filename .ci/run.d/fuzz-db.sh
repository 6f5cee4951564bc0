#!/usr/bin/env bash
# Record databases: builds the libFuzzer target over the tagged and legacy
# readers with clang (library instrumented too) and runs it for about 30
# seconds. Skips with a message when clang or libFuzzer is not installed.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-db

corpus="$scratch/corpus"
mkdir -p "$corpus"
printf '\x06\x00\x03\x61\x03\x62\x58\x58' >"$corpus/legacy"
printf 'TVDBAA1\0zzzzzzzz\x00\x06\x00\x03\x03\x62\x00\x58' >"$corpus/tagged"
printf 'TVDBAA999999999\0\x00\x06\x00\x03\x03\x62\x00\x58' >"$corpus/count"
echo "fuzz-db: 30 seconds of libFuzzer over both readers"
fuzz_run fuzz-db fuzz_db "$corpus"
