#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds talvex in build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF \
  -DTALVEX_CONTENT=ON -DTALVEX_SDL=ON
cmake --build build
exec ./build/talvex
