#include "runtime/sync/qar_semaphore.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(QarSemaphore, WaitTimesOutAtZeroAndTakesAReleasedCount) {
  QarSemaphore semaphore(0, 2);
  EXPECT_EQ(semaphore.wait(0), 1);
  EXPECT_TRUE(semaphore.release(1));
  EXPECT_EQ(semaphore.wait(0), 0);
  EXPECT_EQ(semaphore.wait(10), 1);
}

TEST(QarSemaphore, ReleaseOfZeroOrPastTheMaximumFailsAndKeepsTheCount) {
  QarSemaphore semaphore(1, 2);
  EXPECT_FALSE(semaphore.release(0));
  EXPECT_FALSE(semaphore.release(2));
  EXPECT_EQ(semaphore.wait(0), 0);
  EXPECT_EQ(semaphore.wait(0), 1);
  EXPECT_TRUE(semaphore.release(2));
  EXPECT_FALSE(semaphore.release(1));
}

TEST(QarSemaphore, WithoutASemaphoreWaitsFailAndReleasesAreRefused) {
  QarSemaphore semaphore(3, 1);  // initial above maximum: not created
  EXPECT_EQ(semaphore.wait(0), -1);
  EXPECT_EQ(semaphore.wait(INFINITE), -1);
  EXPECT_FALSE(semaphore.release(1));
}

TEST(QarSemaphore, UnlimitedWaitReturnsOnceReleased) {
  QarSemaphore semaphore(0, 1);
  int result = -2;
  std::thread waiter([&] { result = semaphore.wait(INFINITE); });
  EXPECT_TRUE(semaphore.release(1));
  waiter.join();
  EXPECT_EQ(result, 0);
}

}  // namespace
