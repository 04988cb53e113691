#include "platform/windows.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Kernel, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen_on_other = 1;
  std::thread other([&] {
    seen_on_other = GetLastError();
    SetLastError(ERROR_NO_DATA);
  });
  other.join();
  EXPECT_EQ(seen_on_other, 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Kernel, TickCountAdvancesAndIdsAreStable) {
  DWORD first = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(GetTickCount() - first, 15u);

  DWORD main_tid = GetCurrentThreadId();
  DWORD other_tid = main_tid;
  std::thread([&] { other_tid = GetCurrentThreadId(); }).join();
  EXPECT_NE(main_tid, other_tid);
  EXPECT_EQ(GetCurrentProcessId(), GetCurrentProcessId());
}

TEST(Kernel, LocalTimeFieldsAreInRange) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2020);
  EXPECT_TRUE(now.wMonth >= 1 && now.wMonth <= 12);
  EXPECT_TRUE(now.wDay >= 1 && now.wDay <= 31);
  EXPECT_LT(now.wHour, 24);
  EXPECT_LT(now.wMilliseconds, 1000);
}
