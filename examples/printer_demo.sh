#!/usr/bin/env bash
# Builds and installs libcorvane, builds the example host program against the installed package,
# starts a simulated printer (a private snmpd on loopback), prints its status report through the
# library and stops the agent again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/demo"
prefix="$build/prefix"

echo "== building and installing libcorvane into $prefix"
cmake -S "$root" -B "$build/lib" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$build/lib" --target corvane -j "$(nproc)" >/dev/null
cmake --install "$build/lib" --prefix "$prefix" >/dev/null
echo "== building examples/printer_status against the installed package"
cmake -S "$root/examples" -B "$build/examples" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$build/examples" >/dev/null

scratch="$(mktemp -d /tmp/corvane-demo-XXXXXX)"
agent_pid=""
stop_agent() {
  if [[ -n "$agent_pid" ]]; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
    echo "== agent $agent_pid stopped"
    agent_pid=""
  fi
  rm -rf "$scratch"
}
trap stop_agent EXIT

port_in_use() { ss -Huln "sport = :$1" | grep -q .; }
port=$((20000 + RANDOM % 30000))
while port_in_use "$port"; do port=$((20000 + RANDOM % 30000)); done
sed "s|@DIR@|$scratch|" "$root/examples/printer_agent.conf" >"$scratch/snmpd.conf"
MIBS= snmpd -f -I -smux -Lf "$scratch/snmpd.log" -C -c "$scratch/snmpd.conf" -p "$scratch/snmpd.pid" \
  "udp:127.0.0.1:$port" &
agent_pid=$!
for _ in $(seq 100); do
  if MIBS= MIBDIRS=/nonexistent snmpget -v1 -c public -r0 -t0.2 "127.0.0.1:$port" 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1; then
    break
  fi
  kill -0 "$agent_pid" 2>/dev/null || { echo "snmpd did not start; see $scratch/snmpd.log" >&2; exit 1; }
  sleep 0.05
done
echo "== simulated printer: snmpd pid $agent_pid on udp 127.0.0.1:$port"
echo
"$build/examples/printer_status" 127.0.0.1 "$port" public
echo
