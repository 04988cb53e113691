#include "worker/crypto/qas_wipe.h"

#include <cstring>

namespace {

constexpr size_t kChunk = 4096;
const unsigned char kZeroChunk[kChunk] = {};

}  // namespace

// Not inlined: the area must lie below the caller's frame, where its callees ran.
__attribute__((noinline)) void qas_wipe_stack(size_t bytes) {
  auto* area = static_cast<unsigned char*>(__builtin_alloca(bytes));
  // The compiler must not take the area for fresh memory whose reads it may drop.
  __asm__ __volatile__("" : "+r"(area) : : "memory");
  // The stack grows down from the caller: below the deepest chunk that holds a byte other than
  // zero, nothing was touched since the last wipe, so only the chunks from there up are written.
  size_t from = 0;
  while (bytes - from >= kChunk && std::memcmp(area + from, kZeroChunk, kChunk) == 0) from += kChunk;
  qas_wipe(area + from, bytes - from);
}
