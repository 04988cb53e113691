// Heap blocks of the runtime's strings and objects. Allocation failure returns null, never throws;
// a test can make a chosen allocation on its own thread fail.
#pragma once

#include <cstddef>

// Null when memory runs out (or when a test asked for this allocation to fail).
void* qar_malloc(size_t size);
void qar_free(void* block);

// --- Test control (test-only; per thread) ---
// The next `successes` allocations on this thread succeed, the one after them fails once.
void qar_memory_fail_after(unsigned successes);
// Cancels a pending failure.
void qar_memory_reset();
