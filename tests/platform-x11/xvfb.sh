#!/usr/bin/env bash
# Runs a test program on its own Xvfb screen of the given depth:
#   xvfb.sh <depth> <program> [args...]
# The screen is 1280x1024 unless QY_XVFB_SIZE names another (1024x768).
# Exit status 77 (skipped) when xvfb-run is not installed.
set -euo pipefail
depth="$1"
shift
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb.sh: xvfb-run is missing (scripts/setup.sh installs it)"
  exit 77
fi
# -noreset: the server stays as it is when its last client leaves; else it
# resets then, and a connection made during the reset is refused (a suite
# that closes its connections and the next that opens them meet it).
exec xvfb-run -a -s "-screen 0 ${QY_XVFB_SIZE:-1280x1024}x${depth} -noreset" "$@"
