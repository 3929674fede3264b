#!/bin/bash
# Builds the program, the builder and the tests twice (release, and
# AddressSanitizer + UBSan) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee "$logs/release"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVAVEVA_SANITIZE=ON -DVAVEVA_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" | tee "$logs/asan"

# Each libFuzzer target (clang, ASan + UBSan) for a bounded time on its seed
# corpus; a crash, leak or sanitizer report fails the script.
./fuzz/run_fuzzers.sh 60 build-fuzz

# One closing line for both test runs (ctest's own lines are above).
passed=0
failed=0
for log in "$logs/release" "$logs/asan"; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  bad=$(echo "$line" | sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
echo "release and sanitizer tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
