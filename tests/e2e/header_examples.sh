#!/usr/bin/env bash
# Writes out the examples of a header for a test that runs them as they stand. An example is a
# comment line "// Example (name):" and the code lines after it, each "//   code"; the code goes
# between "#if defined(EXAMPLE_<name>)" and "#endif", the name's non-alphanumerics turned into
# "_", and the names of all of them, as string literals, under EXAMPLE_NAMES.
#   header_examples.sh <header> <output>
set -euo pipefail
header="$1"
out="$2"
mkdir -p "$(dirname "$out")"
awk '
  function close_example() {
    if (name != "") print "#endif"
    name = ""
  }
  /^\/\/ Example \(.*\):$/ {
    close_example()
    name = $0
    sub(/^\/\/ Example \(/, "", name)
    sub(/\):$/, "", name)
    gsub(/[^A-Za-z0-9]+/, "_", name)
    names = names "\"" name "\",\n"
    printf "#if defined(EXAMPLE_%s)\n#line %d \"%s\"\n", name, NR + 1, FILENAME
    next
  }
  name != "" && /^\/\/   / {
    print substr($0, 6)
    next
  }
  { close_example() }
  END {
    close_example()
    printf "#if defined(EXAMPLE_NAMES)\n%s#endif\n", names
  }
' "$header" > "$out.tmp"
mv "$out.tmp" "$out"
