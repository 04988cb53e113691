#include "runtime/qar_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QAR_ASAN 1
#endif
#endif

#ifdef QAR_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Allocations left before the injected failure; -1 when none is pending.
thread_local long t_fail_countdown = -1;

bool fail_now() { return t_fail_countdown >= 0 && t_fail_countdown-- == 0; }

// Blocks are kept in classes of 16 bytes: a block serves any size up to its class's.
constexpr size_t kGrain = 16;
constexpr size_t kClasses = kQarObjectBlockMax / kGrain;

size_t class_of(size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }
size_t class_bytes(size_t cls) { return (cls + 1) * kGrain; }

struct FreeBlock {
  FreeBlock* next;
};

// Plain data with no constructor or destructor, so that reaching it costs no initialisation
// check; the reaper below empties it when the thread ends.
enum CacheState : unsigned char {
  kReaperUnarmed,  // nothing kept yet
  kKeeping,
  kClosed,  // the thread is ending: blocks go straight back to the heap
};

struct ObjectCache {
  FreeBlock* heads[kClasses];
  size_t bytes;
  CacheState state;
};

thread_local ObjectCache t_cache;

// Cached blocks are poisoned, so that a use after release is still reported; only the part an
// object asked for is made addressable again.
void poison(void* block, size_t size) {
#ifdef QAR_ASAN
  ASAN_POISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

void unpoison(void* block, size_t size) {
#ifdef QAR_ASAN
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

// A block released twice is already poisoned: touching it makes the sanitizer report the
// second release instead of the cache handing the block out twice.
void check_not_cached(void* block) {
#ifdef QAR_ASAN
  if (__asan_address_is_poisoned(block)) (void)*static_cast<volatile char*>(block);
#else
  (void)block;
#endif
}

void drain(ObjectCache& cache) {
  for (size_t cls = 0; cls < kClasses; ++cls) {
    while (FreeBlock* block = cache.heads[cls]) {
      unpoison(block, sizeof(FreeBlock));
      cache.heads[cls] = block->next;
      std::free(block);
    }
  }
  cache.bytes = 0;
}

struct CacheReaper {
  ~CacheReaper() {
    drain(t_cache);
    t_cache.state = kClosed;
  }
};

void arm_reaper() {
  thread_local CacheReaper reaper;
  (void)reaper;
  t_cache.state = kKeeping;
}

}  // namespace

void* qar_malloc(size_t size) {
  if (fail_now()) return nullptr;
  return std::malloc(size);
}

void qar_free(void* block) { std::free(block); }

void* qar_malloc_object(size_t size) {
  if (fail_now()) return nullptr;
  size_t cls = class_of(size);
  if (cls >= kClasses) return std::malloc(size);
  // A block of no bytes still has its first byte open: that byte tells a live block from a cached one.
  if (size == 0) size = 1;
  ObjectCache& cache = t_cache;
  FreeBlock* block = cache.heads[cls];
  if (block != nullptr) {
    unpoison(block, class_bytes(cls));
    cache.heads[cls] = block->next;
    poison(reinterpret_cast<char*>(block) + size, class_bytes(cls) - size);
    cache.bytes -= class_bytes(cls);
    return block;
  }
  void* fresh = std::malloc(class_bytes(cls));
  if (fresh != nullptr) poison(static_cast<char*>(fresh) + size, class_bytes(cls) - size);
  return fresh;
}

void qar_free_object(void* block, size_t size) {
  if (block == nullptr) return;
  size_t cls = class_of(size);
  ObjectCache& cache = t_cache;
  if (cache.state == kReaperUnarmed) arm_reaper();
  if (cls >= kClasses || cache.state == kClosed || cache.bytes + class_bytes(cls) > kQarObjectCacheBytes) {
    std::free(block);
    return;
  }
  check_not_cached(block);
  auto* free_block = static_cast<FreeBlock*>(block);
  unpoison(free_block, sizeof(FreeBlock));
  free_block->next = cache.heads[cls];
  cache.heads[cls] = free_block;
  cache.bytes += class_bytes(cls);
  poison(block, class_bytes(cls));
}

void qar_memory_fail_after(unsigned successes) { t_fail_countdown = static_cast<long>(successes); }

void qar_memory_reset() { t_fail_countdown = -1; }

size_t qar_object_cache_count(size_t size) {
  size_t cls = class_of(size);
  if (cls >= kClasses) return 0;
  size_t count = 0;
  for (FreeBlock* block = t_cache.heads[cls]; block != nullptr; ++count) {
    unpoison(block, sizeof(FreeBlock));
    FreeBlock* next = block->next;
    poison(block, sizeof(FreeBlock));
    block = next;
  }
  return count;
}
