#include "worker/crypto/qas_library_lock.h"

namespace {

struct LibraryLockStorage {
  LibraryLockStorage() { InitializeCriticalSection(&section); }
  ~LibraryLockStorage() { DeleteCriticalSection(&section); }
  CRITICAL_SECTION section;
};

// Built at load so that no request can race its construction.
[[maybe_unused]] CRITICAL_SECTION* const g_created_at_load = QasLibraryLock::section();

}  // namespace

CRITICAL_SECTION* QasLibraryLock::section() {
  static LibraryLockStorage storage;
  return &storage.section;
}
