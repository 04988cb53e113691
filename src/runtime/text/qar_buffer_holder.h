// A heap block (from qar_malloc) with an owner flag; ownership moves on transfer assignment
// and is never shared.
#pragma once

class QarBufferHolder {
 public:
  constexpr QarBufferHolder() noexcept = default;
  // Owns the block when it is not null.
  explicit QarBufferHolder(void* block) noexcept : owns_(block != nullptr), block_(block) {}
  QarBufferHolder(const QarBufferHolder&) = delete;
  QarBufferHolder& operator=(const QarBufferHolder&) = delete;
  // Takes over the other's block and ownership; the other keeps pointing at the block but no
  // longer owns it.
  QarBufferHolder& operator=(QarBufferHolder&& other) noexcept;
  ~QarBufferHolder();

  void* get() const { return block_; }

  // Hands the block out and gives up ownership; get still returns it.
  void* release() {
    owns_ = false;
    return block_;
  }

 private:
  bool owns_ = false;
  void* block_ = nullptr;
};
