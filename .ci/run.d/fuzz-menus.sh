#!/usr/bin/env bash
# Text menus: builds the libFuzzer target over the entry patterns, the
# condition and effect texts and the settings-file reader with clang (library
# instrumented too) and runs it for about 30 seconds. Skips with a message
# when clang or libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/fuzz-lib.sh

# The first byte chooses the reader: 0 a pattern and an entry, 1 a settings file.
seeds() {
    printf '\000/A(1,255)+-+_+/\n/tmp/my_settings' >"$1/pattern"
    printf '\000a(1,8)|d(1,99)&!(x)\nx1' >"$1/alternatives"
    printf '\000(0.1&!-4.1A)|N1;2{3,4} S1{2.5}\n' >"$1/effects"
    printf '\001%s' '0[my name] 11 0
1[1] 9 0
5{
0[x y] 12 0
2{
}
}
' >"$1/settings"
}
fuzz_run fuzz-menus fuzz_menus VELKO_MENUS_FUZZ seeds
