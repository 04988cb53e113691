#!/usr/bin/env bash
# Builds with ThreadSanitizer, in a tree of its own (build_tree.sh), only what the tests of a
# host's exit under it run: pool_exit_host and the worker programs it starts.
#   build_thread_sanitized.sh <source dir> <build dir>
exec "$(dirname "$0")/build_tree.sh" "$1" "$2" pool_exit_host -DCMAKE_BUILD_TYPE=Debug \
  -DCORVANE_SANITIZE=OFF -DCORVANE_TESTS=ON -DCORVANE_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
