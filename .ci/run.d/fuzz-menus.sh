#!/usr/bin/env bash
# Text menus: builds the libFuzzer target over the entry patterns, the
# condition and effect texts and the settings-file reader with clang (library
# instrumented too) and runs it for about 30 seconds on the seeds of
# tests/fuzz-seeds/menus (the first byte chooses the reader: 0 a pattern and
# an entry, 1 a settings file).
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-menus
echo "fuzz-menus: 30 seconds of libFuzzer over the patterns and the settings reader"
fuzz_run fuzz-menus fuzz_menus "$(fuzz_corpus menus)"
