#include "net/qar_dll_loader.h"

#include "corvane/qar_status.h"

int QarDllLoader::load() {
  if (loaded_) return kOk;
  if (module_ == nullptr) {
    module_ = LoadLibraryExA(library_name(), nullptr, 0);
    if (module_ == nullptr) return kErrLibraryMissing;
  }
  int status = bind();
  if (status != kOk) {
    // The caller drops a source that did not load, so the module must not stay held.
    FreeLibrary(module_);
    module_ = nullptr;
    return status;
  }
  loaded_ = true;
  return kOk;
}

void QarDllLoader::unload() {
  if (!loaded_) return;
  FreeLibrary(module_);
  module_ = nullptr;
  loaded_ = false;
}
