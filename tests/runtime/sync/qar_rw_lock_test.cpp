/*
 * Tests the order in which the reader-writer lock hands itself over, driving it from helper
 * threads and reading its internal counts through QarRwLockControl. Each Party thread takes the
 * lock, notes its name in a shared event list, and holds the lock until let go, so the event order
 * shows who was admitted when. The fixture's destructor lets go any party still running. The cases
 * show that a waiting writer holds off new readers, that a leaving writer wakes waiting readers
 * before a writer, and that a waiter owns the lock before it wakes. They also show that unmatched
 * unlocks change nothing and that writers exclude everyone under load.
 */
#include "runtime/sync/qar_rw_lock.h"

#include <gtest/gtest.h>

#include "support/hang_guard.h"
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "support/rw_lock_control.h"

namespace {

class QarRwLockTest : public ::testing::Test {
 protected:
  // A thread that takes the lock, notes its name, and holds the lock until let go.
  struct Party {
    // Starts at 0, so the party holds the lock until this is released once.
    std::binary_semaphore leave{0};
    std::thread thread;
  };

  // Lets go every party a test did not release, since destroying a joinable std::thread would
  // terminate the program.
  ~QarRwLockTest() override {
    for (auto& party : parties_) {
      if (party->thread.joinable()) {
        party->leave.release();
        party->thread.join();
      }
    }
  }

  Party* take(const std::string& name, bool exclusive) {
    // Parties are held by unique_ptr so that the pointer handed back stays valid as the vector
    // grows.
    parties_.push_back(std::make_unique<Party>());
    Party* party = parties_.back().get();
    party->thread = std::thread([this, party, name, exclusive] {
      // The name is noted only after the lock is taken, so the event order is the order of
      // admission.
      exclusive ? lock_.lock_exclusive() : lock_.lock_shared();
      note(name);
      party->leave.acquire();
      exclusive ? lock_.unlock_exclusive() : lock_.unlock_shared();
    });
    return party;
  }

  void let_go(Party* party) {
    party->leave.release();
    party->thread.join();
  }

  void note(const std::string& name) {
    std::lock_guard guard(events_lock_);
    events_.push_back(name);
  }

  std::vector<std::string> events() {
    std::lock_guard guard(events_lock_);
    return events_;
  }

  void wait_for_events(size_t count) {
    await_or_end("the lock's events", [&] { return events().size() >= count; });
  }

  template <typename Condition>
  void wait_for_counts(Condition condition) {
    await_or_end("the lock's counts", [&] { return condition(QarRwLockControl::counts(lock_)); });
  }

  // Arguments follow the order of the counts: active readers, waiting readers, writer active,
  // waiting writers.
  void expect_counts(int32_t active_readers, int32_t waiting_readers, int32_t writer_active,
                     int32_t waiting_writers) {
    QarRwLockControl::Counts counts = QarRwLockControl::counts(lock_);
    EXPECT_EQ(counts.active_readers, active_readers);
    EXPECT_EQ(counts.waiting_readers, waiting_readers);
    EXPECT_EQ(counts.writer_active, writer_active);
    EXPECT_EQ(counts.waiting_writers, waiting_writers);
  }

