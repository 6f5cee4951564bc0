# fuzz-lib.sh - what the fuzzing steps of .ci/run.d share (sourced by them).
#
#   fuzz_run NAME TARGET OPTION SEEDS_FUNCTION
# builds the libFuzzer program TARGET with clang in build-NAME (the library
# instrumented too, CMake option OPTION=ON), fills a corpus directory by
# calling SEEDS_FUNCTION with its path, and runs the program for about 30
# seconds. Skips with a message (status 0) when clang or libFuzzer is not
# installed or the library does not build with clang; a fault found gives
# status 1 with the input in base64.
fuzz_run() {
    local name=$1 target=$2 option=$3 seeds=$4
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "$name: skipped, clang++ is not installed"
        return 0
    fi
    # Global, so that the exit trap still knows it after the function returns.
    fuzz_scratch=$(mktemp -d)
    local scratch=$fuzz_scratch
    trap 'rm -rf "$fuzz_scratch"' EXIT
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$scratch/probe.cpp"
    if ! clang++ -fsanitize=fuzzer,address "$scratch/probe.cpp" -o "$scratch/probe" 2>"$scratch/probe.log"; then
        echo "$name: skipped, clang cannot link libFuzzer (libclang-rt-14-dev missing?)"
        return 0
    fi

    local build=build-$name
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF -D"$option"=ON >/dev/null
    # The library is everyone's: when some part of it does not build with clang,
    # say so and leave the fuzzing out rather than fail on code not fuzzed here.
    if ! cmake --build "$build" --target velko -j"$jobs" >"$scratch/build.log" 2>&1; then
        grep -E 'error' "$scratch/build.log" | head -n 20
        echo "$name: skipped, the library does not build with clang (errors above)"
        return 0
    fi
    cmake --build "$build" --target "$target" -j"$jobs" >"$scratch/build.log" 2>&1 || {
        cat "$scratch/build.log"
        echo "$name: the fuzz target does not build"
        return 1
    }

    local corpus="$scratch/corpus"
    mkdir -p "$corpus"
    "$seeds" "$corpus"
    echo "$name: 30 seconds of libFuzzer over $target"
    local status=0
    "$build/tests/$target" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$scratch/" "$corpus" >"$scratch/fuzz.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$scratch/fuzz.log"
        for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
            [ -e "$crash" ] && echo "$name: input $(basename "$crash"): $(base64 -w0 "$crash")"
        done
        echo "$name: the fuzzer found a fault (status $status)"
        return 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
    echo "$name: no fault"
}
