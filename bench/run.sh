#!/usr/bin/env bash
# Runs every benchmark in one session and prints one table of ratios:
# drawing as multiples of a frame memcpy, the world step per ball, audio
# against real time, and the world step against Box2D and Chipmunk when
# bench/peers was built. Google Benchmark runs 5 repetitions of each case in
# random order (interleaved) and the table takes their medians of CPU time.
#
#   bash bench/run.sh [build-dir]        (build by default)
#
# Build first (see README.md, "Benchmarks"): the benchmarks with
# -DTALVEX_BENCH=ON, the pack for the level frame, and -DTALVEX_PEERS=ON for
# the peers. Timings on a shared machine are noisy; compare ratios from one
# run, not figures from different runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

flags=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
       --benchmark_report_aggregates_only=true --benchmark_min_time=0.2
       --benchmark_out_format=json)
for b in gfx_bench bench_world audio_bench; do
  if [[ -x $build/bench/$b ]]; then
    echo "running $b" >&2
    "$build/bench/$b" "${flags[@]}" --benchmark_out="$out/$b.json" > "$out/$b.log" 2>&1 || {
      cat "$out/$b.log" >&2
      exit 1
    }
  else
    echo "skipping $b: not built ($build/bench/$b)" >&2
  fi
done
if [[ -x $build/bench/peers_bench ]]; then
  echo "running peers_bench" >&2
  "$build/bench/peers_bench" 5 > "$out/peers.txt" 2> /dev/null
else
  echo "skipping peers_bench: configure with -DTALVEX_PEERS=ON" >&2
fi

python3 - "$out" <<'EOF'
import json, os, sys

out = sys.argv[1]
def medians(name):
    path = os.path.join(out, name + ".json")
    if not os.path.exists(path):
        return {}
    res = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") != "median" or b.get("error_occurred"):
            continue
        unit = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        res[b["run_name"]] = (b["cpu_time"] * unit, b)
    return dict(sorted(res.items(), key=lambda kv: (kv[0].split("/")[0], int(kv[0].split("/")[1])
                                                    if kv[0].split("/")[1:2] and kv[0].split("/")[1].isdigit()
                                                    else kv[0])))

rows = []
gfx = medians("gfx_bench")
memcpy = gfx.get("BM_memcpy_frame", (0, None))[0]
for name, (ns, _) in gfx.items():
    if memcpy and name != "BM_memcpy_frame":
        rows.append((name, ns, ns / memcpy, "x frame memcpy"))
world = medians("bench_world")
per_ball = {}
for name, (ns, _) in world.items():
    n = int(name.split("/")[1])
    if name.startswith("BM_world_step"):
        per_ball[n] = ns / n
        rows.append((name, ns, ns / n, "ns per ball"))
    elif memcpy:
        rows.append((name, ns, ns / memcpy, "x frame memcpy"))
if per_ball:
    first = min(per_ball)
    for n in sorted(per_ball):
        if n != first:
            rows.append((f"BM_world_step/{n} per ball", per_ball[n], per_ball[n] / per_ball[first],
                         f"x per ball at N = {first}"))
for name, (ns, b) in medians("audio_bench").items():
    if "realtime_x" in b:
        rows.append((name, ns, b["realtime_x"], "x real time"))
    elif "refill_block" in name:
        block_ns = 2048 / 22050 * 1e9
        rows.append((name, ns, 100 * ns / block_ns, "% of the block's duration"))

peers = os.path.join(out, "peers.txt")
if os.path.exists(peers):
    for line in open(peers):
        f = line.split()
        if len(f) == 8 and f[0].isdigit():
            n, t = int(f[0]), float(f[1])
            rows.append((f"peers N={n} talvex", t, float(f[4]), "ns per ball"))
            rows.append((f"peers N={n} Box2D / talvex", float(f[2]), float(f[5]), "x talvex"))
            rows.append((f"peers N={n} Chipmunk / talvex", float(f[3]), float(f[6]), "x talvex"))

print(f"{'benchmark':44} {'CPU ns':>12} {'ratio':>9}  of")
for name, ns, ratio, what in rows:
    print(f"{name:44} {ns:12.0f} {ratio:9.2f}  {what}")
EOF
