#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds talvex with its tests in build/
# (warnings are errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_WERROR=ON \
  -DTALVEX_TESTS=ON -DTALVEX_BENCH=ON -DTALVEX_CONTENT=ON -DTALVEX_SDL=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2 --timeout 600
