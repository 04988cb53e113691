#include "runtime/sync/qar_thread.h"

#include <gtest/gtest.h>

#include "support/hang_guard.h"

#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>

#include "corvane/qar_status.h"
#include "platform/process.h"

namespace {

// Outlives the thread and its runnable, so that tests can look after both are gone.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<int> polls{0};
  std::atomic<int> releases{0};
  std::atomic<DWORD> run_thread{0};
  std::atomic<DWORD> release_thread{0};
  std::atomic<bool> poll{true};   // false: the body returns at once
  std::atomic<bool> hold{false};  // true: the body waits before it returns
};

// Polls the cancel flag of the thread that runs it until a stop is requested.
class PollingRunnable final : public IQarRunnable {
 public:
  explicit PollingRunnable(Probe& probe) : probe_(probe) {}

  void set_thread(QarThread* thread) { thread_ = thread; }

  void run() override {
    probe_.run_thread = GetCurrentThreadId();
    ++probe_.runs;
    while (probe_.poll && !thread_.load()->is_cancel_requested()) {
      ++probe_.polls;
      std::this_thread::yield();
    }
    while (probe_.hold) std::this_thread::yield();
  }

  void release() override {
    probe_.release_thread = GetCurrentThreadId();
    ++probe_.releases;
    delete this;
  }

 private:
  Probe& probe_;
  std::atomic<QarThread*> thread_{nullptr};
};

class QarThreadTest : public ::testing::Test {
 protected:
  QarThread* make(int auto_delete = 0) {
    auto* runnable = new PollingRunnable(probe_);
    QarThread* thread = nullptr;
    EXPECT_EQ(qar_create_thread(runnable, &thread, auto_delete), kOk);
    runnable->set_thread(thread);
    return thread;
  }

  Probe probe_;
};

TEST_F(QarThreadTest, WithoutAThreadNothingRunsAndJoinReturns) {
  QarThread thread;
  EXPECT_EQ(thread.get_state(), kThreadNotRunning);
  EXPECT_EQ(thread.get_runnable(), nullptr);
  EXPECT_EQ(thread.get_auto_delete(), 0);
  thread.start();
  thread.pause();
  thread.resume();
  EXPECT_EQ(thread.get_state(), kThreadNotRunning);
  thread.join();
  thread.stop();
  EXPECT_EQ(thread.get_state(), kThreadStopRequested);
  EXPECT_TRUE(thread.is_cancel_requested());
}

TEST_F(QarThreadTest, CreatedThreadWaitsForOneStartAndRefusesASecondCreate) {
  QarThread* thread = make();
  EXPECT_EQ(thread->get_state(), kThreadCreated);
  EXPECT_NE(thread->get_runnable(), nullptr);
  thread->pause();
  thread->resume();
  EXPECT_EQ(thread->get_state(), kThreadCreated);

  Probe other;
  auto* second = new PollingRunnable(other);
  EXPECT_EQ(thread->create(second, 0), kErrFailed);
  EXPECT_EQ(thread->get_state(), kThreadCreated);
  second->release();  // still the caller's
  EXPECT_EQ(probe_.runs, 0);

  thread->start();
  thread->start();
  thread->resume();
  EXPECT_EQ(thread->get_state(), kThreadRunning);
  await_or_end("the thread's progress", [&] { return probe_.polls > 0; });
  thread->stop();
  thread->join();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  EXPECT_EQ(probe_.runs, 1);
  thread->release();
  EXPECT_EQ(probe_.releases, 1);
}

TEST_F(QarThreadTest, PauseHoldsTheBodyAtItsNextPollUntilResumeOrStop) {
  QarThread* thread = make();
  thread->start();
  await_or_end("the thread's progress", [&] { return probe_.polls > 0; });

  thread->pause();
  EXPECT_EQ(thread->get_state(), kThreadPaused);
  await_or_end("the thread's progress", [&] { return qarplat_thread_is_held(probe_.run_thread); });
  const int polls = probe_.polls;
  thread->pause();
  EXPECT_EQ(thread->get_state(), kThreadPaused);
  EXPECT_EQ(probe_.polls, polls);

  thread->resume();
  EXPECT_EQ(thread->get_state(), kThreadRunning);
  await_or_end("the thread's progress", [&] { return probe_.polls > polls; });

  thread->pause();
  await_or_end("the thread's progress", [&] { return qarplat_thread_is_held(probe_.run_thread); });
  probe_.hold = true;
  thread->stop();
  EXPECT_EQ(thread->get_state(), kThreadStopRequested);
  EXPECT_TRUE(thread->is_cancel_requested(false));
  probe_.hold = false;
  thread->join();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  thread->release();
}

TEST_F(QarThreadTest, StateReturnsToNotRunningAfterAStopAndASecondStopChangesNothing) {
  QarThread* thread = make();
  thread->start();
  probe_.hold = true;
  thread->stop();
  EXPECT_EQ(thread->get_state(), kThreadStopRequested);
  probe_.hold = false;
  thread->join();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  thread->stop();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  thread->release();
}

