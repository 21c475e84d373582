#!/usr/bin/env bash
# Start-up to the first frame on screen, under Xvfb: CPU time, wall time and
# peak resident size when the game shows its first frame, the median of
# RUNS runs (default 9). The game is ended right after that frame.
#   bash bench/desktop/first_frame.sh [GAME [RUNS]]     (default build/talvex)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
game=$(realpath "${1:-build/talvex}")
runs=${2:-9}
source "$here/xvfb_common.sh"
cc -O2 -shared -fPIC -o "$work/shim.so" "$here/first_frame_shim.c" -ldl
for _ in $(seq "$runs"); do
  rm -rf "$XDG_DATA_HOME" && mkdir -p "$XDG_DATA_HOME"
  LD_PRELOAD="$work/shim.so" "$game" 2>&1 >/dev/null | grep '^first-frame' || true
done >"$work/runs.txt"
sort -t= -k2 -n "$work/runs.txt" | awk -v n="$runs" '
  { split($2, c, "="); split($3, w, "="); split($4, r, "="); cpu[NR] = c[2]; wall[NR] = w[2]; rss[NR] = r[2] }
  END {
    if (NR == 0) { print "no run reached its first frame"; exit 1 }
    m = int((NR + 1) / 2)
    printf "first frame (median of %d): %.1f ms CPU, %d ms wall, peak %.1f MiB\n", NR, cpu[m], wall[m], rss[m] / 1024
  }'
