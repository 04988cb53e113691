/*
 * Wraps one Windows semaphore handle, which is created in the constructor and closed in the
 * destructor. wait turns the wait result into 0, 1 or -1.
 */
#include "runtime/sync/qar_semaphore.h"

// A failed creation leaves the handle null; wait then returns -1 and release returns false.
QarSemaphore::QarSemaphore(LONG initial, LONG maximum)
    : handle_(CreateSemaphoreA(nullptr, initial, maximum, nullptr)) {}

QarSemaphore::~QarSemaphore() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

int QarSemaphore::wait(DWORD milliseconds) {
  if (handle_ == nullptr) return -1;
  switch (WaitForSingleObject(handle_, milliseconds)) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_TIMEOUT: return 1;
    default: return -1;
  }
}

bool QarSemaphore::release(LONG count) {
  if (count == 0 || handle_ == nullptr) return false;
  return ReleaseSemaphore(handle_, count, nullptr) != FALSE;
}
