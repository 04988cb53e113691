/*
 * Holds one block from qar_alloc_block and frees it on destruction or when reset replaces it.
 */
#include "runtime/qar_scoped_buffer.h"

#include "runtime/qar_heap_block.h"

QarScopedBuffer::QarScopedBuffer(std::size_t size) : block_(qar_alloc_block(size)) {}

QarScopedBuffer::~QarScopedBuffer() { qar_free_block(block_); }

void* QarScopedBuffer::reset(std::size_t size) {
  qar_free_block(block_);
  block_ = qar_alloc_block(size);
  return block_;
}

void QarScopedBuffer::reset(void* block) {
  // Taking back the block already held skips the free, so the holder never keeps a freed block.
  if (block != block_) qar_free_block(block_);
  block_ = block;
}
