#!/usr/bin/env bash
# Builds the BER decoder's fuzzer with clang (ASan, UBSan, libFuzzer) and runs it for
# CORVANE_FUZZ_SECONDS (default 60) seconds, seeded with the test corpus.
#   run_fuzz.sh <source dir> <build dir> [extra libFuzzer options...]
set -euo pipefail
src="$1"
build="$2"
shift 2
seconds="${CORVANE_FUZZ_SECONDS:-60}"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_SANITIZE=ON \
  -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF -DCORVANE_FUZZ=ON >/dev/null
cmake --build "$build" --target ber_decoder_fuzz
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
"$build/fuzz/ber_decoder_fuzz" "$work" "$src/tests/snmp/ber/corpus" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$@"
