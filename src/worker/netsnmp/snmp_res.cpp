#include "worker/netsnmp/snmp_res.h"

#include "runtime/sync/qar_scoped_lock.h"
#include "worker/crypto/qas_library_lock.h"
#include "worker/netsnmp/snmp_res_counts.h"

#include <atomic>

SnmpResCounts snmp_res_counts;

namespace {

constexpr int kGroups = 3;
constexpr int kResources = 6;
constexpr int kSessionList = 1;

CRITICAL_SECTION g_table[kGroups][kResources];
std::atomic<bool> g_live{false};

CRITICAL_SECTION* section(int group, int resource) {
  if (group < 0 || group >= kGroups || resource < 0 || resource >= kResources || !g_live.load())
    return nullptr;
  return &g_table[group][resource];
}

}  // namespace

int snmp_res_init(void) {
  QarScopedLock lock(QasLibraryLock::section());
  if (snmp_res_counts.open++ == 0) {
    for (auto& group : g_table) {
      for (auto& entry : group) InitializeCriticalSection(&entry);
    }
    g_live = true;
    ++snmp_res_counts.initialisations;
  }
  return 0;
}

int snmp_res_destroy(void) {
  QarScopedLock lock(QasLibraryLock::section());
  if (snmp_res_counts.open > 0 && --snmp_res_counts.open == 0) {
    g_live = false;
    for (auto& group : g_table) {
      for (auto& entry : group) DeleteCriticalSection(&entry);
    }
    ++snmp_res_counts.deletions;
  }
  return 0;
}

int snmp_res_lock(int groupID, int resourceID) {
  // Each operation walks only its own session list.
  if (resourceID == kSessionList) return 0;
  CRITICAL_SECTION* entry = section(groupID, resourceID);
  if (entry == nullptr) return kSnmpResOutOfRange;
  EnterCriticalSection(entry);
  return 0;
}

int snmp_res_unlock(int groupID, int resourceID) {
  if (resourceID == kSessionList) return 0;
  CRITICAL_SECTION* entry = section(groupID, resourceID);
  if (entry == nullptr) return kSnmpResOutOfRange;
  LeaveCriticalSection(entry);
  return 0;
}
