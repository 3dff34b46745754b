#!/usr/bin/env bash
# Builds bench_render (Release) and prints its run as a markdown table:
# step | one core (ms, px/ns, bw_frac) | all cores (same) | our time over
# DCMTK's. Arguments go to the benchmark (e.g. --benchmark_filter=Lookup).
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
EOF
