// The base of the table sources: a system library loaded by name and bound once.
#pragma once

#include "platform/windows.h"

class QarDllLoader {
 public:
  virtual void destroy() = 0;
  // The file name to load.
  virtual const char* library_name() = 0;
  // Looks up the entry points in module(): kOk or kErrLibraryMissing.
  virtual int bind() = 0;

  // Loads and binds once: kOk, or kErrLibraryMissing when the library is missing, or bind's status.
  int load();
  // Frees the library when it is loaded.
  void unload();
  bool is_loaded() const { return loaded_; }

 protected:
  QarDllLoader() = default;
  QarDllLoader(const QarDllLoader&) = delete;
  QarDllLoader& operator=(const QarDllLoader&) = delete;
  // Destroying a source unloads its library.
  virtual ~QarDllLoader() { unload(); }

  HMODULE module() const { return module_; }

  // GetProcAddress cast to the entry point's type.
  template <typename F>
  F entry_point(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_ = nullptr;
  bool loaded_ = false;
};
