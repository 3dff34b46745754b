#!/usr/bin/env bash
# Builds the libFuzzer targets with clang: scripts/fuzz.sh <target> [libFuzzer args...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQY_TESTS=OFF -DQY_FUZZ=ON >/dev/null
# Other builds share the machine: half its cores.
cmake --build "$build" -j "$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))"
t="$1"; shift
exec "$build/tests/fuzz/fuzz_$t" "$@"
