#!/usr/bin/env bash
# Sets up, builds the release configuration and runs the workstation.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${QY_RUN_BUILD:-$root/build-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQY_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target qyvu
exec "$build/app/qyvu" "$@"
