#!/usr/bin/env bash
# Builds bench_frames (Release), runs it with repetitions and prints a
# markdown table: microseconds per file (median of the repetitions) of DCMTK,
# of the dataset's frames and of the image reader, our time over DCMTK's, and
# the targets. Arguments go to the benchmark (default: 7 repetitions in
# random order, so that a machine's changing load falls on DCMTK's runs and
# ours alike). On a shared machine pin it to one core: taskset -c 7 <script>.
# QY_BENCH_BUILD picks the build tree (default build-bench).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QY_BENCH_BUILD:-$root/build-bench}"
log="$(mktemp)"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQY_TESTS=OFF -DQY_BENCH=ON &&
       cmake --build "$build" --target bench_frames; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
args=("$@")
[[ ${#args[@]} -gt 0 ]] ||
  args=(--benchmark_repetitions=7 --benchmark_min_time=0.5 --benchmark_enable_random_interleaving=true)
"$build/bench/bench_frames" --benchmark_format=json "${args[@]}" >"$json"
python3 - "$json" <<'PY'
import json, statistics, sys

runs = {}  # name -> [us_per_file]
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate" or b.get("error_occurred"):
        continue
    name = b["run_name"] if "run_name" in b else b["name"]
    name = name.replace("/manual_time", "")
    runs.setdefault(name, []).append(b["us_per_file"])

def median(name):
    v = runs.get(name)
    return statistics.median(v) if v else None

steps = [("header", "Header/dcmtk", "Header/ours", None, 0.7),
         ("raw frame", "Frame/raw/dcmtk", "Frame/raw/dataset", "Frame/raw/reader", 0.8),
         ("JPEG lossless frame", "Frame/jpeg_lossless/dcmtk", "Frame/jpeg_lossless/dataset",
          "Frame/jpeg_lossless/reader", 0.4),
         ("RLE frame", "Frame/rle/dcmtk", "Frame/rle/dataset", "Frame/rle/reader", 0.7)]
print("| step | DCMTK us/file | dataset us/file | ours/DCMTK | reader us/file | ours/DCMTK | target | met |")
print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- |")
for label, dcmtk, dataset, reader, target in steps:
    d, o, r = median(dcmtk), median(dataset), median(reader) if reader else None
    if d is None or o is None:
        continue
    ro = o / d
    rr = r / d if r is not None else None
    met = ro <= target and (rr is None or rr <= target)
    print("| %s | %.0f | %.0f | %.2f | %s | %s | <= %.1f | %s |" % (
        label, d, o, ro, "%.0f" % r if r is not None else "", "%.2f" % rr if rr is not None else "",
        target, "yes" if met else "no"))
n = max(len(v) for v in runs.values())
print()
print("Medians of %d repetitions, one core, 120 files per repetition." % n)
PY
