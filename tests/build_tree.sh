#!/usr/bin/env bash
# Configures (once, with the options given) and builds one target of a tree of its own beside the
# sanitizer tree, which the sanitizer tree's CTest runs first as a fixture with a time-out of its
# own. A whole test run (./run test) starts it beside its own build; concurrent callers wait for
# one another.
#   build_tree.sh <source dir> <build dir> <target> [cmake option...]
set -euo pipefail
src="$1"
build="$2"
target="$3"
shift 3
mkdir -p "$build"
exec 9>"$build.lock"
flock 9
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$src" -B "$build" -G Ninja "$@" >/dev/null
fi
cmake --build "$build" --target "$target"
