// Wiping of secrets (pass phrases, keys, frames that carried them) before their memory is freed or
// reused.
#pragma once

#include <cstddef>
#include <cstring>

// The barrier makes the zeroed bytes observable, so the stores are never dropped as dead.
inline void qar_wipe(void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  std::memset(bytes, 0, length);
  __asm__ __volatile__("" : : "r"(bytes) : "memory");
}
