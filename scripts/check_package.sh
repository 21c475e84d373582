#!/usr/bin/env bash
# Checks the built talvex packages, the game (talvex_VERSION_ARCH.deb) and its
# pack (talvex-data_VERSION_all.deb): lintian on each (no errors, and none of
# the hardening notes), how they depend on each other, the desktop entry and
# the AppStream metainfo, hardening-check on the game; then unpacks both into
# a temporary root and runs the unpacked game, which must find its pack with
# no option:
#   - `talvex --version`;
#   - under SDL's dummy drivers, stopped with SIGTERM during the logo: exit 0;
#   - under Xvfb, a tap past the logo to the title, then SIGTERM there:
#     exit 0 and the settings written as after a normal game.
#   bash scripts/check_package.sh FILE.deb...
set -euo pipefail
game_deb="" data_deb=""
for f in "$@"; do
  case "$(dpkg-deb -f "$f" Package)" in
    talvex) game_deb=$(realpath "$f") ;;
    talvex-data) data_deb=$(realpath "$f") ;;
    *) echo "not a talvex package: $f" >&2; exit 1 ;;
  esac
done
if [ -z "$game_deb" ] || [ -z "$data_deb" ]; then
  echo "usage: check_package.sh talvex_*.deb talvex-data_*.deb (both are needed)" >&2
  exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

for deb in "$game_deb" "$data_deb"; do
  echo "-- lintian $(basename "$deb")"
  lintian --fail-on error --display-info --tag-display-limit 0 "$deb" | tee "$root/lintian.txt"
  if grep -E "hardening-no-|no-stack-protector|no-fortify|no-bindnow|no-relro|no-pie" "$root/lintian.txt"; then
    echo "lintian finds the game unhardened" >&2
    exit 1
  fi
done

echo "-- how the packages depend on each other"
version=$(dpkg-deb -f "$game_deb" Version)
depends=$(dpkg-deb -f "$game_deb" Depends)
echo "talvex: Depends: $depends"
echo "talvex-data: Architecture: $(dpkg-deb -f "$data_deb" Architecture)"
if [[ ", $depends," != *", talvex-data (= $version),"* ]]; then
  echo "talvex does not depend on talvex-data (= $version)" >&2
  exit 1
fi
if [ "$(dpkg-deb -f "$data_deb" Architecture)" != all ] || [ "$(dpkg-deb -f "$data_deb" Version)" != "$version" ]; then
  echo "talvex-data is not architecture-independent, or not of version $version" >&2
  exit 1
fi
if dpkg-deb -c "$game_deb" | grep -q '\.pak$' || dpkg-deb -c "$data_deb" | grep -q '/usr/games/'; then
  echo "the pack and the game are not each in their own package" >&2
  exit 1
fi

echo "-- desktop-file-validate, appstreamcli"
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$data_deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
echo "-- installed files"
(cd "$root" && find . -type f ! -name lintian.txt | sort)

echo "-- hardening-check"
# The game is compiled with -fcf-protection, but the linker keeps the
# control-flow marks only when every object carries them, C library start
# files included; where these have none (Debian 12's), no program can show
# them, and hardening-check is told not to look.
cfi=()
if ! readelf -n "$(gcc -print-file-name=crt1.o)" 2>/dev/null | grep -q "IBT"; then
  echo "(the C library's start files carry no control-flow marks: not checked)"
  cfi=(--nocfprotection)
fi
hardening-check "${cfi[@]}" "$root/usr/games/talvex"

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
  window=$(xdotool search --onlyvisible --name '^Talvex$' | head -1)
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
