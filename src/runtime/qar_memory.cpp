#include "runtime/qar_memory.h"

#include <cstdlib>

namespace {
// Allocations left before the injected failure; -1 when none is pending.
thread_local long t_fail_countdown = -1;
}  // namespace

void* qar_malloc(size_t size) {
  if (t_fail_countdown >= 0 && t_fail_countdown-- == 0) return nullptr;
  return std::malloc(size);
}

void qar_free(void* block) { std::free(block); }

void qar_memory_fail_after(unsigned successes) { t_fail_countdown = static_cast<long>(successes); }

void qar_memory_reset() { t_fail_countdown = -1; }
