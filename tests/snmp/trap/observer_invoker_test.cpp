/*
 * Exercises an invoker that queues requests posted to it and, on its own thread, hands each trap
 * packet to every attachment in attach order and releases the packet once afterwards. Tests post
 * CountedPacket traps, start the thread, and end it with finish, which queues a kDestroy request
 * behind everything else and joins. Observers write (name, packet number) pairs into one
 * mutex-guarded CallLog, so the order of calls across observers can be compared to a table. The
 * fixture builds a fresh invoker for each table row and releases it in TearDown. Other cases cover
 * the queue's kObserverQueueSize limit, posters blocked on a full queue, a stop during delivery,
 * and releasing an invoker with queued requests.
 */
#include "snmp/trap/observer_invoker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/qar_status.h"
#include "runtime/log/log_level.h"
#include "runtime/log/log_test_support.h"
#include "runtime/log/logger_handle.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "support/gate_observer.h"
#include "support/hang_guard.h"

namespace {

// A packet that only counts its releases; its number tells deliveries apart.
class CountedPacket final : public IQasSnmpPacket {
 public:
  CountedPacket(int number, std::atomic<int>& releases) : number_(number), releases_(releases) {}

  int number() const { return number_; }

  // Counting before the delete lets releases_ total every packet freed, whether it was delivered,
  // taken off the queue, or freed with its queue.
  void release() override {
    ++releases_;
    delete this;
  }
  IQasSnmpPacket* clone(int*) override { return nullptr; }
  bool equals(IQasSnmpPacket*) override { return false; }
  void set_target(IQasSnmpTarget*) override {}
  void set_pdu(IQasPdu*) override {}
  IQasSnmpTarget* take_target() override { return nullptr; }
  IQasPdu* take_pdu() override { return nullptr; }
  IQasSnmpTarget* get_target() override { return nullptr; }
  IQasPdu* get_pdu() override { return nullptr; }

 private:
  // A private destructor means a packet can end only through release, so no free escapes the
  // count.
  ~CountedPacket() = default;

  int number_;
  std::atomic<int>& releases_;
};

// Records (observer name, packet number) of every call, in call order, across observers.
struct CallLog {
  // Guards calls; changed is notified on every add so wait_for wakes up.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, int>> calls;

  void add(const std::string& name, int number) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.emplace_back(name, number);
    changed.notify_all();
  }
  // False when fewer calls came within the limit.
  bool wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate form also counts calls that came before the wait began, and gives up after
    // kHangLimit instead of blocking forever.
    return changed.wait_for(lock, kHangLimit, [&] { return calls.size() >= count; });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
  }
  // Copies under the lock so that comparing against a table never races the delivery thread.
  std::vector<std::pair<std::string, int>> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

class RecordingObserver : public IQasTrapObserver {
 public:
  RecordingObserver(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  void on_trap(IQasSnmpPacket* packet) override {
    // Every packet posted in these tests is a CountedPacket, so the cast holds.
    log_.add(name_, static_cast<CountedPacket*>(packet)->number());
  }

 private:
  std::string name_;
  CallLog& log_;
};


// Records its calls like RecordingObserver and, on its first call, attaches or detaches
// observers on the invoker that is calling it.
class ChangingObserver : public RecordingObserver {
 public:
  ChangingObserver(std::string name, CallLog& log) : RecordingObserver(std::move(name), log) {}
  void on_trap(IQasSnmpPacket* packet) override {
    RecordingObserver::on_trap(packet);
    // done_ makes the changes happen on the first call only, and with no invoker set this observer
    // only records.
    if (done_ || invoker == nullptr) return;
    done_ = true;
    for (const auto& [attach, observer] : changes) {
      // Each attach or detach status is kept in order, so the test can require kOk for every
      // change made from inside a delivery.
      statuses.push_back(attach ? invoker->attach_observer(observer)
                                : invoker->detach_observer(observer));
    }
  }

  // Must be set before any trap is posted for the changes to happen.
  ObserverInvoker* invoker = nullptr;
  std::vector<std::pair<bool, IQasTrapObserver*>> changes;  // (attach, observer) in order
  std::vector<int> statuses;

 private:
  bool done_ = false;
};

class ObserverInvokerTest : public FreshLogManager {
 protected:
  void SetUp() override {
    FreshLogManager::SetUp();
    invoker_ = new ObserverInvoker();
    ASSERT_EQ(invoker_->create(nullptr, 0), kOk);
  }
  void TearDown() override {
    // Null when a test has already released the invoker itself.
    if (invoker_ != nullptr) invoker_->release();
    FreshLogManager::TearDown();
  }

