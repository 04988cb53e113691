// Waitable kernel objects behind HANDLEs (threads, semaphores, processes ...).
// Each stand-in derives its object from QarKernelObject; CloseHandle and the wait functions
// work on any of them.
#pragma once

#include "platform/windows.h"

class QarKernelObject {
 public:
  virtual ~QarKernelObject() = default;
  // WAIT_OBJECT_0 once signalled (taking the signal where the kind consumes it, as a
  // semaphore's count), WAIT_TIMEOUT when the time runs out; INFINITE waits without limit.
  virtual DWORD wait(DWORD milliseconds) = 0;
};

// Registers the object and returns its handle; CloseHandle deletes it.
HANDLE qarplat_open_handle(QarKernelObject* object);
// The live object behind a handle, or null (ERROR_INVALID_HANDLE set) for a closed or unknown one.
QarKernelObject* qarplat_handle_object(HANDLE handle);

// Test control: when set, Sleep calls the hook instead of sleeping (a fake clock).
using QarSleepHook = void (*)(DWORD milliseconds);
void qarplat_set_sleep_hook(QarSleepHook hook);
