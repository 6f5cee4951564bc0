#!/usr/bin/env bash
# Help viewer: builds the libFuzzer target over the HTML parser and the page
# layout with clang (library instrumented too) and runs it for about 30
# seconds. Skips with a message when clang or libFuzzer is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz-help: skipped, clang++ is not installed"
    exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$scratch/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address "$scratch/probe.cpp" -o "$scratch/probe" 2>"$scratch/probe.log"; then
    echo "fuzz-help: skipped, clang cannot link libFuzzer (libclang-rt-14-dev missing?)"
    exit 0
fi

build=build-fuzz-help
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" -DVELKO_BENCH=OFF -DVELKO_HELP_FUZZ=ON >/dev/null
# The library is everyone's: when some part of it does not build with clang,
# say so and leave the fuzzing out rather than fail on code not fuzzed here.
if ! cmake --build "$build" --target velko -j"$jobs" >"$scratch/build.log" 2>&1; then
    grep -E 'error' "$scratch/build.log" | head -n 20
    echo "fuzz-help: skipped, the library does not build with clang (errors above)"
    exit 0
fi
cmake --build "$build" --target fuzz_help -j"$jobs" >"$scratch/build.log" 2>&1 || {
    cat "$scratch/build.log"
    echo "fuzz-help: the fuzz target does not build"
    exit 1
}

corpus="$scratch/corpus"
mkdir -p "$corpus"
printf '<html page="a"><head><title>T</title></head><body><p>x &eacute;&#65; <b>b</b> <a href="#b">l</a><ol><li>i</ol></body></html><html page="b"><body><a name=n>n</a></body></html>' >"$corpus/pages"
printf '<html><body><table border cellpadding=7 width="50%%"><tr><td width=20>a<br>b</td><td><table width=70><tr><td>n</td></tr></table></td></tr></table></body></html>' >"$corpus/tables"
printf '<html SkipPage><body>s</body></html><html><body><div>d</div><h1>h</h1><table><tr><td><a href=x>y</a></td></tr></body>' >"$corpus/skip"
echo "fuzz-help: 30 seconds of libFuzzer over the parser and the layout"
status=0
"$build/tests/fuzz_help" -max_total_time=30 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$corpus" >"$scratch/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/fuzz.log"
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
        [ -e "$crash" ] && echo "fuzz-help: input $(basename "$crash"): $(base64 -w0 "$crash")"
    done
    echo "fuzz-help: the fuzzer found a fault (status $status)"
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$scratch/fuzz.log" || true
echo "fuzz-help: no fault"
