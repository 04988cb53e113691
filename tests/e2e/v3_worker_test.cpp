// SNMPv3 operations of several threads, each in a worker process of its own: a silent agent holds
// up only its own thread, a worker killed in the middle of an operation costs that operation alone,
// pass phrases of concurrent operations never mix, and concurrent workers hand out request ids
// from different ranges. Above the pool's cap an operation waits for a worker within its budget.
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_usm_target.h"
#include "snmp/v3/v3_request_session.h"
#include "snmp/v3/v3_worker_limits.h"
#include "snmp/v3/v3_worker_pool.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"
#include "support/process_census.h"
#include "support/v3_pool_control.h"
#include "support/v3_suite.h"
#include "support/wait_until.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class V3Workers : public V3Suite<V3Workers> {
 protected:
  static int get_location(uint16_t port, const char* auth_pass = kAuthPass, int timeout = 2000,
                          int retries = 1) {
    Device d;
    QarUsmParams usm = params_of(kShaAes, auth_pass);
    int status = d->open("127.0.0.1", kAddressIPv4, port, 2, &usm, timeout, retries, 0);
    if (status != kOk) return status;
    if ((status = d->add_oid(kSysLocation, true)) != kOk) return status;
    char buffer[kQarMaxStringLength + 1] = {};
    return d->get_string(buffer);
  }
};

// The agent of the first operation does not answer until the others have ended.
TEST_F(V3Workers, SilentAgentHoldsUpOnlyItsOwnThread) {
  PrivateAgent held;
  ASSERT_TRUE(held.start()) << held.why();
  AgentPause pause(held);
  ASSERT_TRUE(pause.stopped());
  std::atomic<bool> held_done{false};
  int held_status = kErrFailed;
  std::thread waiting([&] {
    held_status = get_location(held.port(), kAuthPass, 30000, 0);
    held_done = true;
  });
  ASSERT_TRUE(wait_until([] { return !V3WorkerPoolControl::busy_process_ids().empty(); }));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get_location(agent_->port()), kOk) << i;
  EXPECT_FALSE(held_done) << "the GETs beside the silent agent waited for it";
  pause.resume();
  waiting.join();
  EXPECT_EQ(held_status, kOk);
}

TEST_F(V3Workers, WorkerKilledMidOperationCostsThatOperationOnly) {
  V3WorkerPoolControl::retire_idle();
  const size_t children_before = child_processes();
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  constexpr int kTimeoutMs = 30000;
  int status = kOk;
  auto start = std::chrono::steady_clock::now();
  std::thread waiting([&] { status = get_location(silent.port(), kAuthPass, kTimeoutMs, 0); });
  std::vector<int> busy;
  ASSERT_TRUE(
      wait_until([&] { return !(busy = V3WorkerPoolControl::busy_process_ids()).empty(); }));
  ASSERT_EQ(busy.size(), 1u);
  kill(busy[0], SIGKILL);
  waiting.join();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(status, kErrSnmpLibrary);
  EXPECT_LT(took.count(), kTimeoutMs) << "the operation ran on after its worker died";
  EXPECT_EQ(get_location(agent_->port()), kOk);
  V3WorkerPoolControl::retire_idle();
  EXPECT_EQ(child_processes(), children_before) << "a worker was left behind";
}

// A right and a wrong pass phrase at the same time, in two workers, and again when the workers
// are reused: each operation sees only its own keys.
TEST_F(V3Workers, ConcurrentRightAndWrongPassPhrasesStayApart) {
  std::atomic<int> right_failed{0};
  std::atomic<int> wrong_passed{0};
  std::thread right([&] {
    for (int i = 0; i < 6; ++i) right_failed += get_location(agent_->port()) != kOk;
  });
  std::thread wrong([&] {
    for (int i = 0; i < 6; ++i)
      wrong_passed += get_location(agent_->port(), "wrongpass123") != kErrSecurity;
  });
  right.join();
  wrong.join();
  EXPECT_EQ(right_failed, 0);
  EXPECT_EQ(wrong_passed, 0);
}

