#include "support/failing_heap.h"

#include "runtime/qar_memory.h"

#include <cstdlib>

namespace {

struct FailingHeap {
  long countdown = -1;  // allocations left before the failure; -1 when none is pending
  bool cache_aside = false;
  QarObjectCache kept;  // the thread's block cache while it is set aside
};
thread_local FailingHeap heap;

}  // namespace

void* qar_heap_alloc(size_t size) {
  if (heap.countdown >= 0 && heap.countdown-- == 0) return nullptr;
  return std::malloc(size);
}

void qar_memory_fail_after(unsigned successes) {
  if (!heap.cache_aside && qar_object_cache.state != kQarCacheClosed) {
    // An empty, closed cache sends every allocation and release to the heap.
    heap.kept = qar_object_cache;
    qar_object_cache = QarObjectCache{{}, 0, nullptr, 0, kQarCacheClosed};
    heap.cache_aside = true;
  }
  heap.countdown = static_cast<long>(successes);
}

void qar_memory_reset() {
  heap.countdown = -1;
  if (heap.cache_aside) {
    qar_object_cache = heap.kept;
    heap.cache_aside = false;
  }
}
