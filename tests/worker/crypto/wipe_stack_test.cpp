// The wipe of the stack after an operation leaves nothing an operation wrote in its frames, at any
// depth: shallower than the operations before it, as deep, or deeper than any of them, into the
// part of the stack the earlier wipes found untouched.
#include "worker/crypto/qas_wipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kArea = 256 * 1024;
constexpr unsigned char kMark[] = "a key an operation left behind 0123456789";

// An operation whose deepest frame holds the mark, `depth` bytes below the caller.
__attribute__((noinline)) void leave_mark(size_t depth) {
  auto* frame = static_cast<unsigned char*>(__builtin_alloca(depth));
  std::memcpy(frame, kMark, sizeof kMark);
  __asm__ __volatile__("" : : "r"(frame) : "memory");
}

// Whether the mark stands in the kArea bytes below the caller.
__attribute__((noinline)) bool mark_left() {
  auto* area = static_cast<unsigned char*>(__builtin_alloca(kArea));
  __asm__ __volatile__("" : "+r"(area) : : "memory");
  return memmem(area, kArea, kMark, sizeof kMark) != nullptr;
}

struct WipeCase {
  const char* what;
  std::vector<size_t> before;  // the depths of the operations before, each wiped after
  size_t depth;                // of the last operation
  bool wiped;                  // after the last
  bool left;
};

TEST(StackWipe, NothingAnOperationWroteStaysAtAnyDepth) {
  const WipeCase cases[] = {
      {"not wiped: the mark is there to find", {}, 100 * 1024, false, true},
      {"the first operation", {}, 100 * 1024, true, false},
      {"shallower than before", {200 * 1024}, 8 * 1024, true, false},
      {"as deep as before", {100 * 1024, 100 * 1024}, 100 * 1024, true, false},
      {"deeper than any before", {8 * 1024, 16 * 1024}, 200 * 1024, true, false},
      {"deeper after a deep one", {200 * 1024, 8 * 1024}, 240 * 1024, true, false},
  };
  for (const WipeCase& c : cases) {
    SCOPED_TRACE(c.what);
    bool left = false;
    // A thread of its own: a fresh stack, and no wipe before this case's.
    std::thread([&] {
      qas_wipe_stack(kArea);
      for (size_t depth : c.before) {
        leave_mark(depth);
        qas_wipe_stack(kArea);
      }
      leave_mark(c.depth);
      if (c.wiped) qas_wipe_stack(kArea);
      left = mark_left();
    }).join();
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
