#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds talvex in build/ and starts it (any
# arguments go to the game, e.g. --fullscreen). Prints one line a step; the
# full output of the set-up and the build goes to build/play.log.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/play.log
: >"$log"
fail() {
  echo "talvex: $1 failed; the end of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
}
echo "talvex: checking the Debian packages it needs"
bash scripts/setup.sh >>"$log" 2>&1 || fail "the set-up"
echo "talvex: configuring build/"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF \
  -DTALVEX_CONTENT=ON -DTALVEX_SDL=ON >>"$log" 2>&1 || fail "configuring"
echo "talvex: building the game and its content (a few minutes the first time; log: $log)"
cmake --build build >>"$log" 2>&1 || fail "the build"
echo "talvex: starting build/talvex"
exec ./build/talvex "$@"