TEST_F(QarThreadTest, StoppingAThreadNeverStartedEndsItWithoutRunningTheBody) {
  QarThread* thread = make();
  thread->stop();
  thread->join();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  thread->start();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  thread->release();
  EXPECT_EQ(probe_.runs, 0);
  EXPECT_EQ(probe_.releases, 1);
}

struct DestroyCase {
  const char* name;
  int auto_delete;
  bool start;
  bool pause;
};

class QarThreadDestroy : public QarThreadTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(QarThreadDestroy, ReturnsInsteadOfHanging) {
  const DestroyCase& c = GetParam();
  QarThread* thread = make(c.auto_delete);
  if (c.start) {
    thread->start();
    await_or_end("the thread's progress", [&] { return probe_.polls > 0; });
  }
  if (c.pause) {
    thread->pause();
    await_or_end("the thread's progress", [&] { return qarplat_thread_is_held(probe_.run_thread); });
  }
  thread->release();
  EXPECT_EQ(probe_.runs, c.start ? 1 : 0);
  EXPECT_EQ(probe_.releases, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, QarThreadDestroy,
                         ::testing::Values(DestroyCase{"NeverStarted", 0, false, false},
                                           DestroyCase{"NeverStartedAutoDelete", 1, false, false},
                                           DestroyCase{"Running", 0, true, false},
                                           DestroyCase{"Paused", 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QarThreadTest, AutoDeleteReleasesTheObjectOnItsOwnThread) {
  probe_.poll = false;
  QarThread* thread = make(1);
  EXPECT_EQ(thread->get_auto_delete(), 1);
  thread->start();
  await_or_end("the thread's progress", [&] { return probe_.releases == 1; });
  EXPECT_EQ(probe_.runs, 1);
  EXPECT_EQ(probe_.release_thread, probe_.run_thread);
}

// A derived thread whose body is its own run; it joins itself first, which must not hang.
class Worker : public QarThread {
 public:
  std::atomic<int> polls{0};
  void run() override {
    join();
    while (!is_cancel_requested()) {
      ++polls;
      std::this_thread::yield();
    }
  }
};

TEST_F(QarThreadTest, DerivedBodyRunsAndMayJoinItself) {
  auto* worker = new Worker;
  ASSERT_EQ(worker->create(nullptr, 0), kOk);
  IQarThread* thread = worker;
  thread->start();
  await_or_end("the thread's progress", [&] { return worker->polls > 0; });
  thread->stop();
  thread->join();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  thread->release();
}

struct FactoryCase {
  const char* name;
  bool with_runnable;
  std::function<int(IQarRunnable*, IQarThread**)> create;
};

class QarThreadFactory : public QarThreadTest, public ::testing::WithParamInterface<FactoryCase> {};

TEST_P(QarThreadFactory, CreatesSuspendedOrReportsNoMemory) {
  const FactoryCase& c = GetParam();
  probe_.poll = false;
  auto* runnable = c.with_runnable ? new PollingRunnable(probe_) : nullptr;
  IQarThread* thread = nullptr;
  ASSERT_EQ(c.create(runnable, &thread), kOk);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->get_state(), kThreadCreated);
  EXPECT_EQ(thread->get_runnable(), runnable);
  thread->start();
  thread->join();
  EXPECT_EQ(thread->get_state(), kThreadNotRunning);
  EXPECT_EQ(probe_.runs, c.with_runnable ? 1 : 0);
  thread->release();
  EXPECT_EQ(probe_.releases, c.with_runnable ? 1 : 0);

  runnable = c.with_runnable ? new PollingRunnable(probe_) : nullptr;
  thread = reinterpret_cast<IQarThread*>(&probe_);
  qarplat_fail_thread_creation(true);
  EXPECT_EQ(c.create(runnable, &thread), kErrNoMemory);
  qarplat_fail_thread_creation(false);
  EXPECT_EQ(thread, nullptr);
  if (runnable != nullptr) {
    EXPECT_EQ(probe_.releases, 1);  // not taken on failure
    runnable->release();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QarThreadFactory,
    ::testing::Values(FactoryCase{"RunnableObject", true,
                                  [](IQarRunnable* runnable, IQarThread** out) {
                                    QarThread* thread = nullptr;
                                    int status = qar_create_thread(runnable, &thread, 0);
                                    *out = thread;
                                    return status;
                                  }},
                      FactoryCase{"Object", false,
                                  [](IQarRunnable*, IQarThread** out) {
                                    QarThread* thread = nullptr;
                                    int status = qar_create_thread(&thread, 0);
                                    *out = thread;
                                    return status;
                                  }},
                      FactoryCase{"RunnableInterface", true,
                                  [](IQarRunnable* runnable, IQarThread** out) {
                                    return qar_create_thread(runnable, out, 0);
                                  }},
                      FactoryCase{"Interface", false,
                                  [](IQarRunnable*, IQarThread** out) {
                                    return qar_create_thread(out, 0);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QarThreadFactoryArguments, NullOutIsRefused) {
  EXPECT_EQ(qar_create_thread(static_cast<QarThread**>(nullptr), 0), kErrBadArgument);
  EXPECT_EQ(qar_create_thread(static_cast<IQarThread**>(nullptr), 0), kErrBadArgument);
}

}  // namespace