  QarRwLock lock_;
  std::mutex events_lock_;
  std::vector<std::string> events_;
  std::vector<std::unique_ptr<Party>> parties_;
};

using Names = std::vector<std::string>;

TEST_F(QarRwLockTest, WaitingWriterHoldsOffNewReadersAndGetsTheLockFromTheLastReader) {
  lock_.lock_shared();
  Party* writer = take("W", true);
  // The writer must be counted as waiting before the reader starts, so that the reader arrives
  // behind a waiting writer.
  wait_for_counts([](auto c) { return c.waiting_writers == 1; });
  Party* reader = take("R", false);
  wait_for_counts([](auto c) { return c.waiting_readers == 1; });
  EXPECT_TRUE(events().empty());

  // The main thread is the last reader; its unlock hands the lock to W while R keeps waiting,
  // giving counts of 0, 1, 1, 0.
  lock_.unlock_shared();
  wait_for_events(1);
  EXPECT_EQ(events(), Names{"W"});
  expect_counts(0, 1, 1, 0);

  let_go(writer);
  wait_for_events(2);
  EXPECT_EQ(events(), (Names{"W", "R"}));
  // Once W leaves, R is admitted as the one active reader.
  expect_counts(1, 0, 0, 0);
  let_go(reader);
  expect_counts(0, 0, 0, 0);
}

TEST_F(QarRwLockTest, LeavingWriterWakesReadersBeforeAWaitingWriter) {
  lock_.lock_exclusive();
  Party* reader = take("R1", false);
  Party* writer = take("W", true);
  wait_for_counts([](auto c) { return c.waiting_readers == 1 && c.waiting_writers == 1; });

  lock_.unlock_exclusive();
  wait_for_events(1);
  EXPECT_EQ(events(), Names{"R1"});
  // R1 holds the lock while W still waits, giving counts of 1, 0, 0, 1.
  expect_counts(1, 0, 0, 1);

  Party* late_reader = take("R2", false);
  // R2 arrives while W waits, so it is queued rather than admitted alongside R1.
  wait_for_counts([](auto c) { return c.waiting_readers == 1; });
  let_go(reader);
  wait_for_events(2);
  // When R1 leaves, W goes before the later reader R2.
  EXPECT_EQ(events(), (Names{"R1", "W"}));
  expect_counts(0, 1, 1, 0);

  let_go(writer);
  wait_for_events(3);
  EXPECT_EQ(events(), (Names{"R1", "W", "R2"}));
  let_go(late_reader);
  expect_counts(0, 0, 0, 0);
}

TEST_F(QarRwLockTest, LeavingWriterHandsTheLockToOneWaitingWriter) {
  lock_.lock_exclusive();
  Party* first = take("W1", true);
  Party* second = take("W2", true);
  wait_for_counts([](auto c) { return c.waiting_writers == 2; });

  lock_.unlock_exclusive();
  wait_for_events(1);
  // Only one writer is admitted and the other still waits, giving counts of 0, 0, 1, 1.
  expect_counts(0, 0, 1, 1);
  // Which writer wins is not fixed, so the roles are settled from the first event.
  const bool first_won = events()[0] == "W1";
  Party* winner = first_won ? first : second;
  Party* loser = first_won ? second : first;

  Party* reader = take("R", false);
  wait_for_counts([](auto c) { return c.waiting_readers == 1; });
  let_go(winner);
  wait_for_events(2);
  // A reader that waits when the winning writer leaves goes before the remaining writer.
  EXPECT_EQ(events()[1], "R");
  expect_counts(1, 0, 0, 1);

  let_go(reader);
  wait_for_events(3);
  EXPECT_EQ(events()[2], first_won ? "W2" : "W1");
  let_go(loser);
  expect_counts(0, 0, 0, 0);
}

// Keeps a thread that waits inside the lock from running: it sits in a signal handler until let
// go, so that a newcomer can arrive after the lock was handed to it and before it wakes.
class Parking {
 public:
  // Installs hold as the SIGUSR2 handler and keeps the previous action, which the destructor puts
  // back.
  Parking() {
    sem_init(&parked_, 0, 0);
    sem_init(&resume_, 0, 0);
    struct sigaction action {};
    action.sa_handler = &Parking::hold;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, &previous_);
  }
  ~Parking() {
    sigaction(SIGUSR2, &previous_, nullptr);
    sem_destroy(&resume_);
    sem_destroy(&parked_);
  }
  Parking(const Parking&) = delete;
  Parking& operator=(const Parking&) = delete;

  // Signals the thread and waits until its handler has posted parked_, retrying sem_wait whenever
  // a signal interrupts it.
  void park(std::thread& thread) {
    pthread_kill(thread.native_handle(), SIGUSR2);
    while (sem_wait(&parked_) != 0 && errno == EINTR) {
    }
  }
  void resume() { sem_post(&resume_); }

 private:
  // Runs on the parked thread. It posts parked_, then blocks until resume, restoring errno because
  // it runs inside a signal handler.
  static void hold(int) {
    const int saved = errno;
    sem_post(&parked_);
    while (sem_wait(&resume_) != 0 && errno == EINTR) {
    }
    errno = saved;
  }

  // The semaphores are static so that the plain handler can reach them; they are shared by every
  // Parking, so only one can be in use at a time.
  static sem_t parked_;
  static sem_t resume_;
  struct sigaction previous_ {};
};

sem_t Parking::parked_;
sem_t Parking::resume_;

