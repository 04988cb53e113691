#!/usr/bin/env bash
# Cross-compiles setvane as a Windows DLL against mingw-w64's real SDK headers, so the stand-in
# declarations cannot drift from Windows, and checks that it exports exactly its two entry points.
set -euo pipefail
source_dir="$1"
out_dir="$2"
mkdir -p "$out_dir"
x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -shared \
  -I"$source_dir/src" -I"$source_dir/include" "$source_dir"/src/coinstaller/*.cpp \
  -o "$out_dir/setvane.dll" -static-libgcc -static-libstdc++ -lsetupapi -lwinspool -ladvapi32 -luser32
exports=$(x86_64-w64-mingw32-objdump -p "$out_dir/setvane.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ {print $NF}' | grep -v Table | sort | tr '\n' ' ')
if [[ "$exports" != "CoInstallerMain LaunchSetupW " ]]; then
  echo "unexpected exports: $exports" >&2
  exit 1
fi
echo "setvane.dll builds for Windows and exports: $exports"
