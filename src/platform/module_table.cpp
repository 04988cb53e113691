#include "platform/module_table.h"

#include "platform/module_life.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct Module {
  std::string name;
  QarPlatformExports registered;
  QarPlatformExports current;
  bool present = true;
  int load_count = 0;
};

std::string lower(const char* text) {
  std::string out(text == nullptr ? "" : text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

struct Table {
  std::mutex lock;
  // Records never move or die, so an HMODULE (a record's address) stays valid.
  std::map<std::string, std::unique_ptr<Module>> modules;

  Module* find(const char* name) {
    auto it = modules.find(lower(name));
    return it == modules.end() ? nullptr : it->second.get();
  }
  Module* from_handle(HMODULE handle) {
    for (auto& [key, module] : modules) {
      if (reinterpret_cast<HMODULE>(module.get()) == handle) return module.get();
    }
    return nullptr;
  }
};

// Never destroyed, like the system loader: holders in other statics free their modules at exit,
// before or after this empties it. At a clean end of the library (platform/module_life.h) its
// records go, so that an unloaded library leaves nothing behind; a module freed after that is
// unknown to it.
Table& table() {
  alignas(Table) static unsigned char storage[sizeof(Table)];
  static Table* const instance = new (storage) Table;
  static struct Emptier {
    ~Emptier() {
      if (!QarModuleEndsClean()) return;
      std::lock_guard guard(instance->lock);
      decltype(instance->modules)().swap(instance->modules);
    }
  } emptier;
  return *instance;
}

FARPROC* find_export(QarPlatformExports& exports, const char* name) {
  for (auto& [export_name, proc] : exports) {
    if (export_name == name) return &proc;
  }
  return nullptr;
}

}  // namespace

bool qarplat_register_module(const char* name, QarPlatformExports exports) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  auto& slot = t.modules[lower(name)];
  if (!slot) slot = std::make_unique<Module>();
  slot->name = name;
  slot->registered = exports;
  slot->current = std::move(exports);
  slot->present = true;
  return true;
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& t = table();
  std::lock_guard guard(t.lock);
  Module* module = t.find(name);
  if (module == nullptr || !module->present) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ++module->load_count;
  return reinterpret_cast<HMODULE>(module);
}

HMODULE LoadLibraryExA(LPCSTR name, HANDLE /*reserved*/, DWORD /*flags*/) {
  return LoadLibraryA(name);
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Module names are ASCII; anything wider cannot name a built-in module.
  std::string narrow;
  for (; *name != 0; ++name) narrow.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
  return LoadLibraryA(narrow.c_str());
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR name) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Module* module = t.from_handle(handle);
  if (module == nullptr || module->load_count == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC* proc = name == nullptr ? nullptr : find_export(module->current, name);
  if (proc == nullptr || *proc == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return *proc;
}

BOOL FreeLibrary(HMODULE handle) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Module* module = t.from_handle(handle);
  if (module == nullptr || module->load_count == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  --module->load_count;
  return TRUE;
}

void qarplat_module_remove(const char* name) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  if (Module* module = t.find(name)) module->present = false;
}

void qarplat_export_remove(const char* name, const char* export_name) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  if (Module* module = t.find(name)) {
    if (FARPROC* proc = find_export(module->current, export_name)) *proc = nullptr;
  }
}

void qarplat_export_replace(const char* name, const char* export_name, FARPROC replacement) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Module* module = t.find(name);
  if (module == nullptr) return;
  if (FARPROC* proc = find_export(module->current, export_name)) {
    *proc = replacement;
  } else {
    module->current.emplace_back(export_name, replacement);
  }
}

void qarplat_modules_reset() {
  Table& t = table();
  std::lock_guard guard(t.lock);
  for (auto& [key, module] : t.modules) {
    module->current = module->registered;
    module->present = true;
    module->load_count = 0;
  }
}

int qarplat_module_load_count(const char* name) {
  Table& t = table();
  std::lock_guard guard(t.lock);
  Module* module = t.find(name);
  return module == nullptr ? 0 : module->load_count;
}
