#!/bin/sh
# Builds everything and runs the main job.  The archive builder is not there
# yet: until it lands this only builds the program.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc 2>/dev/null || echo 2)"
echo "The archive builder (vakpack) is not built yet; see README.md."
