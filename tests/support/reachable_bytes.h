// Looks for byte patterns in memory and in every heap block reachable from it through the pointers
// it holds, a few blocks deep: where an object that is kept keeps its data. AddressSanitizer's
// allocator tells which words start a live block and how long each is; elsewhere available() is
// false.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ReachableBytes {
 public:
  static bool available();
  // Adds the memory at `bytes` and the blocks reachable from it, `depth` pointers deep.
  void add(const void* bytes, size_t length, int depth = 3);
  // The indexes of the patterns found in what was added.
  std::vector<size_t> find(const std::vector<std::string>& patterns) const;

 private:
  std::vector<std::string> copies_;
  std::vector<const void*> seen_;
};
