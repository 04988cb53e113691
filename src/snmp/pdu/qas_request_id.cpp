#include "snmp/pdu/qas_request_id.h"

#include <atomic>

namespace {
// All bits set, so that the first id handed out is 0.
std::atomic<uint32_t> last_request_id{0xFFFFFFFFu};
}  // namespace

int32_t qas_next_request_id() {
  return static_cast<int32_t>(last_request_id.fetch_add(1, std::memory_order_relaxed) + 1);
}
