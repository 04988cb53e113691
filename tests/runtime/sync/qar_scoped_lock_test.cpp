#include "runtime/sync/qar_scoped_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

class QarScopedLockTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeCriticalSection(&section_); }
  void TearDown() override { qar_delete_critical_section(&section_); }

  bool held_by_someone() {
    BOOL entered = FALSE;
    std::thread other([&] {
      entered = TryEnterCriticalSection(&section_);
      if (entered) LeaveCriticalSection(&section_);
    });
    other.join();
    return entered == FALSE;
  }

  int locked_early_return(bool early) {
    QarScopedLock lock(&section_);
    if (early) return held_by_someone() ? 1 : 0;
    return 2;
  }

  CRITICAL_SECTION section_;
};

TEST_F(QarScopedLockTest, HoldsForTheScopeAndLeavesOnEveryPath) {
  EXPECT_EQ(locked_early_return(true), 1);
  EXPECT_FALSE(held_by_someone());
  EXPECT_EQ(locked_early_return(false), 2);
  EXPECT_FALSE(held_by_someone());
  EXPECT_THROW(
      {
        QarScopedLock lock(&section_);
        throw std::runtime_error("unwind");
      },
      std::runtime_error);
  EXPECT_FALSE(held_by_someone());
}

TEST_F(QarScopedLockTest, NestsOnTheSameThread) {
  QarScopedLock outer(&section_);
  { QarScopedLock inner(&section_); }
  EXPECT_TRUE(held_by_someone());
}

TEST_F(QarScopedLockTest, FreeHelpersEnterAndLeave) {
  qar_enter_critical_section(&section_);
  EXPECT_TRUE(held_by_someone());
  qar_leave_critical_section(&section_);
  EXPECT_FALSE(held_by_someone());
}

}  // namespace
