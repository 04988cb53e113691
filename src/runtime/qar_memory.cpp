#include "runtime/qar_memory.h"

#include <cstdint>
#include <cstdlib>

#ifdef QAR_OBJECT_CACHE_POISONED
#include <sanitizer/asan_interface.h>
#endif

#ifdef _WIN32
#include <windows.h>

#include <atomic>

#include "platform/module_life.h"
#else
constinit thread_local QarObjectCache qar_object_cache = {{}, 0, nullptr, 0, kQarCacheUnarmed};
#endif

namespace {

constexpr size_t kClasses = kQarObjectBlockMax / kQarObjectGrain;

size_t class_of(size_t size) { return size == 0 ? 0 : (size - 1) / kQarObjectGrain; }
size_t class_bytes(size_t cls) { return (cls + 1) * kQarObjectGrain; }

// Under AddressSanitizer cached blocks are poisoned, so that a use after release is still
// reported; only the part an object asked for is made addressable again.
void poison(void* block, size_t size) {
#ifdef QAR_OBJECT_CACHE_POISONED
  ASAN_POISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

void unpoison(void* block, size_t size) {
#ifdef QAR_OBJECT_CACHE_POISONED
  ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
  (void)block;
  (void)size;
#endif
}

// A block released twice is already poisoned: touching it makes the sanitizer report the
// second release instead of the cache handing the block out twice.
void check_not_cached(void* block) {
#ifdef QAR_OBJECT_CACHE_POISONED
  if (__asan_address_is_poisoned(block)) (void)*static_cast<volatile char*>(block);
#else
  (void)block;
#endif
}

#ifdef QAR_OBJECT_CACHE_POISONED
// LeakSanitizer does not read poisoned words, so it cannot follow the links inside cached blocks:
// the cache of a thread still alive at the end of the process would show as leaked. Each class's
// blocks are listed again, unpoisoned, in a stack of these that mirrors the class's list.
struct Sighting {
  void* block;
  Sighting* next;
};
constinit thread_local Sighting* t_sightings[kClasses] = {};

bool note_cached(size_t cls, void* block) {
  auto* sighting = static_cast<Sighting*>(std::malloc(sizeof(Sighting)));
  if (sighting == nullptr) return false;
  *sighting = {block, t_sightings[cls]};
  t_sightings[cls] = sighting;
  return true;
}

void note_taken(size_t cls) {
  Sighting* sighting = t_sightings[cls];
  t_sightings[cls] = sighting->next;
  std::free(sighting);
}
#else
bool note_cached(size_t, void*) { return true; }
void note_taken(size_t) {}
#endif

void* next_of(void* block) {
  unpoison(block, sizeof(void*));
  void* next = nullptr;
  std::memcpy(&next, block, sizeof next);
  return next;
}

// A block the cache held goes back to the heap as the heap handed it out: whoever watches frees
// may read it.
void free_cached(void* block, size_t bytes) {
  if (block == nullptr) return;
  unpoison(block, bytes);
  std::free(block);
}

void drain(QarObjectCache& cache) {
  for (size_t cls = 0; cls < kClasses; ++cls) {
    while (void* block = cache.heads[cls]) {
      cache.heads[cls] = next_of(block);
      note_taken(cls);
      free_cached(block, class_bytes(cls));
    }
  }
  cache.bytes = 0;
  free_cached(cache.message, cache.message_size);
  cache.message = nullptr;
  cache.message_size = 0;
}

#ifdef _WIN32
// Thread-local destructors would register with the C++ run-time's thread exit, which keeps the
// library loaded until the thread ends (for ever, for the host's main thread). A fiber-local slot
// instead: its callback hands a thread's blocks back as the thread ends, and freeing the slot at
// unload hands back those of every thread still running.
void WINAPI close_thread_cache(void* cache) {
  drain(*static_cast<QarObjectCache*>(cache));
  std::free(cache);
}

// Made on first use, which may come from another file's static initialiser; gone at unload.
constexpr DWORD kSlotNotMade = FLS_OUT_OF_INDEXES - 1;
constinit std::atomic<DWORD> g_cache_slot{kSlotNotMade};

DWORD cache_slot() {
  DWORD slot = g_cache_slot.load(std::memory_order_acquire);
  if (slot != kSlotNotMade) return slot;
  const DWORD made = FlsAlloc(&close_thread_cache);
  if (g_cache_slot.compare_exchange_strong(slot, made, std::memory_order_acq_rel)) return made;
  if (made != FLS_OUT_OF_INDEXES) FlsFree(made);
  return slot;
}
// Where blocks go straight back to the heap: no slot, or no memory for a thread's cache.
constinit QarObjectCache g_no_cache = {{}, 0, nullptr, 0, kQarCacheClosed};

QarObjectCache& this_cache() {
  const DWORD slot = cache_slot();
  if (slot == FLS_OUT_OF_INDEXES) return g_no_cache;
  if (auto* cache = static_cast<QarObjectCache*>(FlsGetValue(slot))) return *cache;
  auto* cache = static_cast<QarObjectCache*>(std::calloc(1, sizeof(QarObjectCache)));
  if (cache == nullptr) return g_no_cache;
  if (!FlsSetValue(slot, cache)) {
    std::free(cache);
    return g_no_cache;
  }
  cache->state = kQarCacheKeeping;
  return *cache;
}

// At unload only: at the end of the process the other threads are gone, whatever they held, the
// heap's lock among them.
void close_cache() {
  if (qar_module_life::process_exiting.load(std::memory_order_acquire)) return;
  const DWORD slot = g_cache_slot.exchange(FLS_OUT_OF_INDEXES, std::memory_order_acq_rel);
  if (slot != FLS_OUT_OF_INDEXES && slot != kSlotNotMade) FlsFree(slot);
}

void arm_reaper() {}
#else
QarObjectCache& this_cache() { return qar_object_cache; }

void close_cache() {
  drain(qar_object_cache);
  qar_object_cache.state = kQarCacheClosed;
}

struct CacheReaper {
  ~CacheReaper() { close_cache(); }
};

void arm_reaper() {
  thread_local CacheReaper reaper;
  (void)reaper;
  qar_object_cache.state = kQarCacheKeeping;
}
#endif

// The thread that ends the process runs its thread_local destructors before the exit handlers,
// so blocks those handlers release (lazily built singletons, say) would sit in a cache whose
// reaper has run, or is armed too late to run. Built while the library loads, this is destroyed
// after every handler registered later; it hands that thread's blocks back and closes its cache.
struct ExitReaper {
  ~ExitReaper() { close_cache(); }
} g_exit_reaper;

// Unloading the library runs this before its static objects are destroyed (the end of the
// process, after). Releases by those destructors on a thread whose cache is unarmed would register
// a thread-local destructor while the library is being unmapped, to be run at that thread's end
// on code that is gone. Closing the thread's cache first keeps them from arming it.
__attribute__((destructor)) void close_before_unload() { close_cache(); }

}  // namespace

void* qar_malloc(size_t size) { return qar_heap_alloc(size); }

void qar_free(void* block) { std::free(block); }

void* qar_malloc_object_slow(size_t size) {
  size_t cls = class_of(size);
  if (cls >= kClasses) return qar_heap_alloc(size);
  // A block of no bytes still has its first byte open: that byte tells a live block from a cached
  // one.
  if (size == 0) size = 1;
  QarObjectCache& cache = this_cache();
  void* block = cache.heads[cls];
  if (block != nullptr) {
    unpoison(block, class_bytes(cls));
    std::memcpy(&cache.heads[cls], block, sizeof(void*));
    note_taken(cls);
    poison(static_cast<char*>(block) + size, class_bytes(cls) - size);
    cache.bytes -= class_bytes(cls);
    return block;
  }
  void* fresh = qar_heap_alloc(class_bytes(cls));
  if (fresh != nullptr) poison(static_cast<char*>(fresh) + size, class_bytes(cls) - size);
  return fresh;
}

void qar_free_object_slow(void* block, size_t size) {
  if (block == nullptr) return;
  size_t cls = class_of(size);
  QarObjectCache& cache = this_cache();
  if (cache.state == kQarCacheUnarmed) arm_reaper();
  if (cls >= kClasses || cache.state == kQarCacheClosed ||
      cache.bytes + class_bytes(cls) > kQarObjectCacheBytes) {
    std::free(block);
    return;
  }
  check_not_cached(block);
  if (!note_cached(cls, block)) {
    std::free(block);
    return;
  }
  unpoison(block, sizeof(void*));
  std::memcpy(block, &cache.heads[cls], sizeof(void*));
  cache.heads[cls] = block;
  cache.bytes += class_bytes(cls);
  poison(block, class_bytes(cls));
}

void* qar_malloc_message(size_t size) {
  QarObjectCache& cache = this_cache();
  if (cache.message != nullptr && size <= cache.message_size) {
    void* block = cache.message;
    cache.message = nullptr;
    cache.message_size = 0;
    unpoison(block, size);
    return block;
  }
  return qar_heap_alloc(size);
}

void qar_free_message(void* block, size_t size) {
  if (block == nullptr) return;
  QarObjectCache& cache = this_cache();
  if (cache.state == kQarCacheUnarmed) arm_reaper();
  // The larger of the two stays: it serves more requests.
  if (cache.state == kQarCacheClosed || size == 0 || size > kQarMessageBlockMax ||
      (cache.message != nullptr && size <= cache.message_size)) {
    std::free(block);
    return;
  }
  free_cached(cache.message, cache.message_size);
  cache.message = block;
  cache.message_size = size;
  poison(block, size);
}
