// Watches the sizes of the heap blocks allocated (AddressSanitizer's malloc hook), for a test that
// must see a length or count from outside refused before memory is sized from it. A block far
// too large to be made on purpose ends the program with a message at once, before anything
// touches its gigabytes. Only builds with AddressSanitizer have the hook; elsewhere available()
// is false and nothing is watched.
#pragma once

#include <cstddef>

class AllocationWatch {
 public:
  static bool available();

  // Watches from here to the destructor; one watch at a time.
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // The largest block allocated since the watch began or the last call; the count starts again.
  size_t take_largest();
};
