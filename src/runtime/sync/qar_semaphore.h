// A counting semaphore with a maximum count and millisecond waits.
#pragma once

#include "platform/windows.h"

class QarSemaphore {
 public:
  QarSemaphore(LONG initial, LONG maximum);
  ~QarSemaphore();

  QarSemaphore(const QarSemaphore&) = delete;
  QarSemaphore& operator=(const QarSemaphore&) = delete;

  // 0 when signalled, 1 on time-out, -1 when the wait failed (also when creation failed).
  // INFINITE waits without limit.
  int wait(DWORD milliseconds);
  // False for a count of 0 (the semaphore is left alone), past the maximum, or without a semaphore.
  bool release(LONG count);

 private:
  HANDLE handle_;
};
