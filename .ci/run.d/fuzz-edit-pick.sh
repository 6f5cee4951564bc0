#!/usr/bin/env bash
# In-place edits and the pick screen: builds their libFuzzer targets with
# clang (library instrumented too) and runs each for about 30 seconds: the
# edits checked against a plain model of each edit, the pick screen fed any
# state list, lines and terminal size. Skips with a message when clang or
# libFuzzer is not installed, or when the library does not build with it.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-edit-pick: skipped, clang++ is not installed"
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=build-fuzz-edit-pick
jobs=$(nproc 2>/dev/null || echo 2)
if ! cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF \
        -DVELKO_FILEEDIT_FUZZ=ON -DVELKO_PICKSCREEN_FUZZ=ON >"$scratch/build.log" 2>&1 ||
    ! cmake --build "$build" --target velko -j"$jobs" >>"$scratch/build.log" 2>&1; then
    grep -E 'error' "$scratch/build.log" | head -n 20 || true
    echo "fuzz-edit-pick: skipped, the library does not build with clang (errors above)"
    exit 0
fi
if ! cmake --build "$build" --target fuzz_fileedit fuzz_pickscreen -j"$jobs" >"$scratch/build.log" 2>&1; then
    if grep -q 'fuzzer' "$scratch/build.log" && ! grep -q 'fuzz_[a-z]*\.cpp.*error' "$scratch/build.log"; then
        echo "fuzz-edit-pick: skipped, clang cannot link libFuzzer (libclang-rt-14-dev missing?)"
        exit 0
    fi
    cat "$scratch/build.log"
    echo "fuzz-edit-pick: the fuzz target does not build"
    exit 1
fi

# Seeds: each edit on a small text; pages, toggles and a small terminal.
mkdir -p "$scratch/fuzz_fileedit" "$scratch/fuzz_pickscreen"
for op in 0 1 3 4 5 6 7 8 9 10 11; do
    printf "\\x$(printf %02x "$op")\\x09%%s1%%#2: =\\x01X\\x01k=v\\nBEGIN\\nEND\\n\\tab\\n" \
        >"$scratch/fuzz_fileedit/op$op"
done
printf '\x00\x01\x50\x18_A4,_Letter, Legal,_A3\x013\n2\n\n\nc\n' >"$scratch/fuzz_pickscreen/single"
printf '\x01\x01\x50\x18_a,_b, c,_d,_e\x011,2 3\n5\n\n' >"$scratch/fuzz_pickscreen/multi"
printf '\x00\x00\x1c\x0a_T1,_T2,_T3,_T4,_T5,_T6,_T7,_T8,_T9\x01\n\n\n9\n\n' >"$scratch/fuzz_pickscreen/pages"
for target in fuzz_fileedit fuzz_pickscreen; do
    echo "fuzz-edit-pick: 30 seconds of libFuzzer over $target"
    status=0
    "$build/tests/$target" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$scratch/" "$scratch/$target" >"$scratch/fuzz.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$scratch/fuzz.log"
        for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
            [ -e "$crash" ] && echo "fuzz-edit-pick: input $(basename "$crash"): $(base64 -w0 "$crash")"
        done
        echo "fuzz-edit-pick: the fuzzer found a fault in $target (status $status)"
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
done
echo "fuzz-edit-pick: no fault"
