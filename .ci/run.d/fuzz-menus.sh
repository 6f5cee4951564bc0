#!/usr/bin/env bash
# Text menus: builds the libFuzzer target over the entry patterns, the
# condition and effect texts and the settings-file reader with clang (library
# instrumented too) and runs it for about 30 seconds. Skips with a message
# when clang or libFuzzer is not installed.
. "$(dirname "$0")/../fuzz-lib.sh"
fuzz_prepare fuzz-menus

# The first byte chooses the reader: 0 a pattern and an entry, 1 a settings file.
corpus="$scratch/corpus"
mkdir -p "$corpus"
printf '\000/A(1,255)+-+_+/\n/tmp/my_settings' >"$corpus/pattern"
printf '\000a(1,8)|d(1,99)&!(x)\nx1' >"$corpus/alternatives"
printf '\000(0.1&!-4.1A)|N1;2{3,4} S1{2.5}\n' >"$corpus/effects"
printf '\001%s' '0[my name] 11 0
1[1] 9 0
5{
0[x y] 12 0
2{
}
}
' >"$corpus/settings"
echo "fuzz-menus: 30 seconds of libFuzzer over the patterns and the settings reader"
fuzz_run fuzz-menus fuzz_menus "$corpus"
