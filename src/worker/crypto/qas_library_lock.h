// The process-wide lock of the SNMPv3 path: it serialises every cryptographic operation and guards
// the start-up count of the library's lock table.
#pragma once

#include "platform/windows.h"

class QasLibraryLock {
 public:
  // The critical section; created while corvane loads, deleted when it unloads.
  static CRITICAL_SECTION* section();
};
