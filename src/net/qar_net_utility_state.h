// The name and address service's single instance and what guards its making, defined in
// qar_net_utility.cpp. Users of the service need only qar_net_utility.h.
#pragma once

#include <atomic>

#include "net/qar_net_utility.h"
#include "platform/module_life.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "runtime/text/qar_scoped_buffer.h"

namespace qar_net_utility_state {

extern QarModuleObject<QarCriticalSection> instance_lock;
// The instance's storage, freed when the library unloads.
extern QarModuleObject<QarScopedBuffer> instance_block;
// Stored only when complete.
extern constinit std::atomic<QarNetUtility*> instance;

}  // namespace qar_net_utility_state
