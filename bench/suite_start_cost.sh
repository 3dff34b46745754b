#!/usr/bin/env bash
# What the suite spends starting processes: every GoogleTest case runs as its
# own process, so each test program's start and exit (sanitizer set-up, the
# registration of every instrumented global, static constructors, the leak
# check at exit) is paid once per case.
#   bench/suite_start_cost.sh <build-dir> [repeats]
# Prints, per test program, its case count and the processor time (user +
# sys, the median of the repeats) of a start that runs no case, then the
# total over all cases. Processor time, not wall time: the figure holds on a
# loaded machine.
set -euo pipefail
build="$(cd "$1" && pwd)"
repeats="${2:-3}"
timing="$(mktemp)"
rows="$(mktemp)"
trap 'rm -f "$timing" "$rows"' EXIT
printf '%-26s %6s %9s\n' program cases start_s
for list in "$build"/tests/*/test_*"[1]_tests.cmake"; do
  [ -e "$list" ] || continue
  program="${list%\[1\]_tests.cmake}"
  [ -x "$program" ] || continue
  cases="$(grep -c '^ *add_test' "$list" || true)"
  samples=()
  for _ in $(seq "$repeats"); do
    /usr/bin/time -f '%U %S' -o "$timing" "$program" --gtest_filter=NoSuchSuite.none \
      >/dev/null 2>&1 || true
    samples+=("$(awk '{print $1 + $2}' "$timing")")
  done
  median="$(printf '%s\n' "${samples[@]}" | sort -g | sed -n "$(((repeats + 1) / 2))p")"
  printf '%-26s %6d %9.2f\n' "$(basename "$program")" "$cases" "$median"
done | tee "$rows"
awk '{n += $2; s += $2 * $3}
  END {printf "%d cases, %.0f s of processor time in starts (%.1f min)\n", n, s, s / 60}' "$rows"
