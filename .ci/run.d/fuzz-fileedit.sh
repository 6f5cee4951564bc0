#!/usr/bin/env bash
# In-place edits: builds the libFuzzer target over the edits with clang
# (library instrumented too) and runs it for about 30 seconds, each input
# checked against a plain model of its edit. Skips with a message when clang
# or libFuzzer is not installed, or when the library does not build with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-fileedit: skipped, clang++ is not installed"
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=build-fuzz-fileedit
jobs=$(nproc 2>/dev/null || echo 2)
if ! cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF \
        -DVELKO_FILEEDIT_FUZZ=ON >"$scratch/build.log" 2>&1 ||
    ! cmake --build "$build" --target velko -j"$jobs" >>"$scratch/build.log" 2>&1; then
    grep -E 'error' "$scratch/build.log" | head -n 20 || true
    echo "fuzz-fileedit: skipped, the library does not build with clang (errors above)"
    exit 0
fi
if ! cmake --build "$build" --target fuzz_fileedit -j"$jobs" >"$scratch/build.log" 2>&1; then
    if grep -q 'fuzzer' "$scratch/build.log" && ! grep -q 'fuzz_fileedit.cpp.*error' "$scratch/build.log"; then
        echo "fuzz-fileedit: skipped, clang cannot link libFuzzer (libclang-rt-14-dev missing?)"
        exit 0
    fi
    cat "$scratch/build.log"
    echo "fuzz-fileedit: the fuzz target does not build"
    exit 1
fi

corpus="$scratch/corpus"
mkdir -p "$corpus"
for op in 0 1 3 4 5 6 7 8 9 10 11; do
    printf "\\x$(printf %02x "$op")\\x09%%s1%%#2: =\\x01X\\x01k=v\\nBEGIN\\nEND\\n\\tab\\n" >"$corpus/op$op"
done
echo "fuzz-fileedit: 30 seconds of libFuzzer over the edits"
status=0
"$build/tests/fuzz_fileedit" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$corpus" >"$scratch/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/fuzz.log"
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
        [ -e "$crash" ] && echo "fuzz-fileedit: input $(basename "$crash"): $(base64 -w0 "$crash")"
    done
    echo "fuzz-fileedit: the fuzzer found a fault (status $status)"
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
echo "fuzz-fileedit: no fault"
