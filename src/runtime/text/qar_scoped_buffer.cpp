/*
 * Holds one qar_malloc block and frees it on destruction or reset; a size of zero holds no block
 * and never calls the allocator.
 */
#include "runtime/text/qar_scoped_buffer.h"

#include "runtime/qar_memory.h"

namespace {

void* allocate(std::size_t size) { return size == 0 ? nullptr : qar_malloc(size); }

}  // namespace

QarScopedBuffer::QarScopedBuffer(std::size_t size) : block_(allocate(size)) {}

QarScopedBuffer::~QarScopedBuffer() { qar_free(block_); }

void* QarScopedBuffer::reset(std::size_t size) {
  qar_free(block_);
  block_ = allocate(size);
  return block_;
}

void QarScopedBuffer::reset(void* block) {
  if (block != block_) qar_free(block_);
  block_ = block;
}
