#!/bin/bash
# Builds the program, the builder and the tests and runs every test: in the
# release build, in an AddressSanitizer + UBSan build, and in two sanitizer
# builds whose archive and output buffers hold only 64 and 61 bytes (so the
# tests' small archives cross every buffer edge that large ones cross now and
# then).  Then each fuzz target runs for a bounded time, with the default
# buffers and with small ones.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# suite NAME BUILD_DIR [cmake options...]
suite() {
  local name=$1 dir=$2
  shift 2
  echo "=== $name"
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$logs/$name"
}

suite release build -DCMAKE_BUILD_TYPE=Release
sanitized=(-DCMAKE_BUILD_TYPE=Debug -DVAVEVA_SANITIZE=ON -DVAVEVA_BENCH=OFF)
suite sanitizer build-asan "${sanitized[@]}"
suite sanitizer-buffers-64 build-asan-64 "${sanitized[@]}" -DVAVEVA_ARCHIVE_BUFFER=64 -DVAVEVA_OUTPUT_BUFFER=64
suite sanitizer-buffers-61 build-asan-61 "${sanitized[@]}" -DVAVEVA_ARCHIVE_BUFFER=61 -DVAVEVA_OUTPUT_BUFFER=61

# Each libFuzzer target (clang, ASan + UBSan, every data pass held to the
# reference decoder) for a bounded time on its seed corpus; a crash, leak,
# sanitizer report or difference fails the script.
./fuzz/run_fuzzers.sh 60 build-fuzz
./fuzz/run_fuzzers.sh 45 build-fuzz-64 64
./fuzz/run_fuzzers.sh 45 build-fuzz-61 61

# One closing line for all test runs (ctest's own lines are above).
passed=0
failed=0
for log in "$logs"/*; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  bad=$(echo "$line" | sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
echo "release and sanitizer tests (default, 64- and 61-byte buffers): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
