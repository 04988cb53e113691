// Owns one heap block (from qar_malloc) until the scope ends.
#pragma once

#include <cstddef>

class QarScopedBuffer {
 public:
  // Constant-initialised, so a static buffer is usable before any initialiser runs.
  constexpr QarScopedBuffer() noexcept = default;
  // A block of that many bytes; none for 0 or when memory runs out.
  explicit QarScopedBuffer(std::size_t size);
  explicit QarScopedBuffer(void* block) noexcept : block_(block) {}
  QarScopedBuffer(const QarScopedBuffer&) = delete;
  QarScopedBuffer& operator=(const QarScopedBuffer&) = delete;
  ~QarScopedBuffer();

  void* get() const { return block_; }

  // Frees the old block and holds a new one of that size (none for 0, or null when memory runs
  // out); returns the new block.
  void* reset(std::size_t size);
  // Holds `block` instead, freeing the old one unless it is the same.
  void reset(void* block);

 private:
  void* block_ = nullptr;
};
