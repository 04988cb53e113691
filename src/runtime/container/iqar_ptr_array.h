// The owning pointer array.
#pragma once

#include "corvane/iqar_element_policy.h"

#include <cstdint>

template <typename T>
class IQarPtrArray {
 public:
  // Destroys the elements last to first, then the array.
  virtual void release() = 0;
  virtual bool is_empty() = 0;
  virtual std::uint64_t get_count() = 0;
  // The element at the index, still owned by the array; null when the index is not below the count.
  virtual T* get_at(std::uint32_t index) = 0;
  virtual T* get_first() = 0;
  // Destroys the elements last to first; the storage stays.
  virtual void clear() = 0;
  virtual void remove_last() = 0;
  // Takes the item over; a null item is ignored. When the storage cannot grow the item is
  // disposed of through the policy, so it is never left without an owner.
  virtual void add(T* item) = 0;

 protected:
  ~IQarPtrArray() = default;
};
