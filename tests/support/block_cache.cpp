#include "support/block_cache.h"

#include "runtime/qar_memory.h"

#include <cstring>

#ifdef QAR_OBJECT_CACHE_POISONED
#include <sanitizer/asan_interface.h>
#endif

size_t qar_object_cache_count(size_t size) {
  const size_t cls = size == 0 ? 0 : (size - 1) / kQarObjectGrain;
  if (cls >= kQarObjectBlockMax / kQarObjectGrain) return 0;
  size_t count = 0;
  for (void* block = qar_object_cache.heads[cls]; block != nullptr; ++count) {
    // A cached block is poisoned whole under AddressSanitizer, its link to the next one too.
#ifdef QAR_OBJECT_CACHE_POISONED
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(void*));
#endif
    void* next = nullptr;
    std::memcpy(&next, block, sizeof next);
#ifdef QAR_OBJECT_CACHE_POISONED
    ASAN_POISON_MEMORY_REGION(block, sizeof(void*));
#endif
    block = next;
  }
  return count;
}

void* qar_kept_message(size_t* size) {
  *size = qar_object_cache.message_size;
  return qar_object_cache.message;
}
