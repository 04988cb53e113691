// Loading and freeing system libraries, and a holder that frees one at scope end.
#pragma once

#include "platform/windows.h"

// Mode 1: LoadLibraryA only; mode 2: LoadLibraryExA with the altered search path only; any other
// mode: LoadLibraryA, then LoadLibraryExA. Null for a null name.
HMODULE qar_load_module(const char* name, int mode);
// Mode 0: FreeLibrary and its result. Mode 1: the same on the NT family only, otherwise 1 without
// freeing (0 when the version cannot be asked). Any other mode frees nothing and returns 0.
int qar_free_module(HMODULE module, int mode);
// The system's platform id (2: the NT family); false when the version cannot be asked.
bool qar_get_platform_id(int* platform_id);

class QarModuleHolder {
 public:
  constexpr QarModuleHolder() noexcept = default;
  constexpr explicit QarModuleHolder(HMODULE module) noexcept : module_(module) {}
  QarModuleHolder(const QarModuleHolder&) = delete;
  QarModuleHolder& operator=(const QarModuleHolder&) = delete;
  ~QarModuleHolder() { reset(); }

  // Keeps the first handle it is given.
  void set_if_empty(HMODULE module) {
    if (module_ == nullptr) module_ = module;
  }
  HMODULE get() const { return module_; }
  // Frees the held module now.
  void reset() {
    if (module_ != nullptr) qar_free_module(module_, 0);
    module_ = nullptr;
  }

 private:
  HMODULE module_ = nullptr;
};
