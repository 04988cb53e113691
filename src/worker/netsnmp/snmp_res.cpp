#include "worker/netsnmp/snmp_res.h"

#include "runtime/sync/qar_scoped_lock.h"
#include "worker/crypto/qas_library_lock.h"

#include <atomic>

namespace {

constexpr int kGroups = 3;
constexpr int kResources = 6;
constexpr int kSessionList = 1;

CRITICAL_SECTION g_table[kGroups][kResources];
int32_t g_count = 0;  // guarded by QasLibraryLock
std::atomic<bool> g_live{false};
std::atomic<int> g_initialisations{0};
std::atomic<int> g_deletions{0};

CRITICAL_SECTION* section(int group, int resource) {
  if (group < 0 || group >= kGroups || resource < 0 || resource >= kResources || !g_live.load())
    return nullptr;
  return &g_table[group][resource];
}

}  // namespace

int snmp_res_init(void) {
  QarScopedLock lock(QasLibraryLock::section());
  if (g_count++ == 0) {
    for (auto& group : g_table) {
      for (auto& entry : group) InitializeCriticalSection(&entry);
    }
    g_live = true;
    ++g_initialisations;
  }
  return 0;
}

int snmp_res_destroy(void) {
  QarScopedLock lock(QasLibraryLock::section());
  if (g_count > 0 && --g_count == 0) {
    g_live = false;
    for (auto& group : g_table) {
      for (auto& entry : group) DeleteCriticalSection(&entry);
    }
    ++g_deletions;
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

int qas_lock_table_count() {
  QarScopedLock lock(QasLibraryLock::section());
  return g_count;
}

int qas_lock_table_initialisations() { return g_initialisations.load(); }

int qas_lock_table_deletions() { return g_deletions.load(); }