  // A new invoker and counters for the next case of a table.
  void fresh() {
    // Drops the previous row's invoker first, then zeroes the counter and log so each row counts
    // from nothing.
    if (invoker_ != nullptr) invoker_->release();
    invoker_ = new ObserverInvoker();
    ASSERT_EQ(invoker_->create(nullptr, 0), kOk);
    releases_ = 0;
    log_.clear();
  }

  ObserverRequest* trap(int number) {
    // The request carries the packet, so freeing the request releases the packet too.
    return new ObserverRequest{kFireTrap, new CountedPacket(number, releases_)};
  }

  // Numbers packets first to first+count-1, so post_traps(2) posts 1 and 2; a refused request is
  // freed here, which still counts its packet as released.
  int post_traps(int count, int first = 1) {
    int posted = 0;
    for (int i = 0; i < count; ++i) {
      ObserverRequest* request = trap(first + i);
      if (invoker_->post_request(request) == kOk) {
        ++posted;
      } else {
        qas_free_observer_request(request);
      }
    }
    return posted;
  }

  // Ends the thread after everything queued so far has been delivered.
  void finish() {
    // Posted last, kDestroy stands behind every trap already queued; the join is bounded, and
    // afterwards the thread must report not running.
    ASSERT_EQ(invoker_->post_request(new ObserverRequest{kDestroy, nullptr}), kOk);
    invoker_->start();
    end_within("the invoker's delivery of its queue", [&] { invoker_->join(); });
    EXPECT_EQ(invoker_->get_state(), kThreadNotRunning);
  }

