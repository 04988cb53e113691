#!/usr/bin/env bash
# Builds the unit-test programs and the end-to-end ones at -O3 without sanitizers, in a tree of
# their own (build_tree.sh): inline fast paths (the per-thread object blocks among them) are
# compiled out under AddressSanitizer and run only there, and a call through a stack frame that has
# returned finds it reused only there. The sanitizer tree's CTest then runs each unit-test program
# and each SNMPv3 end-to-end suite it built as a test of its own.
#   build_optimised.sh <source dir> <build dir>
exec "$(dirname "$0")/build_tree.sh" "$1" "$2" optimised_test_programs -DCMAKE_BUILD_TYPE=Release \
  -DCORVANE_SANITIZE=OFF -DCORVANE_TESTS=ON -DCORVANE_BENCH=OFF
