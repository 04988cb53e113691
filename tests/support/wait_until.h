// Waiting on a condition instead of the clock. The limit only bounds a hang: a condition that
// holds returns at once, however loaded the machine, so limits are generous.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/file_text.h"

inline constexpr std::chrono::milliseconds kHangLimit{60000};

// Whether `condition` holds within `limit`, asked every millisecond.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds limit = kHangLimit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The state letter of a process or of a thread of this one ("/proc/<pid>" or
// "/proc/self/task/<tid>"): R running, S sleeping, T stopped...; 0 when it is gone.
inline char process_state(const std::string& proc_entry) {
  const std::string stat = file_text(proc_entry + "/stat");
  size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? 0 : stat[name_end + 2];
}

// Whether the thread `tid` of this process sleeps on a lock or a condition variable.
inline bool thread_waits_on_futex(pid_t tid) {
  const std::string entry = "/proc/self/task/" + std::to_string(tid);
  std::ifstream in(entry + "/wchan");
  std::string wchan;
  in >> wchan;
  return process_state(entry) == 'S' && wchan.rfind("futex", 0) == 0;
}
