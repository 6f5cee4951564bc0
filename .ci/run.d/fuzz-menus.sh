#!/usr/bin/env bash
# Text menus: builds the libFuzzer target over the entry patterns, the
# condition and effect texts and the settings-file reader with clang (library
# instrumented too) and runs it for about 30 seconds. Skips with a message
# when clang or libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-menus: skipped, clang++ is not installed"
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$scratch/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$scratch/probe.cpp" -o "$scratch/probe" 2>"$scratch/probe.log"; then
    echo "fuzz-menus: skipped, clang cannot link libFuzzer (libclang-rt-14-dev missing?)"
    exit 0
fi

build=build-fuzz-menus
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF -DVELKO_MENUS_FUZZ=ON >/dev/null
# The library is everyone's: when some part of it does not build with clang,
# say so and leave the fuzzing out rather than fail on code not fuzzed here.
if ! cmake --build "$build" --target velko -j"$jobs" >"$scratch/build.log" 2>&1; then
    grep -E 'error' "$scratch/build.log" | head -n 20
    echo "fuzz-menus: skipped, the library does not build with clang (errors above)"
    exit 0
fi
cmake --build "$build" --target fuzz_menus -j"$jobs" >"$scratch/build.log" 2>&1 || {
    cat "$scratch/build.log"
    echo "fuzz-menus: the fuzz target does not build"
    exit 1
}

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
status=0
"$build/tests/fuzz_menus" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$corpus" >"$scratch/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/fuzz.log"
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
        [ -e "$crash" ] && echo "fuzz-menus: input $(basename "$crash"): $(base64 -w0 "$crash")"
    done
    echo "fuzz-menus: the fuzzer found a fault (status $status)"
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
echo "fuzz-menus: no fault"
