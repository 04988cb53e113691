// Wiping of key material (pass phrases, keys, digests, key blobs) when its scope ends, and of the
// stack an operation used.
#pragma once

#include <cstddef>

#include "runtime/qar_wipe.h"

// Wipes a buffer when the scope ends, on every path out of it.
class QasWipeOnExit {
 public:
  QasWipeOnExit(void* bytes, size_t length) : bytes_(bytes), length_(length) {}
  ~QasWipeOnExit() { qar_wipe(bytes_, length_); }
  QasWipeOnExit(const QasWipeOnExit&) = delete;
  QasWipeOnExit& operator=(const QasWipeOnExit&) = delete;

 private:
  void* bytes_;
  size_t length_;
};

// Overwrites `bytes` of the stack below the caller's frame. The library's own functions leave key
// material in their frames (its key localisation, for one, does not wipe its buffer); a caller
// that has finished an operation calls this so that none of it stays behind.
void qas_wipe_stack(size_t bytes);
