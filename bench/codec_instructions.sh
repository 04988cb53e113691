#!/bin/sh
# Instructions per operation of the codec benchmark: callgrind collects the benchmark's loop
# function alone, and its total is divided by the calls of the operation (BerEncoder::run,
# BerDecoder::run, snmp_build, snmp_parse) made while it was collected.
#   bench/codec_instructions.sh [build/release/bench/corvane_bench]
set -eu
bench="${1:-build/release/bench/corvane_bench}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Calls recorded to the function named $2 in the callgrind output $1.
calls() {
  awk -v name="$2" '
    /^c?fn=\(/ {
      id = $1; sub(/^c?fn=/, "", id); rest = $0; sub(/^c?fn=\([0-9]+\) ?/, "", rest)
      if (rest != "") names[id] = rest
      callee = ($0 ~ /^cfn=/) ? names[id] : ""
      next
    }
    /^calls=/ && callee != "" {
      fn = callee; sub(/[(\047].*/, "", fn)
      if (fn == name) { split($0, f, /[= ]/); total += f[2] }
      callee = ""
    }
    END { print total + 0 }' "$1"
}

measure() {  # label, loop function, operation, benchmark filter
  out="$work/out"
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no --toggle-collect="*$2(*" \
    "$bench" --benchmark_filter="$4" --benchmark_min_time=0.5 >/dev/null 2>&1
  total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  ops=$(calls "$out" "$3")
  echo "$1 $((total / ops))"
}

for kind in EncodeGet EncodeResponse DecodeGet DecodeResponse; do
  for n in 1 10 50; do
    case $kind in
      Encode*) measure "$kind/ours/$n" encode_ours BerEncoder::run "^BM_$kind/ours/$n\$"
               measure "$kind/netsnmp/$n" encode_netsnmp snmp_build "^BM_$kind/netsnmp/$n\$" ;;
      *) measure "$kind/ours/$n" decode_ours BerDecoder::run "^BM_$kind/ours/$n\$"
         measure "$kind/netsnmp/$n" decode_netsnmp snmp_parse "^BM_$kind/netsnmp/$n\$" ;;
    esac
  done
done
measure DecodeResponse/ours_in_place/50 BM_DecodeResponseInPlace_ours BerDecoder::run \
  '^BM_DecodeResponse/ours_in_place/50$'
