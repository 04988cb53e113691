// corvane.dll learns from its DllMain whether it is unloaded at process exit: Windows has then
// ended every other thread, whatever lock it held.
#include "platform/process/child_process.h"

#include <windows.h>

#include <atomic>

namespace {
std::atomic<bool> g_exiting{false};
}  // namespace

// Runs before the C run-time's exit handlers of the DLL, the static destructors among them.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr) g_exiting = true;
  return TRUE;
}

bool QarProcessExiting() { return g_exiting; }
