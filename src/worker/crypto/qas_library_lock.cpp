#include "worker/crypto/qas_library_lock.h"

#include "runtime/sync/qar_scoped_lock.h"

namespace {

// Built at load so that no request can race its construction.
[[maybe_unused]] CRITICAL_SECTION* const g_created_at_load = QasLibraryLock::section();

}  // namespace

CRITICAL_SECTION* QasLibraryLock::section() {
  static QarCriticalSection storage;
  return &storage.section;
}
