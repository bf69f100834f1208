#!/usr/bin/env bash
# The fuzz targets (libFuzzer, clang, AddressSanitizer + UBSan), built in build-fuzz with the rest of
# the tree under clang's strict warnings.
#
#   scripts/fuzz.sh <target> [seconds]   explores one target (default 300 s; 0 runs until Ctrl+C),
#                                        then adds the inputs that reach new code to
#                                        fuzz/corpus/<target>/, and a failing input as well
#   scripts/fuzz.sh --replay             runs every target over its corpus once (what scripts/test.sh does)
#   scripts/fuzz.sh --list               names the targets
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
[[ $# -ge 1 ]] || usage

targets() {
    for dir in fuzz/corpus/*/; do basename "$dir"; done
}
if [[ "$1" == "--list" ]]; then
    targets
    exit 0
fi

scripts/install-deps.sh
build=build-fuzz
# The clang build of the whole tree (the program, tests and benchmarks too, though only the fuzz
# targets run here) with the strict warnings as errors (cmake/KorvaCompileOptions.cmake): macOS
# builds with clang, and no narrowing or sign conversion comes in unseen.
CC=${KORVA_FUZZ_CC:-clang} CXX=${KORVA_FUZZ_CXX:-clang++} scripts/build.sh "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_BUILD_FUZZ=ON \
    -DKORVA_STRICT_WARNINGS=ON -DKORVA_STRICT_WARNINGS_FATAL=ON \
    -DKORVA_BUILD_APP=ON -DKORVA_BUILD_TESTS=ON -DKORVA_BUILD_BENCH=ON

if [[ "$1" == "--replay" ]]; then
    ctest --test-dir "$build" --output-on-failure --no-tests=error -L fuzz -j "${KORVA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
    exit 0
fi

target=$1
seconds=${2:-300}
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
fuzzer="$build/fuzz/$target"
corpus="fuzz/corpus/$target"
if [[ ! -x "$fuzzer" || ! -d "$corpus" ]]; then
    echo "No fuzz target \"$target\". The targets are:" >&2
    targets >&2
    exit 2
fi

# Inputs found in this run collect here first; only those that reach new code go into the corpus.
work="$build/fuzz-explore/$target"
rm -rf "$work"
mkdir -p "$work/found" "$work/failing"
# A file-system target works faster in memory.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi

limit=-max_total_time=0 # no limit
if ((seconds > 0)); then
    limit=-max_total_time=$seconds
    echo "== Exploring $target for $seconds s"
else
    echo "== Exploring $target until Ctrl+C"
fi
status=0
"$fuzzer" "$limit" -print_final_stats=1 -artifact_prefix="$work/failing/" "$work/found" "$corpus" || status=$?

before=$(find "$corpus" -type f | wc -l)
"$fuzzer" -merge=1 "$corpus" "$work/found" >"$work/merge.log" 2>&1
after=$(find "$corpus" -type f | wc -l)
echo "== $((after - before)) new inputs added to $corpus ($after in all)"

# libFuzzer also writes slow-unit-* there: slow, not wrong. Only a crash, a leak, a time-out or
# running out of memory is a failure.
failing=$(find "$work/failing" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | head -n 1)
if [[ -n "$failing" ]]; then
    cp "$failing" "$corpus/"
    echo "== A failing input was found and added to the corpus: $corpus/$(basename "$failing")"
    echo "   Reproduce it with: $fuzzer $corpus/$(basename "$failing")"
    echo "   The corpus replay in scripts/test.sh fails until it is fixed; commit the fix with the input."
    exit 1
fi
exit "$status"
