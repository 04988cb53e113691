#!/usr/bin/env bash
# corvane is Windows code: every source outside the stand-ins of src/platform, and every public
# header on its own, must compile against mingw-w64's real Windows headers. So must
# tests/platform/record_layout_test.cpp, whose static_asserts hold the stand-ins' records and
# constants to the figures the SDK gives them.
# mingw-w64 also carries some POSIX, which Windows does not, so the check refuses it too:
#   - a header that a project file includes must be a C or C++ library or Windows SDK header;
#   - the CRT's POSIX-named aliases (access, strcasecmp, unlink ...) are hidden (NO_OLDNAMES), and
#     the POSIX functions mingw-w64 adds to the C headers are poisoned (posix_names.h).
# Left out: the files that include Net-SNMP's headers, which need the Net-SNMP built for Windows;
# the Windows build (wine_tests.sh) compiles them.
# The -posix compiler puts the C++ thread library on winpthreads; the win32 one of this GCC lacks
# std::condition_variable.
# The Windows build that the wine tests make compiles the sources with the check, in the pass that
# builds them (--compile); this script on its own checks the rest, syntax only.
# Usage:
#   check_corvane_sources.sh SOURCE_DIR [FILE...]   the files named, or else every file to check
#                                                   that the Windows build does not compile
#   check_corvane_sources.sh --sources SOURCE_DIR   list the sources the Windows build checks
#   check_corvane_sources.sh --compile LIST COMPILER ARGS...
#                                 compiler launcher of the Windows build: a source LIST names is
#                                 compiled with the check's header and checked; it is then added
#                                 to LIST.checked
set -euo pipefail
mode=check
[[ "$1" == --sources || "$1" == --compile ]] && { mode="${1#--}"; shift; }
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
export source_dir
export cxx=x86_64-w64-mingw32-g++-posix
export check_flags="-H -include $source_dir/tests/windows_build/posix_names.h"
export flags="-std=c++20 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -fsyntax-only $check_flags
  -I$source_dir/src -I$source_dir/include"

# Headers that project files may include besides their own: the C++ library (names without a
# dot), the ISO C library, and the Windows SDK and C run-time headers the system calls.
export allowed='^([a-z_]+|(assert|ctype|errno|float|inttypes|limits|locale|math|setjmp|signal|stdarg|stddef|stdint|stdio|stdlib|string|time|wchar|wctype)\.h|(windows|winsock2|mswsock|ws2tcpip|wsipx|iphlpapi|snmp|wincrypt|setupapi|winspool|winuser|winreg|strsafe|process|io|mbctype|mbstring)\.h)$'

# What the compiler said in LOG, without the -H listing.
compiler_messages() {
  sed '/^Multiple include guards/,$d' <<<"$1" | grep -v '^\.\+ ' || true
}

# Fails, saying why, when the -H listing LOG of MAIN has a project file include anything else.
check_includes() {
  local main="$1" log="$2"
  # -H prints each opened header after as many dots as its include depth.
  awk -v main="$main" -v root="$source_dir/" -v allowed="$allowed" '
    /^\.+ / {
      depth = index($0, " ") - 1
      path = substr($0, depth + 2)
      stack[depth] = path
      from = depth == 1 ? main : stack[depth - 1]
      if (index(from, root) != 1 || index(path, root) == 1) next
      name = path
      sub(/^.*\/include(-fixed)?\//, "", name)
      sub(/^c\+\+\/(x86_64-w64-mingw32\/)?/, "", name)
      if (name !~ allowed) {
        printf "FAIL %s includes <%s>: not a C, C++ or Windows header\n", substr(from, length(root) + 1), name
        bad = 1
      }
    }
    END { exit bad }' <<<"$log"
}

check_one() {
  local file="$1" log
  local -a args=("$file")
  # A header is checked as the only content of a translation unit.
  [[ "$file" == *.h ]] && args=(-x c++ /dev/null -include "$file")
  if ! log=$($cxx $flags "${args[@]}" 2>&1); then
    echo "FAIL ${file#"$source_dir"/}:"
    compiler_messages "$log"
    return 1
  fi
  check_includes "$file" "$log"
}
export -f compiler_messages check_includes
export -f check_one

if [[ "$mode" == compile ]]; then
  list="$1"
  shift
  source=""
  for ((i = 1; i < $#; i++)); do
    [[ "${!i}" == -c ]] && { next=$((i + 1)); source="${!next}"; }
  done
  [[ -n "$source" ]] && grep -qxF -- "$source" "$list" || exec "$@"
  status=0
  log=$("$@" $check_flags 2>&1) || status=$?
  compiler_messages "$log" >&2
  ((status == 0)) || exit "$status"
  check_includes "$source" "$log" >&2
  echo "$source" >>"$list.checked"
  exit 0
fi

shift # SOURCE_DIR, which is this script's own
cd "$source_dir"
if [[ "$mode" == sources ]]; then
  # A file is left out when it, or a project header it includes, includes Net-SNMP's headers.
  netsnmp_pattern='#include <net-snmp/'
  while :; do
    mapfile -t netsnmp_headers < <(grep -rlE "$netsnmp_pattern" src --include='*.h' | sort)
    grown="#include <net-snmp/$(printf '|#include "%s"' "${netsnmp_headers[@]#src/}")"
    [[ "$grown" == "$netsnmp_pattern" ]] && break
    netsnmp_pattern="$grown"
  done
  find src -name '*.cpp' -not -path 'src/platform/*' -not -path 'src/coinstaller/*' |
    xargs grep -LE "$netsnmp_pattern" | sort | sed "s|^|$source_dir/|"
  exit 0
fi
files=()
if (($# > 0)); then
  for f in "$@"; do files+=("$(realpath "$f")"); done
else
  mapfile -t files < <(find "$source_dir/include" -name '*.h' | sort)
  files+=("$source_dir/tests/platform/record_layout_test.cpp")
fi

jobs=$(nproc)
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'check_one "$0"'
echo "${#files[@]} corvane files compile against the Windows headers"
