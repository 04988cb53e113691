#!/usr/bin/env bash
# Builds the unit-test programs at -O3 without sanitizers and runs them: inline fast paths (the
# per-thread object blocks among them) are compiled out under AddressSanitizer and run only here.
#   run_optimised.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_SANITIZE=OFF \
  -DCORVANE_TESTS=ON -DCORVANE_BENCH=OFF >/dev/null
# Each unit test is a program of the same name.
mapfile -t targets < <(ctest --test-dir "$build" -N -L '^unit$' | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$build" --target "${targets[@]}"
ctest --test-dir "$build" -L '^unit$' --output-on-failure --timeout 300
