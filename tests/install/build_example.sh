#!/usr/bin/env bash
# Installs a build tree into a scratch prefix, compiles a host program with nothing but the
# flags pkg-config gives for corvane, and runs it far enough to load the library.
#   build_example.sh <build dir> <host source> <c++ compiler> [extra flags, e.g. sanitizers]
set -euo pipefail
build="$1"
source="$2"
cxx="$3"
extra="${4:-}"

scratch="$(mktemp -d /tmp/corvane-install-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

pc="$(find "$prefix" -name corvane.pc -path '*/pkgconfig/*')"
[[ -n "$pc" ]] || { echo "no corvane.pc under $prefix" >&2; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
cflags="$(pkg-config --cflags corvane)"
libs="$(pkg-config --libs corvane)"
libdir="$(pkg-config --variable=libdir corvane)"
echo "pkg-config: $cflags $libs"

# C++17: the standard the public headers ask for. Only the installed headers are visible.
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Werror $extra $cflags "$source" -o "$scratch/host" $libs

# Without arguments the host prints its usage (exit 2); every symbol is bound at load.
status=0
out="$(LD_BIND_NOW=1 LD_LIBRARY_PATH="$libdir" "$scratch/host" 2>&1)" || status=$?
echo "$out"
[[ $status -eq 2 && "$out" == usage:* ]] || { echo "host exited $status" >&2; exit 1; }
