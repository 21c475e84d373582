#!/usr/bin/env bash
# CPU use of the game on each screen, under Xvfb: walks a new player from the
# logo to a level's pause menu with xdotool clicks and reports, for every
# screen, the share of one core the game used over SECONDS (default 6).
#   bash bench/desktop/idle_cpu.sh [GAME [SECONDS]]     (default build/talvex)
# Frame positions are turned into window positions at the window's scale.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=$(realpath "${1:-build/talvex}")
seconds=${2:-6}
source "$here/xvfb_common.sh"

"$game" >"$work/game.log" 2>&1 &
game_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Talvex$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the game's window did not appear; its output:" >&2
  cat "$work/game.log" >&2
  exit 1
fi
width=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1] }')
scale=$((width / 240))

tap() {  # tap at frame position x y
  xdotool mousemove --window "$window" $(($1 * scale + scale / 2)) $(($2 * scale + scale / 2))
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep "${3:-1}"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
measure() {  # name: share of a core over $seconds
  local a b
  sleep 1
  a=$(cpu_ticks)
  sleep "$seconds"
  b=$(cpu_ticks)
  awk -v a="$a" -v b="$b" -v s="$seconds" -v hz="$(getconf CLK_TCK)" -v n="$1" \
    'BEGIN { printf "%-16s %5.1f %% of a core\n", n, 100 * (b - a) / hz / s }'
}

sleep 1
measure "logo"
tap 120 160 1
measure "title"
tap 120 160 1
measure "player select"
tap 200 220 1              # NEW PLAYER on the empty first slot
measure "name entry"
tap 12 177 0.3             # a
tap 36 177 0.3             # s
tap 215 264 1              # DONE
measure "instructions"
tap 200 292 1              # the corner button
measure "options"
tap 215 222 5              # BEGIN: the ready screen, then play
measure "play"
tap 120 80 0               # level 1's rope: selected
measure "play, selected"
tap 15 302 1               # the menu button
measure "pause menu"
# The walk went as planned when the new player was saved.
if ! find "$XDG_DATA_HOME" -name 'save.000' | grep -q .; then
  echo "warning: no profile was saved: the clicks missed the screens" >&2
fi
