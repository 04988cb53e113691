// The socket API binding's process-wide state, defined in nqar_socket_api.cpp. Users of the
// binding need only nqar_socket_api.h.
#pragma once

#include <atomic>

#include "platform/module_life.h"
#include "platform/windows.h"
#include "runtime/qar_module.h"
#include "runtime/sync/qar_scoped_lock.h"

namespace NQarSocketAPI::state {

extern QarModuleObject<QarCriticalSection> binding_lock;
extern QarModuleObject<QarModuleHolder> socket_module;
// Published last, after every pointer is stored: a thread that sees it sees a complete binding.
extern constinit std::atomic<HMODULE> loaded;
extern constinit std::atomic<bool> extended_api;

// Every entry point back to null.
void clear_pointers();

}  // namespace NQarSocketAPI::state
