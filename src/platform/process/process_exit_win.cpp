// corvane.dll learns from its DllMain whether it is unloaded at process exit: Windows has then
// ended every other thread, whatever lock it held.
#include "platform/process/child_process.h"

#include <windows.h>

#include "platform/module_life.h"

// Runs before the C run-time's exit handlers of the DLL, the static destructors among them.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr)
    qar_module_life::process_exiting.store(true, std::memory_order_release);
  return TRUE;
}

bool QarProcessExiting() {
  return qar_module_life::process_exiting.load(std::memory_order_acquire);
}
