// Test controls of the host's SNMPv3 worker pool, which the shipped pool leaves out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class V3WorkerPoolControl {
 public:
  // Runs `path` (with one more argument when not empty) instead of the worker program; an empty
  // path goes back to the worker program. Idle workers of the old program are let go.
  static void use_program(const std::string& path, const std::string& argument);
  // Lets every idle worker go and waits until each has ended.
  static void retire_idle();
  // Process ids of the workers that run an operation now, and of the idle ones.
  static std::vector<int> busy_process_ids();
  static std::vector<int> idle_process_ids();
  // How long idle workers stay, the one given back last and the others (ms).
  static void set_idle_times(int idle_ms, int keep_last_ms);
  // When the pool's thread, asleep, wakes by itself (a point of QarChannelClock; INT64_MAX: only
  // when woken); INT64_MIN while it is awake.
  static int64_t pool_wakes_at();
  // Workers that ended on their own with an error (a sanitizer report, a crash), since the last
  // call; the count starts again at 0. `last_exit` (optional): the exit status of the last of them
  // (128 + N: ended by signal N). A program that has made no pool has none, and makes none here.
  static int take_abnormal_exits(int* last_exit = nullptr);
};