  ObserverInvoker* invoker_ = nullptr;
  std::atomic<int> releases_{0};
  CallLog log_;
};

TEST_F(ObserverInvokerTest, NullObserversAndRequestsAreRefused) {
  EXPECT_EQ(invoker_->attach_observer(nullptr), kErrBadArgument);
  EXPECT_EQ(invoker_->detach_observer(nullptr), kErrBadArgument);
  EXPECT_EQ(invoker_->post_request(nullptr), kErrBadArgument);
}

// A detach of an observer that was never attached still returns kOk and logs a debug line carrying
// its pointer, and the detach line comes before the attach line.
TEST_F(ObserverInvokerTest, AttachAndDetachAreLoggedWithThePointerAlsoWhenNeverAttached) {
  CaptureOutput capture("capture");
  IQarLogger* snmp = snmp_logger.get();
  snmp->add_output(&capture);
  snmp->set_header_flags(0);
  snmp->set_level_mask(kLogDebug);
  RecordingObserver observer("a", log_);
  char expected[64];

  EXPECT_EQ(invoker_->detach_observer(&observer), kOk);
  EXPECT_EQ(invoker_->attach_observer(&observer), kOk);
  const std::string header = blank_header("snmp            ") + "Debug, ";
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  snprintf(expected, sizeof expected, "[ObserverInvoker]: detach observer(%p).",
           static_cast<void*>(&observer));
  EXPECT_EQ(lines[0], header + expected);
  snprintf(expected, sizeof expected, "[ObserverInvoker]: attach observer(%p).",
           static_cast<void*>(&observer));
  EXPECT_EQ(lines[1], header + expected);
}

// Attaching a twice gives it two places in the list, so each packet makes three calls (a, b, a)
// and two packets make six, yet each packet is released only once.
TEST_F(ObserverInvokerTest, EveryAttachmentIsCalledInOrderAndEveryPacketReleasedOnce) {
  RecordingObserver a("a", log_);
  RecordingObserver b("b", log_);
  ASSERT_EQ(invoker_->attach_observer(&a), kOk);
  ASSERT_EQ(invoker_->attach_observer(&b), kOk);
  ASSERT_EQ(invoker_->attach_observer(&a), kOk);
  invoker_->start();
  ASSERT_EQ(post_traps(2), 2);
  // Waiting for all six calls shows they arrive while the thread runs, before the destroy request
  // is posted.
  EXPECT_TRUE(log_.wait_for(6)) << "not every call came";
  finish();

  using Calls = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(log_.snapshot(), (Calls{{"a", 1}, {"b", 1}, {"a", 1}, {"a", 2}, {"b", 2}, {"a", 2}}));
  EXPECT_EQ(releases_, 2);
}

TEST_F(ObserverInvokerTest, OneDetachRemovesEveryAttachment) {
  RecordingObserver a("a", log_);
  RecordingObserver b("b", log_);
  ASSERT_EQ(invoker_->attach_observer(&a), kOk);
  ASSERT_EQ(invoker_->attach_observer(&b), kOk);
  ASSERT_EQ(invoker_->attach_observer(&a), kOk);
  // A single detach removes both of a's places, so packet 1 reaches b alone.
  EXPECT_EQ(invoker_->detach_observer(&a), kOk);
  ASSERT_EQ(post_traps(1), 1);
  finish();

  using Calls = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(log_.snapshot(), (Calls{{"b", 1}}));
}

// Changes made from inside on_trap: a detached observer is not called again, not even later in
// the same delivery; an attached one is called from the next packet on.
TEST_F(ObserverInvokerTest, ObserversMayAttachAndDetachFromInsideOnTrap) {
  using Calls = std::vector<std::pair<std::string, int>>;
  enum Who { kA, kB, kC, kD };
  struct Case {
    const char* name;
    std::vector<std::pair<bool, Who>> changes;  // made by b on its first call
    Calls calls;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"b detaches itself", {{false, kB}}, {{"a", 1}, {"b", 1}, {"c", 1}, {"a", 2}, {"c", 2}}},
      {"b detaches a later one", {{false, kC}}, {{"a", 1}, {"b", 1}, {"a", 2}, {"b", 2}}},
      {"b detaches an earlier one", {{false, kA}}, {{"a", 1}, {"b", 1}, {"c", 1}, {"b", 2}, {"c", 2}}},
      {"b detaches every one", {{false, kA}, {false, kB}, {false, kC}}, {{"a", 1}, {"b", 1}}},
      {"b attaches another", {{true, kD}}, {{"a", 1}, {"b", 1}, {"c", 1}, {"a", 2}, {"b", 2}, {"c", 2}, {"d", 2}}},
      {"b attaches itself again", {{true, kB}}, {{"a", 1}, {"b", 1}, {"c", 1}, {"a", 2}, {"b", 2}, {"c", 2}, {"b", 2}}},
      {"b detaches and attaches itself", {{false, kB}, {true, kB}}, {{"a", 1}, {"b", 1}, {"c", 1}, {"a", 2}, {"c", 2}, {"b", 2}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The observers are declared after fresh inside the loop, so they go out of scope only after
    // finish has joined the thread that calls them.
    fresh();
    RecordingObserver a("a", log_);
    ChangingObserver b("b", log_);
    RecordingObserver c_observer("c", log_);
    RecordingObserver d("d", log_);
    // Indexed by Who, which turns each table change into the observer it names.
    IQasTrapObserver* by_name[] = {&a, &b, &c_observer, &d};
    b.invoker = invoker_;
    for (const auto& [attach, who] : c.changes) b.changes.emplace_back(attach, by_name[who]);
    for (IQasTrapObserver* observer :
         {static_cast<IQasTrapObserver*>(&a), static_cast<IQasTrapObserver*>(&b),
          static_cast<IQasTrapObserver*>(&c_observer)}) {
      ASSERT_EQ(invoker_->attach_observer(observer), kOk);
    }
    ASSERT_EQ(post_traps(2), 2);
    finish();
    EXPECT_EQ(log_.snapshot(), c.calls);
    EXPECT_EQ(b.statuses, std::vector<int>(c.changes.size(), kOk));
    EXPECT_EQ(releases_, 2);
  }
}

TEST_F(ObserverInvokerTest, DestroyComesAfterEveryRequestQueuedBeforeItAlsoWithoutObservers) {
  for (bool with_observer : {false, true}) {
    SCOPED_TRACE(with_observer);
    fresh();
    RecordingObserver a("a", log_);
    if (with_observer) {
      ASSERT_EQ(invoker_->attach_observer(&a), kOk);
    }
    // One fewer trap than the queue holds leaves room for the destroy request, so the invoker, not
    // yet started, never blocks a post.
    ASSERT_EQ(post_traps(kObserverQueueSize - 1), kObserverQueueSize - 1);
    finish();
    EXPECT_EQ(releases_, kObserverQueueSize - 1);
    EXPECT_EQ(invoker_->get_queued_count(), 0u);
    // Without observers the requests are still consumed and their packets released, but nothing is
    // logged.
    EXPECT_EQ(log_.snapshot().size(), with_observer ? size_t{kObserverQueueSize - 1} : 0u);
  }
}

// Every request taken off a full queue, by take_request or by the delivery, gives its place back:
// the full queue takes as many again, and more.
TEST_F(ObserverInvokerTest, EveryRequestTakenGivesItsPlaceBack) {
  // Three times the queue's size, so every place in the queue is given back and reused several
  // times.
  constexpr int kMore = 3 * kObserverQueueSize;
  for (bool delivered : {false, true}) {
    SCOPED_TRACE(delivered);
    fresh();
    RecordingObserver a("a", log_);
    ASSERT_EQ(invoker_->attach_observer(&a), kOk);
    // Fills the queue exactly; the next post fits only once a request has left.
    ASSERT_EQ(post_traps(kObserverQueueSize), kObserverQueueSize);
    if (delivered) invoker_->start();
    for (int round = 1; round <= kMore; ++round) {
      // Without delivery, one request is taken off and freed each round to make a place.
      if (!delivered) qas_free_observer_request(invoker_->take_request(0));
      // Bounded, so a place that was never given back shows up as a failed wait instead of a test
      // that hangs.
      end_within("a post into the queue after a request was taken off it",
                 [&] { EXPECT_EQ(post_traps(1, kObserverQueueSize + round), 1); });
    }
    if (delivered) {
      finish();
      EXPECT_EQ(log_.snapshot().size(), size_t{kObserverQueueSize + kMore});
    }
    // Without delivery only the kMore taken requests have been released at this point; the full
    // queue left behind is freed later, along with its invoker.
    EXPECT_EQ(releases_, delivered ? kObserverQueueSize + kMore : kMore);
  }
}

TEST_F(ObserverInvokerTest, TakeRequestHandsOutTheOldestAndNullWhenNoneCame) {
  // An empty queue hands out null.
  EXPECT_EQ(invoker_->take_request(0), nullptr);
  ASSERT_EQ(post_traps(2), 2);
  ObserverRequest* first = invoker_->take_request(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<CountedPacket*>(first->payload)->number(), 1);
  qas_free_observer_request(first);
  // One request remains queued, and freeing the taken one released its packet.
  EXPECT_EQ(invoker_->get_queued_count(), 1u);
  EXPECT_EQ(releases_, 1);
}

// A poster held by a full queue gives up once its own thread or the invoker is told to stop.
TEST_F(ObserverInvokerTest, PostingIntoAFullQueueEndsWhenAStopIsRequested) {
  // The queue is filled while the invoker is not running, so the extra post blocks until its
  // poster thread or the invoker is stopped; either way it fails with kErrFailed and adds nothing.
  for (bool stop_invoker : {false, true}) {
    SCOPED_TRACE(stop_invoker);
    fresh();
    QarThread poster;
    ASSERT_EQ(post_traps(kObserverQueueSize), kObserverQueueSize);

    ObserverRequest* extra = trap(999);
    std::atomic<int> status{1};
    std::thread posting([&] { status = invoker_->post_request(extra, &poster); });
    if (stop_invoker) {
      invoker_->stop();
    } else {
      poster.stop();
    }
    end_within("the post into the full queue", [&] { posting.join(); });
    EXPECT_EQ(status, kErrFailed);
    EXPECT_EQ(invoker_->get_queued_count(), size_t{kObserverQueueSize});
    // A failed post leaves the request with the caller, who frees it here.
    qas_free_observer_request(extra);

    invoker_->release();  // frees the full queue
    invoker_ = nullptr;
    EXPECT_EQ(releases_, kObserverQueueSize + 1);
  }
}

// The gate observer holds the first delivery; the stop comes while it is held, so after the gate
// opens no further trap is delivered. Releasing the invoker frees the four undelivered packets,
// which with the one delivered makes five.
TEST_F(ObserverInvokerTest, AStopDuringABlockedDeliveryReleasesTheQueueUndelivered) {
  GateObserver gate;
  ASSERT_EQ(invoker_->attach_observer(&gate), kOk);
  ASSERT_EQ(post_traps(5), 5);
  invoker_->start();
  EXPECT_TRUE(gate.wait_for_call()) << "no trap was delivered";
  invoker_->stop();
  gate.open();
  end_within("the invoker's join", [&] { invoker_->join(); });
  EXPECT_EQ(gate.calls(), 1);
  invoker_->release();
  invoker_ = nullptr;
  EXPECT_EQ(releases_, 5);
}

// Requests queued by an invoker that never ran are released along with it.
TEST_F(ObserverInvokerTest, ReleasingANeverStartedInvokerFreesItsQueue) {
  ASSERT_EQ(post_traps(3), 3);
  invoker_->release();
  invoker_ = nullptr;
  EXPECT_EQ(releases_, 3);
}

}  // namespace
