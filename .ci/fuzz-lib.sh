# fuzz-lib.sh - what the fuzzing steps of .ci/run.d share (sourced by them).
#
# fuzz_prepare NAME: configures the fuzz build (one build directory, every
#   fuzz target switched on) and builds the library. Fails the step (exit 1
#   with a message) when clang++ or libFuzzer is missing or the library does
#   not build with clang: CI installs both, so a step that cannot fuzz is a
#   fault, never a pass. Sets $scratch (removed at exit) and $build.
# fuzz_corpus SEEDS: a fresh corpus directory holding the seed files of
#   tests/fuzz-seeds/SEEDS (the ones the smoke runs use); prints its path.
# fuzz_run NAME TARGET CORPUS [SECONDS]: builds the target and runs it on the
#   corpus for the given time (30 seconds by default); on a fault prints the
#   log and each faulty input in base64, and exits 1.
set -euo pipefail
cd "$(dirname "$0")/../.."

fuzz_prepare() {
    local name=$1
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "$name: FAILED: clang++ is not installed (apt-get install clang libclang-rt-14-dev)"
        exit 1
    fi
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$scratch/probe.cpp"
    if ! clang++ -fsanitize=fuzzer,address "$scratch/probe.cpp" -o "$scratch/probe" 2>"$scratch/probe.log"; then
        cat "$scratch/probe.log"
        echo "$name: FAILED: clang cannot link libFuzzer (apt-get install libclang-rt-14-dev)"
        exit 1
    fi
    build=build-fuzz
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF \
        -DVELKO_DB_FUZZ=ON -DVELKO_NLS_FUZZ=ON -DVELKO_MENUS_FUZZ=ON \
        -DVELKO_FILEEDIT_FUZZ=ON -DVELKO_PICKSCREEN_FUZZ=ON -DVELKO_HELP_FUZZ=ON >/dev/null
    if ! cmake --build "$build" --target velko -j"$jobs" >"$scratch/build.log" 2>&1; then
        grep -E 'error' "$scratch/build.log" | head -n 20
        echo "$name: FAILED: the library does not build with clang (errors above)"
        exit 1
    fi
}

fuzz_corpus() {
    local seeds=$1 corpus
    corpus=$(mktemp -d "$scratch/corpus-$seeds.XXXXXX")
    cp tests/fuzz-seeds/"$seeds"/* "$corpus"/
    echo "$corpus"
}

fuzz_run() {
    local name=$1 target=$2 corpus=$3 seconds=${4:-30}
    cmake --build "$build" --target "$target" -j"$jobs" >"$scratch/build.log" 2>&1 || {
        cat "$scratch/build.log"
        echo "$name: the fuzz target does not build"
        exit 1
    }
    local status=0
    "$build/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$scratch/" "$corpus" >"$scratch/fuzz.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$scratch/fuzz.log"
        for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
            [ -e "$crash" ] && echo "$name: input $(basename "$crash"): $(base64 -w0 "$crash")"
        done
        echo "$name: the fuzzer found a fault (status $status)"
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
    echo "$name: no fault"
}
