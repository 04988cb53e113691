// Heap blocks of the runtime's strings and objects. Allocation failure returns null, never throws.
#pragma once

#include <cstddef>
#include <cstring>

// Where every block comes from: the heap, null when memory runs out. The library links
// runtime/heap/qar_heap.cpp; test programs link one of their own that can fail chosen allocations.
void* qar_heap_alloc(size_t size);

// Null when memory runs out.
void* qar_malloc(size_t size);
void qar_free(void* block);

// Blocks of objects made and released by the hundred (values, names, bindings, their small
// buffers). Each thread keeps the blocks it releases, by size, for its next allocations; a block
// may be released on any thread. `size` on release is the size asked for on allocation. Fails
// like qar_malloc.
inline void* qar_malloc_object(size_t size);
inline void qar_free_object(void* block, size_t size);

// Largest block the per-thread cache keeps, and how many bytes of blocks it keeps in all.
constexpr size_t kQarObjectBlockMax = 256;
constexpr size_t kQarObjectCacheBytes = 64 * 1024;

// Message buffers, made at the largest size a peer accepts for every request although few
// messages fill them: each thread keeps the last one released (up to kQarMessageBlockMax bytes)
// for its next. `size` on release is the size asked for on allocation (or less). Fails like
// qar_malloc.
void* qar_malloc_message(size_t size);
void qar_free_message(void* block, size_t size);

constexpr size_t kQarMessageBlockMax = 64 * 1024;

// --- Internals of the inline paths ---
constexpr size_t kQarObjectGrain = 16;  // blocks come in classes of 16 bytes

enum QarObjectCacheState : unsigned char {
  kQarCacheUnarmed,  // nothing kept yet: the first release arranges the hand-back at thread end
  kQarCacheKeeping,
  kQarCacheClosed,  // the thread is ending: blocks go straight back to the heap
};

// Per thread, constant-initialised and trivially destructible, so that reaching it costs no
// initialisation check. A cached block starts with the address of the next one of its class.
struct QarObjectCache {
  void* heads[kQarObjectBlockMax / kQarObjectGrain];
  size_t bytes;
  void* message;  // the message buffer kept
  size_t message_size;
  QarObjectCacheState state;
};
#ifndef _WIN32
extern constinit thread_local QarObjectCache qar_object_cache;
#endif

void* qar_malloc_object_slow(size_t size);
void qar_free_object_slow(void* block, size_t size);

#if defined(__SANITIZE_ADDRESS__)
#define QAR_OBJECT_CACHE_POISONED 1  // cached blocks are poisoned there
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QAR_OBJECT_CACHE_POISONED 1
#endif
#endif
// On Windows each thread's cache hangs off a fiber-local slot, reached through a call.
#if defined(QAR_OBJECT_CACHE_POISONED) || defined(_WIN32)
#define QAR_OBJECT_CACHE_OUT_OF_LINE 1
#endif

inline void* qar_malloc_object(size_t size) {
#ifndef QAR_OBJECT_CACHE_OUT_OF_LINE
  QarObjectCache& cache = qar_object_cache;
  size_t cls = (size - 1) / kQarObjectGrain;  // zero bytes wraps round to the slow path
  if (cls < kQarObjectBlockMax / kQarObjectGrain) {
    void* block = cache.heads[cls];
    if (block != nullptr) {
      std::memcpy(&cache.heads[cls], block, sizeof(void*));
      cache.bytes -= (cls + 1) * kQarObjectGrain;
      return block;
    }
  }
#endif
  return qar_malloc_object_slow(size);
}

inline void qar_free_object(void* block, size_t size) {
  if (block == nullptr) return;
#ifndef QAR_OBJECT_CACHE_OUT_OF_LINE
  QarObjectCache& cache = qar_object_cache;
  size_t cls = (size - 1) / kQarObjectGrain;
  if (cls < kQarObjectBlockMax / kQarObjectGrain && cache.state == kQarCacheKeeping &&
      cache.bytes + (cls + 1) * kQarObjectGrain <= kQarObjectCacheBytes) {
    std::memcpy(block, &cache.heads[cls], sizeof(void*));
    cache.heads[cls] = block;
    cache.bytes += (cls + 1) * kQarObjectGrain;
    return;
  }
#endif
  qar_free_object_slow(block, size);
}
