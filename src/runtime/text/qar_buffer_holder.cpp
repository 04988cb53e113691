/*
 * Move assignment and destructor of the owning block holder. Both free with qar_free only when the
 * owner flag is set.
 */
#include "runtime/text/qar_buffer_holder.h"

#include "runtime/qar_memory.h"

QarBufferHolder& QarBufferHolder::operator=(QarBufferHolder&& other) noexcept {
  if (this == &other) return *this;
  if (block_ != other.block_) {
    if (owns_) qar_free(block_);
    owns_ = other.owns_;
  } else if (other.owns_) {
    owns_ = true;
  }
  other.owns_ = false;
  block_ = other.block_;
  return *this;
}

QarBufferHolder::~QarBufferHolder() {
  if (owns_) qar_free(block_);
}
