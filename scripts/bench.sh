#!/usr/bin/env bash
# Builds the Release benchmarks and runs those whose name matches $1 (all by default).
# "screen": what a user waits for, timed on the X server (bench/user_waits.py,
# its options after the label). "listing": large DICOMDIRs listed by built
# programs in turn (bench/large_listing.py, its options and programs after
# the label).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = screen ]; then
  shift
  exec /usr/bin/python3 "$root/bench/user_waits.py" "$@"
fi
if [ "${1:-}" = listing ]; then
  shift
  exec /usr/bin/python3 "$root/bench/large_listing.py" "$@"
fi
"$root/scripts/setup.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQY_TESTS=OFF -DQY_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
for b in "$build"/bench/bench_*; do
  case "$(basename "$b")" in *${1:-}*) "$b" ;; esac
done
# Peak memory paging the 120-slice CT at 1920x1080 (under its own Xvfb).
case peak_memory in *${1:-}*) /usr/bin/python3 "$root/bench/peak_memory.py" --program "$build/app/qyvu" ;; esac
