#include "support/net_utility_control.h"

#include "net/qar_net_utility_state.h"
#include "runtime/sync/qar_scoped_lock.h"

void QarNetUtilityControl::reset() {
  namespace state = qar_net_utility_state;
  QarScopedLock lock(&state::instance_lock->section);
  state::instance.store(nullptr, std::memory_order_release);
  state::instance_block->reset(static_cast<void*>(nullptr));
}