TEST_F(QarRwLockTest, AWaiterHandedTheLockOwnsItBeforeItWakes) {
  struct Party {
    const char* name;
    bool exclusive;
  };
  struct Case {
    const char* what;
    bool holder_exclusive;
    std::vector<Party> waiters;  // the first is handed the lock when the holder leaves
    Party newcomer;              // arrives after the hand-over, before that waiter wakes
    Names order;
  };
  // clang-format off
  const Case cases[] = {
      {"reader let in by a writer; a writer waits", true, {{"R1", false}, {"W2", true}}, {"R3", false},
       {"R1", "W2", "R3"}},
      {"writer handed the lock by a writer", true, {{"W1", true}}, {"W3", true}, {"W1", "W3"}},
      {"writer handed the lock by the last reader", false, {{"W1", true}}, {"W3", true}, {"W1", "W3"}},
      {"writer handed the lock; a reader arrives", true, {{"W1", true}}, {"R3", false}, {"W1", "R3"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    QarRwLock lock;
    std::mutex order_lock;
    Names order;
    auto enter = [&](Party party) {
      return std::thread([&, party] {
        party.exclusive ? lock.lock_exclusive() : lock.lock_shared();
        {
          std::lock_guard guard(order_lock);
          order.push_back(party.name);
        }
        party.exclusive ? lock.unlock_exclusive() : lock.unlock_shared();
      });
    };
    auto waiting = [&lock](bool exclusive) {
      QarRwLockControl::Counts counts = QarRwLockControl::counts(lock);
      return exclusive ? counts.waiting_writers : counts.waiting_readers;
    };

    c.holder_exclusive ? lock.lock_exclusive() : lock.lock_shared();
    std::vector<std::thread> threads;
    for (const Party& party : c.waiters) {
      // Each waiter is started only after the previous one is counted as waiting, which fixes
      // their queue order. The count is compared with its earlier value because waiters of that
      // kind may already be counted.
      const int32_t before = waiting(party.exclusive);
      threads.push_back(enter(party));
      await_or_end("a waiter's arrival", [&] { return waiting(party.exclusive) != before; });
    }
    Parking parking;
    // The first waiter is parked before the holder leaves, so it is handed the lock while it
    // cannot run.
    parking.park(threads.front());
    c.holder_exclusive ? lock.unlock_exclusive() : lock.unlock_shared();
    // After the hand-over nobody of the newcomer's kind waits; once it counts, it has decided.
    const int32_t before = waiting(c.newcomer.exclusive);
    threads.push_back(enter(c.newcomer));
    await_or_end("the newcomer's arrival", [&] { return waiting(c.newcomer.exclusive) != before; });
    // Only now does the handed waiter run, and the expected order shows that the newcomer did not
    // slip in before it.
    parking.resume();
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(order, c.order) << c.what;
    // Once every thread has left, all four counts must be back to zero.
    QarRwLockControl::Counts counts = QarRwLockControl::counts(lock);
    EXPECT_EQ(counts.active_readers + counts.waiting_readers + counts.writer_active +
                  counts.waiting_writers,
              0)
        << c.what;
  }
}

// Unlocks that match nothing held are ignored: unlock_shared under an exclusive hold leaves
// writer_active at 1, and unlock_exclusive under a shared hold leaves the reader counted.
TEST_F(QarRwLockTest, UnlockWithoutAHolderChangesNothing) {
  lock_.unlock_shared();
  lock_.unlock_exclusive();
  expect_counts(0, 0, 0, 0);

  lock_.lock_exclusive();
  lock_.unlock_shared();
  expect_counts(0, 0, 1, 0);
  lock_.unlock_exclusive();

  lock_.lock_shared();
  lock_.unlock_exclusive();
  expect_counts(1, 0, 0, 0);
  lock_.unlock_shared();
  expect_counts(0, 0, 0, 0);
}

TEST_F(QarRwLockTest, WritersExcludeEveryoneUnderLoad) {
  std::atomic<int> readers_in{0};
  std::atomic<int> writers_in{0};
  std::atomic<int> violations{0};
  std::vector<std::thread> threads;
  // Two writers and four readers each take the lock 2000 times.
  for (int t = 0; t < 6; ++t) {
    const bool writer = t < 2;
    threads.emplace_back([&, writer] {
      for (int i = 0; i < 2000; ++i) {
        if (writer) {
          lock_.lock_exclusive();
          // A writer must be alone, so a second writer or any reader inside counts as a violation.
          if (++writers_in != 1 || readers_in != 0) ++violations;
          --writers_in;
          lock_.unlock_exclusive();
        } else {
          lock_.lock_shared();
          ++readers_in;
          // A reader inside while any writer is inside counts as a violation.
          if (writers_in != 0) ++violations;
          --readers_in;
          lock_.unlock_shared();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(violations, 0);
  expect_counts(0, 0, 0, 0);
}

}  // namespace