// While one worker waits on a silent agent, a second worker's request carries an id of its own
// range: the pool hands out the first free place, so after a clean start the second is place 1.
TEST_F(V3Workers, ConcurrentWorkersUseTheirOwnIdRanges) {
  V3WorkerPoolControl::retire_idle();
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  std::thread waiting([&] { get_location(silent.port(), kAuthPass, 30000, 0); });
  std::vector<int> busy;
  ASSERT_TRUE(
      wait_until([&] { return !(busy = V3WorkerPoolControl::busy_process_ids()).empty(); }));
  IQasUsmTarget* usm = qas_create_usm_target(nullptr);
  QarHolder<IQasSnmpTarget> target(static_cast<QasUsmTarget*>(usm));
  target.get()->set_version(kVersion3);
  target.get()->set_timeout(2000);
  target.get()->set_retries(1);
  IQarNetworkAddress* address = qar_create_network_address("127.0.0.1", agent_->port(), nullptr);
  target.get()->set_address(address);
  address->release();
  usm->set_user_name(kNoAuth.name);
  QarHolder<IQasPdu> pdu(qas_create_pdu(nullptr));
  pdu.get()->set_type(kGet);
  pdu.get()->add_var_bind(qas_create_oid_from_string("1.3.6.1.2.1.1.6.0", nullptr),
                          qas_create_value(kNull, nullptr));
  v3RequestSession* session = new v3RequestSession();
  EXPECT_EQ(session->send_sync(pdu.get(), target.get()), kOk);
  session->release();
  // The first operation has served its purpose.
  kill(busy[0], SIGKILL);
  waiting.join();
  uint32_t id = static_cast<uint32_t>(pdu.get()->get_request_id());
  EXPECT_GE(id, qas_v3_id_range_base(1));
  EXPECT_LT(id, qas_v3_id_range_base(2));
}

// Above the cap an operation waits for the first worker given back, as long as its own budget
// lasts, and times out when none comes back in time. The agent is paused, so that every worker
// stays busy until the test lets it go on.
TEST_F(V3Workers, OperationsAboveTheCapWaitForAWorkerWithinTheirBudget) {
  V3WorkerPoolControl::retire_idle();
  AgentPause pause(*agent_);
  ASSERT_TRUE(pause.stopped());
  // Long enough for every worker to start on a loaded machine; the pause ends them sooner.
  constexpr int kHoldMs = 60000;
  std::vector<std::thread> holders;
  for (int i = 0; i < kV3MaxWorkers; ++i) {
    holders.emplace_back(
        [&] { EXPECT_EQ(get_location(agent_->port(), kAuthPass, kHoldMs, 0), kOk); });
  }
  struct Join {
    std::vector<std::thread>* threads;
    AgentPause* pause;
    ~Join() {
      pause->resume();
      for (std::thread& thread : *threads) thread.join();
    }
  } join{&holders, &pause};
  ASSERT_TRUE(
      wait_until([&] { return V3WorkerPoolControl::busy_process_ids().size() == kV3MaxWorkers; }));

  // A budget of 2 x 100 ms + the margin: no worker in time.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(get_location(agent_->port(), kAuthPass, 100, 0), kErrTimeout);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  const int64_t budget = 2 * 100 + kV3MarginMs;
  EXPECT_GE(took, budget - 50);
  EXPECT_LT(took, kHoldMs) << "the operation waited beyond its budget";

  // A budget that lasts: once it waits for a worker, the agent goes on and the GET gets the
  // first worker given back.
  std::atomic<pid_t> waiter{0};
  int status = kErrFailed;
  holders.emplace_back([&] {
    waiter = gettid();
    status = get_location(agent_->port(), kAuthPass, kHoldMs, 0);
  });
  EXPECT_TRUE(wait_until([&] { return waiter != 0 && thread_waits_on_futex(waiter); }));
  EXPECT_EQ(V3WorkerPoolControl::busy_process_ids().size(), kV3MaxWorkers);
  pause.resume();
  holders.back().join();
  holders.pop_back();
  EXPECT_EQ(status, kOk);
}

}  // namespace
