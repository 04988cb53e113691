// Virtual-table slots of member functions, for the tests that pin the slot order hosts call
// through. Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte offset of
// its slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The slot index of a virtual member function; -1 when it is not virtual.
template <typename M>
std::ptrdiff_t slot_of(M member) {
  struct Representation {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof(M) == sizeof(Representation));
  std::memcpy(&rep, &member, sizeof rep);
  if ((rep.ptr & 1u) == 0) return -1;
  return static_cast<std::ptrdiff_t>((rep.ptr - 1) / sizeof(void*));
}

// 0, 1, ..., n - 1: the slots of n operations declared in order.
inline std::vector<std::ptrdiff_t> slots_in_order(std::size_t n) {
  std::vector<std::ptrdiff_t> slots;
  for (std::size_t i = 0; i < n; ++i) slots.push_back(static_cast<std::ptrdiff_t>(i));
  return slots;
}
