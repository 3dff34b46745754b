#!/usr/bin/env bash
# Builds bench_render (Release) and prints its run as a markdown table:
# step | one core (ms, px/ns, bw_frac) | all cores (same) | our time over
# DCMTK's; then the render step's targets and whether this run met them.
# Arguments go to the benchmark (e.g. --benchmark_filter=Lookup).
# QY_BENCH_BUILD picks the build tree (default build-bench);
# QY_BENCH_RENDER names a built binary to run as it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QY_BENCH_BUILD:-$root/build-bench}"
bin="${QY_BENCH_RENDER:-}"
if [[ -z "$bin" ]]; then
  log="$(mktemp)"
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQY_TESTS=OFF \
           -DQY_BENCH=ON && cmake --build "$build" --target bench_render; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  bin="$build/bench/bench_render"
fi
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bin" --benchmark_format=json "$@" >"$json"
python3 - "$json" <<'EOF'
import json, re, sys

MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
rows = {}   # step -> {"1": entry, "0": entry}
order = []
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate" or b.get("error_occurred"):
        continue
    m = re.match(r"(.*)/threads:(\d+)", b["name"])
    if not m:
        continue
    step, threads = m.group(1), m.group(2)
    if step not in rows:
        rows[step] = {}
        order.append(step)
    rows[step][threads] = b

def cell(b):
    if b is None:
        return "", "", ""
    ms = "%.4g" % (b["real_time"] * MS[b["time_unit"]])
    if "rw_GBps" in b:  # the copies: read plus written rate in place of px/ns
        return ms, "", "%.1f GB/s r+w" % b["rw_GBps"]
    px = "%.3g" % b["px_per_ns"] if "px_per_ns" in b else ""
    bw = "%.2f" % b["bw_frac"] if "bw_frac" in b else ""
    return ms, px, bw

print("| step | 1 core ms | px/ns | bw_frac | all cores ms | px/ns | bw_frac | ours/DCMTK (1 core, all) |")
print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
for step in order:
    one, all_ = rows[step].get("1"), rows[step].get("0")
    ratio = ""
    if one is not None and "vs_dcmtk" in one:
        ratio = "%.2f" % one["vs_dcmtk"]
        if all_ is not None and "vs_dcmtk" in all_:
            ratio += ", %.2f" % all_["vs_dcmtk"]
    print("| %s | %s | %s | %s | %s | %s | %s | %s |" % ((step,) + cell(one) + cell(all_) + (ratio,)))

# The issue's targets, read off the same run.
def get(step, threads, key):
    b = rows.get(step, {}).get(threads)
    if b is None or (key != "ms" and key not in b):
        return None
    return b["real_time"] * MS[b["time_unit"]] if key == "ms" else b[key]

checks = []
def atMost(label, step, threads, key, limit):
    v = get(step, threads, key)
    checks.append((label, "<= %g %s" % (limit, key), v, None if v is None else v <= limit))
def atLeast(label, step, threads, key, limit):
    v = get(step, threads, key)
    checks.append((label, ">= %g %s" % (limit, key), v, None if v is None else v >= limit))

for w, one, all_ in (("512to1024", 1.0, 0.25), ("window1920x1080", 2.0, 0.35)):
    s = "ResizeLut/L_view/mode3/" + w
    atMost(s + ", 1 core", s, "1", "ms", one)
    atMost(s + ", all cores", s, "0", "ms", all_)
atMost("LookupOffset/512, 1 core", "LookupOffset/512", "1", "ms", 0.070)
atMost("LookupOffset/512, all cores", "LookupOffset/512", "0", "ms", 0.015)
for s in ("ResizeLut/C/corners/4096to4096", "ResizeLut/C/mode0/2048to4096", "LookupOffset/4096"):
    atLeast(s + ", 1 core", s, "1", "bw_frac", 0.40)
    atLeast(s + ", all cores", s, "0", "bw_frac", 0.60)
for t in ("C", "L_view"):
    for m in (4, 6):
        s = "ResizeLut/%s/mode%d/window1920x1080" % (t, m)
        atMost(s + ", all cores", s, "0", "ms", 10.0)
# Tiles: the fast run over the scalar run just before it, one core; within
# 5 % counts as no slower on a busy machine.
for step in order:
    if step.startswith("Tile64/") and step.endswith("/fast"):
        atMost(step[:-5] + ", fast over scalar, 1 core", step, "1", "vs_scalar", 1.05)

print()
print("| target | limit | measured | met |")
print("| --- | --- | ---: | --- |")
for label, limit, v, ok in checks:
    if v is None:  # not in this run
        continue
    print("| %s | %s | %.4g | %s |" % (label, limit, v, "yes" if ok else "no"))
EOF
