// Wiping of key material (pass phrases, keys, digests, key blobs) before its memory is freed or
// leaves scope.
#pragma once

#include <cstddef>
#include <cstring>

// The barrier makes the zeroed bytes observable, so the stores are never dropped as dead.
inline void qas_wipe(void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  std::memset(bytes, 0, length);
  __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

// Wipes a buffer when the scope ends, on every path out of it.
class QasWipeOnExit {
 public:
  QasWipeOnExit(void* bytes, size_t length) : bytes_(bytes), length_(length) {}
  ~QasWipeOnExit() { qas_wipe(bytes_, length_); }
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
