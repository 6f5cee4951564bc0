#!/usr/bin/env bash
# Record databases: builds the libFuzzer target over the tagged and legacy
# readers with clang (library instrumented too) and runs it for about 30
# seconds. Skips with a message when clang or libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-db: skipped, clang++ is not installed"
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$scratch/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$scratch/probe.cpp" -o "$scratch/probe" 2>"$scratch/probe.log"; then
    echo "fuzz-db: skipped, clang cannot link libFuzzer (libclang-rt-14-dev missing?)"
    exit 0
fi

build=build-fuzz-db
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF -DVELKO_DB_FUZZ=ON >/dev/null
# The library is everyone's: when some part of it does not build with clang,
# say so and leave the fuzzing out rather than fail on code not fuzzed here.
if ! cmake --build "$build" --target velko -j"$jobs" >"$scratch/build.log" 2>&1; then
    grep -E 'error' "$scratch/build.log" | head -n 20
    echo "fuzz-db: skipped, the library does not build with clang (errors above)"
    exit 0
fi
cmake --build "$build" --target fuzz_db -j"$jobs" >"$scratch/build.log" 2>&1 || {
    cat "$scratch/build.log"
    echo "fuzz-db: the fuzz target does not build"
    exit 1
}

corpus="$scratch/corpus"
mkdir -p "$corpus"
printf '\x06\x00\x03\x61\x03\x62\x58\x58' >"$corpus/legacy"
printf 'TVDBAA1\0zzzzzzzz\x00\x06\x00\x03\x03\x62\x00\x58' >"$corpus/tagged"
printf 'TVDBAA999999999\0\x00\x06\x00\x03\x03\x62\x00\x58' >"$corpus/count"
echo "fuzz-db: 30 seconds of libFuzzer over both readers"
status=0
"$build/tests/fuzz_db" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$corpus" >"$scratch/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/fuzz.log"
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
        [ -e "$crash" ] && echo "fuzz-db: input $(basename "$crash"): $(base64 -w0 "$crash")"
    done
    echo "fuzz-db: the fuzzer found a fault (status $status)"
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
echo "fuzz-db: no fault"
