/*
 * Thin wrappers over the Windows library loader. Loading tries LoadLibraryA and, depending on the
 * mode, LoadLibraryExA with the altered search path. Freeing in mode 1 first asks the platform id
 * and calls FreeLibrary only on the NT family.
 */
#include "runtime/qar_module.h"

namespace {
constexpr DWORD kLoadWithAlteredSearchPath = 0x00000008;
}

HMODULE qar_load_module(const char* name, int mode) {
  if (name == nullptr) return nullptr;
  if (mode == 1) return LoadLibraryA(name);
  if (mode == 2) return LoadLibraryExA(name, nullptr, kLoadWithAlteredSearchPath);
  HMODULE module = LoadLibraryA(name);
  // The fallback runs only when the plain load returned null.
  if (module == nullptr) module = LoadLibraryExA(name, nullptr, kLoadWithAlteredSearchPath);
  return module;
}

bool qar_get_platform_id(int* platform_id) {
  if (platform_id == nullptr) return false;
  OSVERSIONINFOA version{};
  // GetVersionExA reads this size to know which structure it was given, so it must be set before
  // the call.
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionExA(&version)) return false;
  *platform_id = static_cast<int>(version.dwPlatformId);
  return true;
}

int qar_free_module(HMODULE module, int mode) {
  if (mode == 0) return FreeLibrary(module);
  if (mode != 1) return 0;
  int platform_id = 0;
  if (!qar_get_platform_id(&platform_id)) return 0;
  return platform_id == VER_PLATFORM_WIN32_NT ? FreeLibrary(module) : 1;
}
