#!/usr/bin/env bash
# The SDL game's window on a bare X server (Xvfb at 1280 x 1024, no window
# manager): F11 covers the display with the 240 x 320 frame centred at the
# largest whole scale that fits (3: 720 x 960 at 280, 32), and F11 again
# gives back the window as it was; --fullscreen starts the same way. Checked
# on the window's geometry (xwininfo) and on a dump of the screen (xwd),
# whose non-black pixels must fill exactly the frame's place (the logo,
# shown meanwhile, reaches every edge of the frame).
#   window_x11.sh GAME XWD_BOX
set -euo pipefail
game=$1
xwd_box=$2
work=$(mktemp -d)
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private server on a free display: Xvfb names it once it listens.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/xdg"

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$game_pid" ]; then echo "the game's output:" >&2; cat "$work/game.log" >&2; fi
  exit 1
}
# The game's window: "X Y W H" from xwininfo.
geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# The box around what is drawn on the screen: "X Y W H".
drawn() {
  xwd -root -silent >"$work/screen.xwd"
  "$xwd_box" "$work/screen.xwd"
}
# Waits up to 20 s for both the window and the drawing to be where wanted.
expect() {
  local what=$1 want_window=$2 want_drawn=$3 got_window="" got_drawn=""
  for _ in $(seq 100); do
    got_window=$(geometry)
    got_drawn=$(drawn)
    [ "$got_window" = "$want_window" ] && [ "$got_drawn" = "$want_drawn" ] && { echo "ok: $what"; return; }
    sleep 0.2
  done
  fail "$what: window at $got_window (wanted $want_window), frame drawn at $got_drawn (wanted $want_drawn)"
}
# start DATA_DIR OPTIONS...: the game with settings of its own.
start() {
  local data="$work/$1"
  shift
  "$game" --data-dir "$data" "$@" >"$work/game.log" 2>&1 &
  game_pid=$!
  window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Talvex$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
    sleep 0.2
  done
  [ -n "$window" ] || fail "no window named Talvex"
}
stop() {
  local status=0
  kill -TERM "$game_pid"
  wait "$game_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the game ended with status $status after SIGTERM"
  game_pid=""
}
f11() { xdotool mousemove 640 512 key F11; }

windowed="400 192 480 640"  # --scale 2, centred
full="0 0 1280 1024"
frame="280 32 720 960"      # scale 3, centred

start first --window --scale 2
expect "a window at scale 2" "$windowed" "$windowed"
f11
expect "F11: fullscreen" "$full" "$frame"
f11
expect "F11 again: the window as it was" "$windowed" "$windowed"
f11
expect "F11 a third time: fullscreen again" "$full" "$frame"
stop

start second --fullscreen
expect "--fullscreen" "$full" "$frame"
f11
# The window it started from: the largest whole scale that fits the desktop
# with room for a title bar (3 on 1024 lines), centred.
expect "F11 after --fullscreen: a window" "$frame" "$frame"
stop
