#!/usr/bin/env bash
# Record databases: builds the libFuzzer target over the tagged and legacy
# readers with clang (library instrumented too) and runs it for about 30
# seconds on the seeds of tests/fuzz-seeds/db.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-db
echo "fuzz-db: 30 seconds of libFuzzer over both readers"
fuzz_run fuzz-db fuzz_db "$(fuzz_corpus db)"
