/*
 * Checks the platform's CRITICAL_SECTION functions: recursive entry by the owning thread, which
 * must leave once per enter, and exclusion of other threads. SetUp gives each test a fresh section
 * and TearDown deletes it.
 */
#include "platform/windows.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CriticalSectionTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeCriticalSection(&section_); }
  void TearDown() override { DeleteCriticalSection(&section_); }

  // Tries the section from a second thread and leaves at once if it got in; the join publishes
  // entered before it is read.
  bool free_for_other_thread() {
    BOOL entered = FALSE;
    std::thread other([&] {
      entered = TryEnterCriticalSection(&section_);
      if (entered) LeaveCriticalSection(&section_);
    });
    other.join();
    return entered != FALSE;
  }

  CRITICAL_SECTION section_;
};

TEST_F(CriticalSectionTest, OwnerReentersAndMustLeaveAsOften) {
  EnterCriticalSection(&section_);
  EXPECT_TRUE(TryEnterCriticalSection(&section_));
  EnterCriticalSection(&section_);
  LeaveCriticalSection(&section_);
  LeaveCriticalSection(&section_);
  // Three enters and only two leaves: the section is still owned, so another thread cannot enter.
  EXPECT_FALSE(free_for_other_thread());
  LeaveCriticalSection(&section_);
  EXPECT_TRUE(free_for_other_thread());
}

TEST_F(CriticalSectionTest, ExcludesOtherThreads) {
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section_);
        EnterCriticalSection(&section_);
        ++counter;
        LeaveCriticalSection(&section_);
        LeaveCriticalSection(&section_);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads × 10000 increments must total 40000; an increment that ran outside the section could
  // lose updates and fall short.
  EXPECT_EQ(counter, 40000);
}

}  // namespace
