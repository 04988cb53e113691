// The allocator pair of the raw heap blocks that QarScopedBuffer and QarBufferHolder own.
// A block handed to a holder must come from qar_alloc_block.
#pragma once

#include <cstddef>
#include <new>

// Null for size 0 and when memory runs out; never throws.
inline void* qar_alloc_block(std::size_t size) {
  return size == 0 ? nullptr : ::operator new(size, std::nothrow);
}

inline void qar_free_block(void* block) { ::operator delete(block); }
