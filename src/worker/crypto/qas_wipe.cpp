#include "worker/crypto/qas_wipe.h"

// Not inlined: the area must lie below the caller's frame, where its callees ran.
__attribute__((noinline)) void qas_wipe_stack(size_t bytes) {
  qas_wipe(__builtin_alloca(bytes), bytes);
}
