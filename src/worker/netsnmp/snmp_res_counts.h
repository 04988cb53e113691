// How the library's lock table has been used: open start-ups, and how often the table was
// initialised and deleted since load.
#pragma once

#include <atomic>
#include <cstdint>

struct SnmpResCounts {
  int32_t open = 0;  // start-ups less shut-downs; guarded by QasLibraryLock
  std::atomic<int> initialisations{0};
  std::atomic<int> deletions{0};
};
extern SnmpResCounts snmp_res_counts;
