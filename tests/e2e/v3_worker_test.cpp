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
#include "support/v3_suite.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6";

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

TEST_F(V3Workers, SilentAgentHoldsUpOnlyItsOwnThread) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  std::atomic<bool> silent_done{false};
  int silent_status = kOk;
  std::thread waiting([&] {
    silent_status = get_location(silent.port(), kAuthPass, 2000, 1);
    silent_done = true;
  });
  // Wait until the silent operation is under way in a worker.
  for (int i = 0; i < 200 && V3WorkerPool::instance().busy_process_ids().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(get_location(agent_->port()), kOk);
  EXPECT_FALSE(silent_done) << "the GET beside the silent agent waited for it";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get_location(agent_->port()), kOk) << i;
  waiting.join();
  EXPECT_EQ(silent_status, kErrTimeout);
}

TEST_F(V3Workers, WorkerKilledMidOperationCostsThatOperationOnly) {
  V3WorkerPool::instance().retire_idle();
  const size_t children_before = child_processes();
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  int status = kOk;
  auto start = std::chrono::steady_clock::now();
  std::thread waiting([&] { status = get_location(silent.port(), kAuthPass, 2000, 1); });
  std::vector<int> busy;
  for (int i = 0; i < 200 && (busy = V3WorkerPool::instance().busy_process_ids()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(busy.size(), 1u);
  kill(busy[0], SIGKILL);
  waiting.join();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(status, kErrSnmpLibrary);
  EXPECT_LT(took.count(), 2 * 2 * 2000 + kV3MarginMs);
  EXPECT_EQ(get_location(agent_->port()), kOk);
  V3WorkerPool::instance().retire_idle();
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
  V3WorkerPool::instance().retire_idle();
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  std::thread waiting([&] { get_location(silent.port(), kAuthPass, 1000, 0); });
  for (int i = 0; i < 200 && V3WorkerPool::instance().busy_process_ids().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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
  waiting.join();
  uint32_t id = static_cast<uint32_t>(pdu.get()->get_request_id());
  EXPECT_GE(id, qas_v3_id_range_base(1));
  EXPECT_LT(id, qas_v3_id_range_base(2));
}

// Above the cap an operation waits for the first worker given back, as long as its own budget
// lasts, and times out when none comes back in time.
TEST_F(V3Workers, OperationsAboveTheCapWaitForAWorkerWithinTheirBudget) {
  SilentPort silent;
  ASSERT_TRUE(silent.ok());
  V3WorkerPool& pool = V3WorkerPool::instance();
  pool.retire_idle();
  // Every worker the pool may have, busy with the silent agent for `tries` x `timeout`.
  auto hold_every_worker = [&](int timeout, int retries, std::vector<std::thread>* holders) {
    for (int i = 0; i < kV3MaxWorkers; ++i) {
      holders->emplace_back([&, timeout, retries] {
        EXPECT_EQ(get_location(silent.port(), kAuthPass, timeout, retries), kErrTimeout);
      });
    }
    for (int i = 0; i < 1000 && pool.busy_process_ids().size() < kV3MaxWorkers; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pool.busy_process_ids().size() == kV3MaxWorkers;
  };
  auto join = [](std::vector<std::thread>* holders) {
    for (std::thread& holder : *holders) holder.join();
    holders->clear();
  };
  std::vector<std::thread> holders;

  // Workers busy for 3 s, long enough for all of them to start on a loaded machine; a budget of
  // 2 x 2 s + the margin: the GET gets the first one back.
  ASSERT_TRUE(hold_every_worker(3000, 0, &holders));
  EXPECT_EQ(get_location(agent_->port(), kAuthPass, 2000, 0), kOk);
  join(&holders);

  // Workers busy for 2 x 4 s, a budget of 2 x 100 ms + the margin: no worker in time.
  ASSERT_TRUE(hold_every_worker(4000, 1, &holders));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(get_location(agent_->port(), kAuthPass, 100, 0), kErrTimeout);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  const int64_t budget = 2 * 100 + kV3MarginMs;
  EXPECT_GE(took, budget - 50);
  EXPECT_LT(took, budget + 2000);
  join(&holders);
  pool.retire_idle();
}

}  // namespace
