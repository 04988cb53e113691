// Waits a test cannot go on without, because a thread may still use the test's objects: one that
// is not over within its limit ends the test program with a message that names the test and the
// wait, instead of leaving it to hang until CTest's time-out.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/wait_until.h"

[[noreturn]] inline void end_hung_test(const char* what, std::chrono::milliseconds limit) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "%s.%s: %s did not happen within %lld ms; the test program ends here\n",
               test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?",
               what, static_cast<long long>(limit.count()));
  std::fflush(stderr);
  std::_Exit(1);
}

// Waits until `condition` holds.
template <typename Condition>
void await_or_end(const char* what, Condition condition,
                  std::chrono::milliseconds limit = kHangLimit) {
  if (!wait_until(condition, limit)) end_hung_test(what, limit);
}

// Runs `step` (a join, a release: a call that must return) on a thread of its own and waits for it.
template <typename Step>
void end_within(const char* what, Step step, std::chrono::milliseconds limit = kHangLimit) {
  std::atomic<bool> done{false};
  std::thread runner([&] {
    step();
    done = true;
  });
  if (!wait_until([&] { return done.load(); }, limit)) end_hung_test(what, limit);
  runner.join();
}
