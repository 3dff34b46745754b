#!/usr/bin/env bash
# Sets up, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
build="${QY_TEST_BUILD:-$root/build-test}"
# Line tables only (-g1): sanitizer reports still name file and line, and
# the build spends less time writing debug information. Clang, with the
# standard headers precompiled: the sanitized build takes about 40% less
# processor time than with GCC, which builds the release program
# (scripts/run.sh), so both compilers see every file. A warning stops the
# build (QY_WERROR). GCC's warnings are not looked for here: building the
# release program as well takes about nine and a half minutes of two cores.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DQY_SANITIZE=ON -DQY_TESTS=ON -DQY_PCH=ON -DQY_WERROR=ON >/dev/null
cores="$(nproc)"
cmake --build "$build" -j "$cores"
# The sanitizer options and leak suppressions are built into every sanitized
# program (cmake/QySanitizerDefaults.cmake); ASAN_OPTIONS and the like given
# here still win, option by option.
cd "$build"
# Every test program runs once whole, its tests shuffled in one process
# (label "shuffled"; the seed is printed, --gtest_random_seed=N repeats it).
# Two slots per core: a scenario, waiting on its program most of the time,
# takes one; a test that computes all its time takes two (cmake/Qy.cmake).
# In CI (CI=true) a test program fails on a skipped case that is not one by
# design (tests/support/test_main.cpp), and a test on an X server on a skip
# of its own (tests/platform-x11/xvfb.sh): the set-up above installed every
# tool and file the tests use.
status=0
ctest --output-on-failure -j "$((2 * cores))" --timeout 600 "$@" || status=$?
# Every skipped case with its reason, also those of programs that passed,
# whose output CTest keeps in its log only.
log=Testing/Temporary/LastTest.log
if [ -f "$log" ] && grep -q '^qy-skip: ' "$log"; then
  echo "Skipped cases (from $build/$log):"
  grep -h '^qy-skip: ' "$log" | sort -u
fi
exit "$status"
