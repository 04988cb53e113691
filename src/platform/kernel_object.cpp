#include "platform/kernel_object.h"

#include "platform/module_life.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_set<QarKernelObject*> live;
};

HandleTable& handles() {
  static QarModuleObject<HandleTable> table;
  return *table;
}

std::atomic<QarSleepHook> g_sleep_hook{nullptr};

using Clock = std::chrono::steady_clock;

DWORD remaining_ms(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

}  // namespace

HANDLE qarplat_open_handle(QarKernelObject* object) {
  if (object == nullptr) return nullptr;
  HandleTable& table = handles();
  std::lock_guard guard(table.lock);
  table.live.insert(object);
  return object;
}

QarKernelObject* qarplat_handle_object(HANDLE handle) {
  auto* object = static_cast<QarKernelObject*>(handle);
  HandleTable& table = handles();
  std::lock_guard guard(table.lock);
  if (table.live.count(object) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

BOOL CloseHandle(HANDLE handle) {
  auto* object = static_cast<QarKernelObject*>(handle);
  {
    HandleTable& table = handles();
    std::lock_guard guard(table.lock);
    if (table.live.erase(object) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete object;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  QarKernelObject* object = qarplat_handle_object(handle);
  return object == nullptr ? WAIT_FAILED : object->wait(milliseconds);
}

// Polls the objects in turn; good enough for the few handles the system waits on together.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* list, BOOL wait_all, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || list == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (qarplat_handle_object(list[i]) == nullptr) return WAIT_FAILED;
  }
  const bool forever = milliseconds == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  if (wait_all) {
    for (DWORD i = 0; i < count; ++i) {
      DWORD result = WaitForSingleObject(list[i], forever ? INFINITE : remaining_ms(deadline));
      if (result != WAIT_OBJECT_0) return result;
    }
    return WAIT_OBJECT_0;
  }
  for (;;) {
    for (DWORD i = 0; i < count; ++i) {
      DWORD result = WaitForSingleObject(list[i], 0);
      if (result == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
      if (result == WAIT_FAILED) return WAIT_FAILED;
    }
    if (!forever && remaining_ms(deadline) == 0) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void qarplat_set_sleep_hook(QarSleepHook hook) { g_sleep_hook.store(hook); }

void Sleep(DWORD milliseconds) {
  if (QarSleepHook hook = g_sleep_hook.load()) {
    hook(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
