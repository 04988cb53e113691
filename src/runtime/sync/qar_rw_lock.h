// A readers-writer lock that prefers writers: new readers give way to a writer that holds or waits
// for the lock; a leaving writer wakes every waiting reader before a waiting writer; the last
// leaving reader wakes one writer. The leaver hands the lock over: a woken waiter already owns it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class QarRwLock {
 public:
  QarRwLock() = default;
  QarRwLock(const QarRwLock&) = delete;
  QarRwLock& operator=(const QarRwLock&) = delete;

  void lock_shared();
  void unlock_shared();
  void lock_exclusive();
  void unlock_exclusive();

 private:
  friend class QarRwLockControl;

  void hand_to_writer();

  // A mutex and condition variables, not kernel semaphores: those can fail to be made, and a failed
  // wait would let a reader in beside a writer.
  mutable std::mutex lock_;
  std::condition_variable readers_go_;
  std::condition_variable writers_go_;
  uint64_t reader_batch_ = 0;    // bumped whenever the waiting readers are let in together
  uint64_t writer_tickets_ = 0;  // handed out to writers as they start to wait
  uint64_t writers_served_ = 0;  // writers whose ticket is below this have been handed the lock
  int32_t active_readers_ = 0;
  int32_t waiting_readers_ = 0;
  int32_t writer_active_ = 0;
  int32_t waiting_writers_ = 0;
};
