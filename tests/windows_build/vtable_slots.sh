#!/usr/bin/env bash
# Every public interface keeps one slot per virtual function, in declaration order, in both ABIs a
# host may be built with: g++'s (mingw-w64, as on Linux) and Microsoft's, here clang's two Windows
# targets. An overload would be grouped in Microsoft's layout and move the slots under hosts built
# with it, silently. A virtual destructor counts as one slot.
# Usage: vtable_slots.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
probe="$source_dir/tests/windows_build/msvc/vtable_probe.cpp"

dump() {
  clang++ --target="$1" -fms-extensions -std=c++17 -nostdinc++ -fno-exceptions -fno-rtti \
    -I"$source_dir/tests/windows_build/msvc/include" -I"$source_dir/include" -S -o /dev/null \
    -Xclang -fdump-vtable-layouts "$probe"
}
# "Class: function" per slot, from the tables of slot indices.
slots() {
  awk -v q="'" '/^VF?[Tt]able indices for / {split($0, part, q); class = part[2]; next}
                /^$/ {class = ""}
                class != "" && /\|/ {
                  sub(/^ *[0-9]+ \| /, "")
                  sub(/ \[(complete|deleting|scalar deleting)\]$/, " [destructor]")
                  print class ": " $0
                }' | uniq
}

itanium=$(dump x86_64-w64-mingw32 | slots)
msvc=$(dump x86_64-pc-windows-msvc | slots)
failures=0
if [[ "$itanium" != "$msvc" ]]; then
  echo "FAIL: the slots differ between g++'s ABI (<) and Microsoft's (>):"
  diff <(echo "$itanium") <(echo "$msvc") || true
  failures=1
fi
for class in $(sed -n 's/^class \(I[A-Za-z]*\) {$/\1/p' "$source_dir"/include/corvane/*.h); do
  grep -q "^$class: " <<<"$itanium" || { echo "FAIL: $class is not probed"; failures=1; }
done
echo "$(wc -l <<<"$itanium") slots in $(cut -d: -f1 <<<"$itanium" | sort -u | wc -l) interfaces"
exit "$failures"
