#!/bin/sh
# Runs a test program whole (its arguments follow) and fails it when the
# program ended before its run did: a case that calls exit(0) would otherwise
# pass the program with every case after it unrun. The test programs' main
# (tests/support/test_main.cpp) makes the file TEST_PREMATURE_EXIT_FILE names
# at the run's start, removes it at its end, and starts no program with it.
marker="$(mktemp "${TMPDIR:-/tmp}/qy-whole-run.XXXXXX")" || exit 1
TEST_PREMATURE_EXIT_FILE="$marker" "$@"
status=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  echo "whole_run.sh: $1 ended (status $status) before its run did" >&2
  [ "$status" -ne 0 ] && exit "$status"
  exit 1
fi
exit "$status"
