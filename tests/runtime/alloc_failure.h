// Test-only: makes one of the following nothrow allocations on this thread fail, so that the
// out-of-memory paths run. This test program replaces the nothrow forms of operator new.
#pragma once

class AllocFailure {
 public:
  // nth = 1 fails the next nothrow allocation, 2 the one after, and so on.
  explicit AllocFailure(int nth);
  AllocFailure(const AllocFailure&) = delete;
  AllocFailure& operator=(const AllocFailure&) = delete;
  ~AllocFailure();

  // Whether the armed failure has happened.
  bool triggered() const;
};
