// This process's CPU time, user and system, in microseconds: both sides of the walk comparison
// count theirs the same way.
#pragma once

#include <sys/resource.h>

inline double cpu_us() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
