#!/usr/bin/env bash
# Compiler launcher that logs each build unit's processor and wall time, to
# find the units a fresh build spends most on. Configure a build folder of
# its own without the compiler cache:
#   QY_UNIT_COST_LOG=/tmp/units.log cmake -S . -B build-cost ... \
#     -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/bench/unit_cost.sh \
#     -DCMAKE_C_COMPILER_LAUNCHER=$PWD/bench/unit_cost.sh \
#     -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/bench/unit_cost.sh
#   QY_UNIT_COST_LOG=/tmp/units.log cmake --build build-cost
#   sort -g -r /tmp/units.log | head -20
# Each line: user_s sys_s wall_s output.
out=""
previous=""
for arg in "$@"; do
  [ "$previous" = "-o" ] && out="$arg"
  previous="$arg"
done
exec /usr/bin/time -a -o "${QY_UNIT_COST_LOG:-unit_cost.log}" -f "%U %S %e $out" "$@"
