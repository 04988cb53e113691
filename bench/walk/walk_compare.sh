#!/usr/bin/env bash
# The walk's cost per object beside a stock Net-SNMP GETNEXT loop on one session, both walking
# the whole tree of one private snmpd on loopback, in alternating rounds (corvane, Net-SNMP,
# corvane, ...): user-space instructions per object (callgrind, the walks alone) and CPU time per
# object (user + system). Prints each round, then the median ratio and its spread.
#   bench/walk/walk_compare.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
export MIBS=  # no MIB files: numeric names only, as both programs use
build="${1:-build/release}"
pairs="${2:-5}"
walks=20  # walks per CPU round
ours="$build/bench/walk/corvane_walk"
peer="$build/bench/walk/netsnmp_walk"
work="$(mktemp -d)"
agent_pid=""
cleanup() {
  [[ -n "$agent_pid" ]] && kill "$agent_pid" 2>/dev/null && wait "$agent_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/persist"
cat >"$work/snmpd.conf" <<CONF
[snmp] persistentDir $work/persist
rocommunity public 127.0.0.1
CONF
MIBS= snmpd -f -I -smux -Lf "$work/snmpd.log" -C -c "$work/snmpd.conf" -p "$work/snmpd.pid" \
  "udp:127.0.0.1:$port" &
agent_pid=$!
for _ in $(seq 100); do
  snmpget -v1 -c public -t 0.2 -r 0 "127.0.0.1:$port" 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1 && break
  sleep 0.1
done
# The agent's tree changes little between walks, but the counts are per object walked anyway.

instructions() {  # program
  local out="$work/callgrind.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='walk_rounds' "$1" "$port" 1 >"$work/run.txt" 2>/dev/null
  local total objects
  total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  objects=$(awk '{ print $2 }' "$work/run.txt")
  echo $((total / objects))
}
cpu() {  # program
  "$1" "$port" "$walks" | awk '{ print $4 }'
}

ratios_i=()
ratios_c=()
printf '%-6s %14s %14s %10s %14s %14s %10s\n' round ours_instr peer_instr ratio ours_cpu_us peer_cpu_us ratio
for round in $(seq "$pairs"); do
  a=$(instructions "$ours"); b=$(instructions "$peer")
  c=$(cpu "$ours"); d=$(cpu "$peer")
  ri=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')
  rc=$(awk -v a="$c" -v b="$d" 'BEGIN { printf "%.3f", a / b }')
  ratios_i+=("$ri"); ratios_c+=("$rc")
  printf '%-6s %14s %14s %10s %14s %14s %10s\n' "$round" "$a" "$b" "$ri" "$c" "$d" "$rc"
done
summary() {  # label, ratios...
  local label="$1"; shift
  printf '%s\n' "$@" | sort -n | awk -v label="$label" '
    { v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%s: median %.3f, spread %.3f to %.3f\n", label, m, v[1], v[NR] }'
}
echo "objects per walk: $("$ours" "$port" 1 | awk '{ print $2 }') (corvane), $("$peer" "$port" 1 | awk '{ print $2 }') (Net-SNMP)"
summary "instructions per object, corvane / Net-SNMP" "${ratios_i[@]}"
summary "CPU per object, corvane / Net-SNMP" "${ratios_c[@]}"
