#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time on
# its checked-in seed corpus.  Fails when a target finds a crash, a leak, a
# sanitizer report, a difference from the reference decoder or a timeout; the
# finding is left in the build directory as <target>-crash-... (or leak-,
# timeout-), ready to be replayed:
#   build-fuzz/fuzz/fuzz_run build-fuzz/fuzz/run-crash-...
#
# usage: fuzz/run_fuzzers.sh [seconds per target (60)] [build directory (build-fuzz)]
#                            [buffer bytes (the default sizes)]
# With buffer bytes given, the archive and output buffers take that size, so
# that small inputs cross every buffer edge.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
buffers=${3:-}
jobs=$(nproc 2>/dev/null || echo 2)

sizes=""
if [ -n "$buffers" ]; then
  sizes="-DVAVEVA_ARCHIVE_BUFFER=$buffers -DVAVEVA_OUTPUT_BUFFER=$buffers"
fi
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVAVEVA_FUZZ=ON -DVAVEVA_TESTS=OFF -DVAVEVA_BENCH=OFF $sizes
cmake --build "$build" -j"$jobs" --target fuzz_headers fuzz_decoder fuzz_run

for target in headers decoder run; do
  # New inputs go to a scratch directory (the first one named); the
  # checked-in corpus is only read.
  scratch=$(mktemp -d)
  echo "== fuzz_$target for $seconds s${buffers:+ (buffers of $buffers bytes)}"
  status=0
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/$target-" \
    "$scratch" "fuzz/corpus/$target" || status=$?
  rm -rf "$scratch"
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$target failed (status $status)" >&2
    exit 1
  fi
done
