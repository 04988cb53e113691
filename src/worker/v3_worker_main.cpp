// corvane-v3-worker: the program that runs SNMPv3 operations for libcorvane, one at a time, with a
// Net-SNMP library of its own. Started by the library's worker pool with its slot as argument and
// the channel where QarChildChannel finds it; it leaves when the library closes the channel.
//
// The library's request and message ids come from the slot's own range, so that ids of
// concurrent operations in different workers never meet. The library asks for them through its
// exported calls, which this program's definitions take the place of.
// Before Net-SNMP's headers, which make TRUE and FALSE macros.
#include "platform/windows.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <ctime>

#include "platform/process/child_process.h"

#include "snmp/v3/v3_worker_limits.h"
#include "worker/v3_serving_loop.h"

namespace {

// The pool lets idle workers go; this only ends a worker whose host has stopped caring for it.
constexpr int kIdleExitMs = 2 * kV3KeepLastMs;

uint32_t g_base = 1;
uint32_t g_next_reqid = 1;
uint32_t g_next_msgid = 1;

// The next id of the slot's range, wrapping inside it and never 0.
long next_in_range(uint32_t* next) {
  uint32_t id = *next;
  uint32_t offset = id - g_base + 1;
  *next = g_base + (offset >= kV3IdRangeSize ? 0 : offset);
  if (*next == 0) *next = 1;
  return static_cast<long>(id);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) long snmp_get_next_reqid(void) {
  return next_in_range(&g_next_reqid);
}
extern "C" __attribute__((visibility("default"))) long snmp_get_next_msgid(void) {
  return next_in_range(&g_next_msgid);
}

int main(int argc, char** argv) {
  // Before the first request brings pass phrases.
  QarKeepMemoryPrivate();
  int slot = argc > 1 ? std::atoi(argv[1]) : -1;
  if (slot < 0 || slot >= kV3MaxWorkers) return 2;
  g_base = qas_v3_id_range_base(slot);
  if (g_base == 0) g_base = 1;
  // Somewhere in the range, so that a worker that takes a slot over starts elsewhere.
  std::srand(static_cast<unsigned>(std::time(nullptr)) ^
             static_cast<unsigned>(GetCurrentProcessId()));
  g_next_reqid = g_base + static_cast<uint32_t>(std::rand()) % (kV3IdRangeSize / 2);
  g_next_msgid = g_base + static_cast<uint32_t>(std::rand()) % (kV3IdRangeSize / 2);
  return qas_run_v3_serving_loop(QarChildChannel(), slot, kIdleExitMs);
}
