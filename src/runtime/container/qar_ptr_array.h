// The implementation of the owning pointer array: a contiguous vector of element pointers.
#pragma once

#include "runtime/container/iqar_ptr_array.h"

#include <cstddef>
#include <cstdint>
#include <new>

template <typename T, typename Policy>
class QarPtrArray : public virtual IQarPtrArray<T> {
 public:
  QarPtrArray() = default;
  QarPtrArray(const QarPtrArray&) = delete;
  QarPtrArray& operator=(const QarPtrArray&) = delete;
  virtual ~QarPtrArray() {
    clear();
    delete[] first_;
  }

  void release() override { delete this; }

  bool is_empty() override { return first_ == last_; }

  std::uint64_t get_count() override { return static_cast<std::uint64_t>(last_ - first_); }

  T* get_at(std::uint32_t index) override { return index < get_count() ? first_[index] : nullptr; }

  T* get_first() override { return is_empty() ? nullptr : *first_; }

  void clear() override {
    while (!is_empty()) remove_last();
  }

  void remove_last() override {
    if (is_empty()) return;
    T* element = *--last_;
    policy_.destroy(element);
  }

  void add(T* item) override {
    if (item == nullptr) return;
    if (last_ == end_ && !grow()) {
      policy_.destroy(item);
      return;
    }
    *last_++ = item;
  }

 private:
  bool grow() {
    const std::size_t count = static_cast<std::size_t>(last_ - first_);
    const std::size_t capacity = static_cast<std::size_t>(end_ - first_);
    if (capacity > SIZE_MAX / sizeof(T*) / 2) return false;
    const std::size_t new_capacity = capacity == 0 ? 4 : capacity * 2;
    T** storage = new (std::nothrow) T*[new_capacity];
    if (storage == nullptr) return false;
    for (std::size_t i = 0; i < count; ++i) storage[i] = first_[i];
    delete[] first_;
    first_ = storage;
    last_ = storage + count;
    end_ = storage + new_capacity;
    return true;
  }

  T** first_ = nullptr;
  T** last_ = nullptr;  // end of the elements
  T** end_ = nullptr;   // end of the storage
  Policy policy_;
};
