#include "runtime/qar_module.h"

namespace {
constexpr DWORD kLoadWithAlteredSearchPath = 0x00000008;
}

HMODULE qar_load_module(const char* name, int mode) {
  if (name == nullptr) return nullptr;
  if (mode == 1) return LoadLibraryA(name);
  if (mode == 2) return LoadLibraryExA(name, nullptr, kLoadWithAlteredSearchPath);
  HMODULE module = LoadLibraryA(name);
  if (module == nullptr) module = LoadLibraryExA(name, nullptr, kLoadWithAlteredSearchPath);
  return module;
}

int qar_free_module(HMODULE module, int mode) {
  if (mode != 0) return 0;
  return FreeLibrary(module);
}
