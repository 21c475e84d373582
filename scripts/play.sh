#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds talvex in build/ and starts it (any
# arguments go to the game, e.g. --fullscreen). Prints one line a step and
# the build's progress ([n/N]) on one line; the full output of the set-up and
# the build goes to build/play.log. build/ is configured as scripts/test.sh
# and scripts/package.sh configure it (scripts/configure.sh), so they reuse
# what this builds.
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
# Shows ninja's "[n/N] ..." lines as one line that counts up.
progress() {
  local line shown=0
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      printf '\r  [%s/%s]' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
      shown=1
    fi
  done
  if [ "$shown" = 1 ]; then printf '\n'; fi
}
echo "talvex: checking the Debian packages it needs"
bash scripts/setup.sh >>"$log" 2>&1 || fail "the set-up"
echo "talvex: configuring build/"
bash scripts/configure.sh >>"$log" 2>&1 || fail "configuring"
echo "talvex: building the game and its content (a few minutes the first time; log: $log)"
cmake --build build 2>&1 | tee -a "$log" | progress || fail "the build"
echo "talvex: starting build/talvex"
exec ./build/talvex "$@"
