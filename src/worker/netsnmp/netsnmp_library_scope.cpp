#include "worker/netsnmp/netsnmp_library_scope.h"

#include "platform/windows.h"
#include "runtime/sync/qar_scoped_lock.h"
#include "worker/netsnmp/nqas_netsnmp.h"
#include "worker/netsnmp/snmp_res.h"

namespace {

CRITICAL_SECTION* operation_lock() {
  static QarCriticalSection lock;
  return &lock.section;
}

[[maybe_unused]] CRITICAL_SECTION* const g_created_at_load = operation_lock();

}  // namespace

// The lock table is counted outside the operation lock, so overlapping operations count up and
// down while they wait for their turn.
NetSnmpLibraryScope::NetSnmpLibraryScope() {
  snmp_res_init();
  EnterCriticalSection(operation_lock());
  NQasNetSnmp::start_library();
}

NetSnmpLibraryScope::~NetSnmpLibraryScope() {
  NQasNetSnmp::stop_library();
  LeaveCriticalSection(operation_lock());
  snmp_res_destroy();
}
