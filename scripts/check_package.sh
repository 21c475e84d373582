#!/usr/bin/env bash
# Checks a built talvex .deb: lintian (no errors), the desktop entry and the
# AppStream metainfo, then unpacks it into a temporary root and runs the
# unpacked game, which must find its pack with no option:
#   - `talvex --version`;
#   - under SDL's dummy drivers, stopped with SIGTERM during the logo: exit 0;
#   - under Xvfb, a tap past the logo to the title, then SIGTERM there:
#     exit 0 and the settings written as after a normal game.
#   bash scripts/check_package.sh FILE.deb
set -euo pipefail
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "-- desktop-file-validate, appstreamcli"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
echo "-- installed files"
(cd "$root" && find . -type f | sort)

game="$root/usr/games/talvex"
export XDG_DATA_DIRS="$root/nowhere"   # only the tree's own share/ may hold the pack
export XDG_DATA_HOME="$root/home"
echo "-- $game --version"
"$game" --version

# Runs the game in the background; after $1 seconds (and the optional
# command $2) sends SIGTERM and checks that the game ended with status 0.
run_and_stop() {
  local seconds=$1 during=${2:-true} status=0
  "$game" >"$root/game.log" 2>&1 &
  local pid=$!
  sleep "$seconds"
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" || status=$?
    echo "the game ended by itself (status $status):" >&2
    cat "$root/game.log" >&2
    exit 1
  fi
  $during
  kill -TERM "$pid"
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "the game ended with status $status after SIGTERM:" >&2
    cat "$root/game.log" >&2
    exit 1
  fi
}

echo "-- dummy drivers, SIGTERM during the logo"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy run_and_stop 3

echo "-- Xvfb, a tap to the title, SIGTERM there"
display_number=$((100 + RANDOM % 100))
Xvfb ":$display_number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$root"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
tap_past_logo() {
  local window
  window=$(xdotool search --onlyvisible --name '^talvex$' | head -1)
  xdotool mousemove --window "$window" 300 300 mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 1
}
DISPLAY=":$display_number" SDL_AUDIODRIVER=dummy run_and_stop 4 tap_past_logo
if [ ! -f "$XDG_DATA_HOME/talvex/config.dat" ]; then
  echo "the game did not reach the title: no settings were written" >&2
  cat "$root/game.log" >&2
  exit 1
fi
echo "package checks passed"
