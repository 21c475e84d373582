#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds talvex with its tests and benchmarks
# in build/ (configured as scripts/play.sh configures it: whatever play.sh
# built is not compiled again) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/configure.sh
cmake --build build --target all tests/all bench/all
ctest --test-dir build --output-on-failure -j2 --timeout 600
