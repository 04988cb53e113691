#!/usr/bin/env bash
# Configures (once) and builds the unit-test programs and the end-to-end ones at -O3 without
# sanitizers, in a tree of their own: inline fast paths (the per-thread object blocks among them)
# are compiled out under AddressSanitizer and run only there, and a call through a stack frame that
# has returned finds it reused only there. The sanitizer tree's CTest runs this first, as a fixture
# with a time-out of its own, and then each unit-test program and each SNMPv3 end-to-end suite it
# built as a test of its own. A whole test run
# (./run test) starts it beside its own build; concurrent callers wait for one another.
#   build_optimised.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
mkdir -p "$build"
exec 9>"$build.lock"
flock 9
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_SANITIZE=OFF \
    -DCORVANE_TESTS=ON -DCORVANE_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target optimised_test_programs
