// The counters of a readers-writer lock, which its tests wait on and check.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/sync/qar_rw_lock.h"

class QarRwLockControl {
 public:
  struct Counts {
    int32_t active_readers;
    int32_t waiting_readers;
    int32_t writer_active;
    int32_t waiting_writers;
  };
  // A snapshot, taken under the lock's own mutex.
  static Counts counts(const QarRwLock& lock) {
    std::lock_guard guard(lock.lock_);
    return {lock.active_readers_, lock.waiting_readers_, lock.writer_active_,
            lock.waiting_writers_};
  }
};
