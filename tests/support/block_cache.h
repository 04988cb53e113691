// What the calling thread's block cache holds, read by the memory tests.
#pragma once

#include <cstddef>

// Blocks this thread's cache holds that an allocation of `size` would take.
size_t qar_object_cache_count(size_t size);
// The message buffer this thread keeps (null when none) and its size.
void* qar_kept_message(size_t* size);
