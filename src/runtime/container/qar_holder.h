// Keeps one object until the scope ends and then releases it, on every return path.
#pragma once

template <typename T>
class QarHolder {
 public:
  constexpr QarHolder() noexcept = default;
  constexpr explicit QarHolder(T* object) noexcept : object_(object) {}
  QarHolder(const QarHolder&) = delete;
  QarHolder& operator=(const QarHolder&) = delete;
  ~QarHolder() {
    if (object_ != nullptr) object_->release();
  }

  T* get() const { return object_; }

  // Hands the object out; the holder forgets it.
  T* take() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

  // For a factory's out-parameter. An object already held is released first, so that the
  // factory's result cannot overwrite (and leak) it.
  T** out() {
    T* old = take();
    if (old != nullptr) old->release();
    return &object_;
  }

 private:
  T* object_ = nullptr;
};
