/*
 * Returns the socket API binding to unloaded under its binding lock and resets its module, so the
 * next load binds anew.
 */
#include "support/socket_api_control.h"

#include "net/nqar_socket_api_state.h"
#include "runtime/sync/qar_scoped_lock.h"

void NQarSocketAPIControl::reset() {
  namespace state = NQarSocketAPI::state;
  QarScopedLock lock(&state::binding_lock->section);
  state::loaded.store(nullptr, std::memory_order_release);
  state::extended_api.store(false, std::memory_order_release);
  state::clear_pointers();
  state::socket_module->reset();
}
