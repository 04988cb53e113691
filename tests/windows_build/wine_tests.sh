#!/usr/bin/env bash
# The Windows binaries: cross-built with cmake/mingw-w64.cmake, checked for what they import and
# export, and run under wine (a private prefix in the build tree) against a private snmpd on
# loopback, with the Linux build and Net-SNMP's snmpget as the references.
# Wine is not Windows: where the two differ, the checks follow Windows's documentation.
# Usage: wine_tests.sh SOURCE_DIR WINDOWS_BUILD_DIR NETSNMP_CACHE LINUX_PRINTER_STATUS
set -euo pipefail
source_dir="$1"
build="$2"
netsnmp_cache="$3"
linux_printer_status="$4"
started=$SECONDS

echo "== cross-building"
# corvane's sources are compiled with the check of check_corvane_sources.sh as they are built.
checker="$source_dir/tests/windows_build/check_corvane_sources.sh"
to_check="$build.sources-to-check"
"$checker" --sources "$source_dir" >"$to_check"
rm -f "$to_check.checked"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCORVANE_NETSNMP_CACHE="$netsnmp_cache" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$checker;--compile;$to_check" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" >"$build.build.log" 2>&1 || { tail -50 "$build.build.log"; exit 1; }
# Sources this build did not compile (their objects were up to date) are checked on their own.
mapfile -t unchecked < <(sort "$to_check" | comm -23 - <(sort -u "$to_check.checked" 2>/dev/null))
if ((${#unchecked[@]} > 0)); then
  "$checker" "$source_dir" "${unchecked[@]}" || exit 1
fi
echo "$(wc -l <"$to_check") corvane sources compiled against the Windows headers"
bin="$build/bin"
echo "built in $((SECONDS - started)) s"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

echo "== imports and exports"
# Windows's own DLLs; the C++ run-time, libgcc and winpthreads must be linked in.
system_dlls='^((KERNEL32|ADVAPI32|msvcrt|WS2_32|IPHLPAPI|CRYPT32|USER32|SETUPAPI)\.dll|WINSPOOL\.DRV)$'
exports_of() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk '/\]/ {print $NF}' | grep -v Table | sort | tr '\n' ' '
}
for binary in corvane.dll corvane/corvane-v3-worker.exe setvane.dll; do
  imports=$(x86_64-w64-mingw32-objdump -p "$bin/$binary" | awk '/DLL Name:/ {print $3}' | sort -u)
  echo "$binary imports:" $imports
  while read -r dll; do
    [[ "$dll" =~ $system_dlls ]] || fail "$binary imports $dll, which Windows does not have"
  done <<<"$imports"
done
exports=$(exports_of "$bin/corvane.dll")
echo "corvane.dll exports: $exports"
# g++'s names and, for hosts built with Microsoft's compiler, its decorated ones.
[[ "$exports" == "?qar_create_get_data@@YAPEAVIQarGetData@@PEAJ@Z ?qas_create_pdu_list@@YAPEAV?\$IQarPtrList@VIQasPdu@@@@PEAJ@Z _Z19qar_create_get_dataPl _Z19qas_create_pdu_listPl " ]] ||
  fail "corvane.dll exports $exports"
exports=$(exports_of "$bin/setvane.dll")
echo "setvane.dll exports: $exports"
[[ "$exports" == "CoInstallerMain LaunchSetupW " ]] || fail "setvane.dll exports $exports"

echo "== the worker's entry points in its Net-SNMP"
# The library's own definitions of the worker's entry points stay in the worker as weak ones:
# nothing may call them, and the names must reach the worker's (the library's id counters are
# locked, the worker's are not), the library's calls from inside the same object included.
x86_64-w64-mingw32-objdump -d "$bin/corvane/corvane-v3-worker.exe" >"$build.worker.dis"
if grep -E "call.*<\.weak\.(sc_|generate_Ku|snmp_get_next_)" "$build.worker.dis"; then
  fail "the worker's Net-SNMP calls its own definitions of the worker's entry points"
fi
for name in snmp_get_next_msgid snmp_get_next_reqid; do
  awk -v label="<$name>:" '$2 == label {on = 1; next} on && /^$/ {exit} on' "$build.worker.dis" |
    grep -q "snmp_res_lock" && fail "$name in the worker is the library's own"
  grep -q "call.*<$name>" "$build.worker.dis" || fail "nothing in the worker calls $name"
done

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
scratch="$(mktemp -d /tmp/corvane-wine-XXXXXX)"
agent_pid=""
finish() {
  [[ -n "$agent_pid" ]] && kill "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null
  # The wine server of this prefix, which the runs below started.
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT
# Windows output ends its lines with CR LF.
run_wine() { timeout 120 "$wine" "$@" 2>>"$scratch/wine.log" | tr -d '\r'; }

echo "== the wine prefix"
prefix_started=$SECONDS
timeout 300 "$wine" wineboot --init >>"$scratch/wine.log" 2>&1 || { cat "$scratch/wine.log"; exit 1; }
echo "ready in $((SECONDS - prefix_started)) s"

# A simulated printer that also knows the SNMPv3 users of the end-to-end tests.
location="A room of the wine tests, third floor"
{
  sed "s|@DIR@|$scratch|" "$source_dir/examples/printer_agent.conf"
  cat <<EOF
sysLocation $location
createUser noauthuser
createUser md5only MD5 "authpass123"
createUser md5des MD5 "authpass123" DES "privpass123"
createUser shaaes SHA "authpass123" AES "privpass123"
rouser noauthuser noauth
rouser md5only auth
rwuser md5des priv
rwuser shaaes priv
EOF
} >"$scratch/snmpd.conf"
port_in_use() { ss -Huln "sport = :$1" | grep -q .; }
port=$((20000 + RANDOM % 30000))
while port_in_use "$port"; do port=$((20000 + RANDOM % 30000)); done
MIBS= snmpd -f -I -smux -Lf "$scratch/snmpd.log" -C -c "$scratch/snmpd.conf" -p "$scratch/snmpd.pid" \
  "udp:127.0.0.1:$port" &
agent_pid=$!
snmpget_of() { MIBS= MIBDIRS=/nonexistent snmpget -On -Oqv -r1 -t2 "$@" "127.0.0.1:$port" 1.3.6.1.2.1.1.6.0; }
for _ in $(seq 200); do
  snmpget_of -v1 -c public >/dev/null 2>&1 && break
  kill -0 "$agent_pid" 2>/dev/null || { cat "$scratch/snmpd.log"; exit 1; }
  sleep 0.05
done

echo "== examples/printer_status under wine"
run_wine "$bin/printer_status.exe" 127.0.0.1 "$port" public >"$scratch/printer.wine" || fail "printer_status.exe failed"
"$linux_printer_status" 127.0.0.1 "$port" public >"$scratch/printer.linux" || fail "printer_status failed"
cat "$scratch/printer.wine"
diff -u "$scratch/printer.linux" "$scratch/printer.wine" || fail "the report differs from the Linux build's"

echo "== SNMPv1 and SNMPv3 GETs through corvane.dll"
{
  echo "v1 0 $(snmpget_of -v1 -c public | tr -d '"')"
  echo "noauthuser 0 $(snmpget_of -v3 -u noauthuser -l noAuthNoPriv | tr -d '"')"
  echo "md5only 0 $(snmpget_of -v3 -u md5only -l authNoPriv -a MD5 -A authpass123 | tr -d '"')"
  echo "md5des 0 $(snmpget_of -v3 -u md5des -l authPriv -a MD5 -A authpass123 -x DES -X privpass123 | tr -d '"')"
  echo "shaaes 0 $(snmpget_of -v3 -u shaaes -l authPriv -a SHA -A authpass123 -x AES -X privpass123 | tr -d '"')"
  # Unknown to the agent: the security failure status.
  echo "nosuchuser -214 "
} >"$scratch/get.expected"
# A port where nothing listens: no answer, whether or not a port-unreachable report comes back.
closed_port=$((20000 + RANDOM % 30000))
while port_in_use "$closed_port"; do closed_port=$((20000 + RANDOM % 30000)); done
# A host ends with its workers still running: run several times, as a hang at exit is not certain.
for round in 1 2 3 4 5; do
  run_wine "$bin/host_get.exe" "$port" "$closed_port" >"$scratch/get.wine" ||
    fail "host_get.exe round $round failed or hung"
  if ! diff -u <(cat "$scratch/get.expected"; echo "closed -203") "$scratch/get.wine"; then
    fail "the GETs differ from snmpget's (round $round)"
    break
  fi
done
cat "$scratch/get.wine"

echo "== unload and reload"
# A plug-in host: each round's GETs equal snmpget's, the library is gone after each FreeLibrary,
# and a round whose calls come from threads that end leaves no handle of the library's behind. The
# static C++ and thread run-times linked into the library keep four handles a load, which unloading
# does not free: the condition of their static-initialisation guard (two semaphores) and their
# record of the thread that loaded the library (an event and that thread's handle).
{
  for round in 1 2 3 4 5 6 7 8; do
    wheres="thread"
    [ "$round" -le 5 ] && wheres="main thread"
    for where in $wheres; do
      echo "$round $where v1 $(head -1 "$scratch/get.expected" | cut -d' ' -f2-)"
      echo "$round $where shaaes $(grep '^shaaes ' "$scratch/get.expected" | cut -d' ' -f2-)"
    done
    echo "$round unloaded"
  done
  echo "handles kept by rounds 7 and 8: Event 2 Semaphore 4 Thread 2"
} >"$scratch/unload.expected"
run_wine "$bin/unload_cycles.exe" "$port" >"$scratch/unload.wine" || true
diff -u "$scratch/unload.expected" "$scratch/unload.wine" || fail "unload and reload"

echo "== a host built as Microsoft's compiler builds it"
# clang in MSVC mode, no C run-time, the public headers and corvane.lib only.
msvc_obj="$build/msvc_host.obj"
clang++ --target=x86_64-pc-windows-msvc -fms-extensions -std=c++17 -nostdinc++ -fno-exceptions \
  -fno-rtti -O1 -I"$source_dir/tests/windows_build/msvc/include" -I"$source_dir/include" \
  -c "$source_dir/tests/windows_build/msvc/msvc_host.cpp" -o "$msvc_obj"
lld-link /nologo /entry:mainCRTStartup /subsystem:console /nodefaultlib "$msvc_obj" \
  "$build/lib/corvane.lib" /usr/x86_64-w64-mingw32/lib/libkernel32.a /out:"$bin/msvc_host.exe"
run_wine "$bin/msvc_host.exe" "$port" >"$scratch/msvc.wine" || fail "msvc_host.exe failed"
cat "$scratch/msvc.wine"
{
  echo "v1 0 $(snmpget_of -v1 -c public | tr -d '"')"
  echo "shaaes 0 $(snmpget_of -v3 -u shaaes -l authPriv -a SHA -A authpass123 -x AES -X privpass123 | tr -d '"')"
  echo "walk 0"
} >"$scratch/msvc.expected"
diff -u "$scratch/msvc.expected" <(head -3 "$scratch/msvc.wine") || fail "the MSVC host's GETs differ"
# The walk's OIDs as snmpwalk's, and its texts where snmpwalk shows a text.
MIBS= MIBDIRS=/nonexistent snmpwalk -v1 -c public -On -Oq "127.0.0.1:$port" 1.3.6.1.2.1.1 |
  sed 's/^\.//' >"$scratch/walk.reference"
tail -n +4 "$scratch/msvc.wine" >"$scratch/walk.wine"
[[ -s "$scratch/walk.reference" ]] || fail "snmpwalk found nothing"
paste -d '\n' "$scratch/walk.reference" "$scratch/walk.wine" | awk '
  NR % 2 == 1 {reference = $0; next}
  {
    split(reference, theirs, " "); split($0, mine, " ")
    text = substr(reference, length(theirs[1]) + 2)
    if (theirs[1] != mine[1] || (text ~ /^"/ && text != "\"" substr($0, length(mine[1]) + 2) "\""))
      {print "walk: " reference " <> " $0; bad = 1}
  }
  END {exit bad}' || fail "the MSVC host's walk differs from snmpwalk's"
[[ $(wc -l <"$scratch/walk.reference") == $(wc -l <"$scratch/walk.wine") ]] ||
  fail "the MSVC host's walk has another length than snmpwalk's"

echo "== cmake --install"
rm -rf "$scratch/install"
cmake --install "$build" --prefix "$scratch/install" >/dev/null
installed=$(cd "$scratch/install" && find . -type f | sort | tr '\n' ' ')
expected_install="./bin/corvane.dll ./bin/corvane/corvane-v3-worker.exe ./bin/setvane.dll"
for header in "$source_dir"/include/corvane/*.h; do expected_install+=" ./include/corvane/${header##*/}"; done
expected_install+=" ./include/setvane.h ./lib/corvane.lib ./lib/libcorvane.dll.a"
[[ "$installed" == "$(tr ' ' '\n' <<<"$expected_install" | sort | tr '\n' ' ')" ]] ||
  fail "cmake --install put in place: $installed"

echo "== setvane.dll's exports"
run_wine "$bin/setvane_check.exe" || fail "setvane_check.exe"

echo "wine tests took $((SECONDS - started)) s"
if ((failures > 0)); then
  echo "--- wine's error output:"
  tail -30 "$scratch/wine.log"
  exit 1
fi
