#!/usr/bin/env bash
# Configures (once) and builds with ThreadSanitizer, in a tree of its own, only what the tests of a
# host's exit under it run: pool_exit_host and the worker programs it starts. The sanitizer tree's
# CTest runs this first, as a fixture with a time-out of its own. A whole test run (./run test)
# starts it beside its own build; concurrent callers wait for one another.
#   build_thread_sanitized.sh <source dir> <build dir>
set -euo pipefail
src="$1"
build="$2"
mkdir -p "$build"
exec 9>"$build.lock"
flock 9
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=OFF \
    -DCORVANE_TESTS=ON -DCORVANE_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
fi
cmake --build "$build" --target pool_exit_host
