#!/usr/bin/env bash
# Help viewer: builds the libFuzzer target over the HTML parser and the page
# layout with clang (library instrumented too) and runs it for about 30
# seconds on the seeds of tests/fuzz-seeds/help.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-help
echo "fuzz-help: 30 seconds of libFuzzer over the parser and the layout"
fuzz_run fuzz-help fuzz_help "$(fuzz_corpus help)"
