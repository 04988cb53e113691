// Heap blocks of the runtime's strings and objects. Allocation failure returns null, never throws;
// a test can make a chosen allocation on its own thread fail.
#pragma once

#include <cstddef>

// Null when memory runs out (or when a test asked for this allocation to fail).
void* qar_malloc(size_t size);
void qar_free(void* block);

// Blocks of objects made and released by the hundred (values, names, bindings, their small
// buffers). Each thread keeps the blocks it releases, by size, for its next allocations; a block
// may be released on any thread. `size` on release is the size asked for on allocation. Fails
// like qar_malloc, including on the test switch below.
void* qar_malloc_object(size_t size);
void qar_free_object(void* block, size_t size);

// Largest block the per-thread cache keeps, and how many bytes of blocks it keeps in all.
constexpr size_t kQarObjectBlockMax = 256;
constexpr size_t kQarObjectCacheBytes = 64 * 1024;

// --- Test control (test-only; per thread) ---
// The next `successes` allocations on this thread succeed, the one after them fails once.
void qar_memory_fail_after(unsigned successes);
// Cancels a pending failure.
void qar_memory_reset();
// Blocks this thread's cache holds that an allocation of `size` would take.
size_t qar_object_cache_count(size_t size);
