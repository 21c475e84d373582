#!/usr/bin/env bash
# Configures a build folder (build/ unless one is given) the one way that
# scripts/play.sh, scripts/test.sh, scripts/package.sh and scripts/web.sh
# share, so that going from one to another compiles nothing again:
#   - RelWithDebInfo with Debian's hardening flags (dpkg-buildflags with
#     hardening=+all: fortify, stack protector, relro, bind-now, PIE);
#   - warnings are errors;
#   - the tests and benchmarks are configured, but built only when asked
#     for (scripts/test.sh: `cmake --build build --target tests/all bench/all`).
#   bash scripts/configure.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B "${1:-build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_WERROR=ON -DTALVEX_HARDEN=ON \
  -DTALVEX_TESTS=ON -DTALVEX_BENCH=ON -DTALVEX_CONTENT=ON -DTALVEX_SDL=ON
