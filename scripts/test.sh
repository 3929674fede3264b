#!/bin/sh
# Builds the program, the builder and the tests twice (release, and
# AddressSanitizer + UBSan) and runs every test in both builds.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVAVEVA_SANITIZE=ON -DVAVEVA_BENCH=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# Each libFuzzer target (clang, ASan + UBSan) for a bounded time on its seed
# corpus; a crash, leak or sanitizer report fails the script.
./fuzz/run_fuzzers.sh 60 build-fuzz
