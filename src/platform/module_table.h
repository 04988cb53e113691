// The built-in module table behind LoadLibrary/GetProcAddress/FreeLibrary, and its test-control
// API. Each stand-in module registers its exports from a static initialiser in its own source file.
#pragma once

#include "platform/windows.h"

#include <string>
#include <utility>
#include <vector>

using QarPlatformExports = std::vector<std::pair<std::string, FARPROC>>;

// Adds (or replaces) a built-in module; names are matched case-insensitively.
bool qarplat_register_module(const char* name, QarPlatformExports exports);

// Casts any function pointer to the FARPROC that GetProcAddress hands out.
template <typename F>
FARPROC qarplat_proc(F* function) {
  // Through void(*)(): the one cast between function types that the compiler accepts silently.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

// --- Test control (test-only; every change stays until qarplat_modules_reset) ---
// The module disappears: LoadLibrary fails with ERROR_MOD_NOT_FOUND.
void qarplat_module_remove(const char* module);
// The export disappears: GetProcAddress fails with ERROR_PROC_NOT_FOUND.
void qarplat_export_remove(const char* module, const char* export_name);
// GetProcAddress hands out `replacement` instead of the built-in function.
void qarplat_export_replace(const char* module, const char* export_name, FARPROC replacement);
// Restores every module and export as registered and clears the load counts.
void qarplat_modules_reset();
// The module's current load count (0 when unloaded or unknown).
int qarplat_module_load_count(const char* module);
