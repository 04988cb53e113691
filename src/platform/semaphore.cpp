#include "platform/kernel_object.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

class Semaphore : public QarKernelObject {
 public:
  Semaphore(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}

  DWORD wait(DWORD milliseconds) override {
    std::unique_lock guard(lock_);
    auto signalled = [this] { return count_ > 0; };
    if (milliseconds == INFINITE) {
      posted_.wait(guard, signalled);
    } else if (!posted_.wait_for(guard, std::chrono::milliseconds(milliseconds), signalled)) {
      return WAIT_TIMEOUT;
    }
    --count_;
    return WAIT_OBJECT_0;
  }

  BOOL release(LONG count, LPLONG previous) {
    std::lock_guard guard(lock_);
    // Compared as a difference so that a count near LONG's limit cannot overflow.
    if (count > maximum_ - count_) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previous != nullptr) *previous = count_;
    count_ += count;
    if (count == 1) {
      posted_.notify_one();
    } else {
      posted_.notify_all();
    }
    return TRUE;
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  LONG count_;
  const LONG maximum_;
};

HANDLE create_semaphore(LONG initial, LONG maximum, bool named) {
  if (named) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* semaphore = new (std::nothrow) Semaphore(initial, maximum);
  if (semaphore == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return qarplat_open_handle(semaphore);
}

}  // namespace

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCSTR name) {
  return create_semaphore(initial, maximum, name != nullptr);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR name) {
  return create_semaphore(initial, maximum, name != nullptr);
}

BOOL ReleaseSemaphore(HANDLE handle, LONG count, LPLONG previous) {
  auto* semaphore = dynamic_cast<Semaphore*>(qarplat_handle_object(handle));
  if (semaphore == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return semaphore->release(count, previous);
}
