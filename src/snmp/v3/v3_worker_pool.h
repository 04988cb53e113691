// The host's pool of SNMPv3 worker processes. A worker runs one operation at a time; the pool
// starts one on demand for every concurrent operation up to kV3MaxWorkers, keeps the idle ones for
// the next operations and lets them go after kV3IdleMs without work, all but the one given back
// last, which stays for kV3KeepLastMs. It ends and collects only its own children, through their
// process handles, and leaves the host's handling of SIGCHLD alone. A process the host forks starts
// with no worker.
//
// Workers end with the thread that started them, so the pool starts them from a thread of its own,
// which also lets idle ones go and lives as long as the pool (on Linux; on Windows they end with
// the host's job, and the pool has no thread). The pool is never destroyed: when the
// host exits, its workers are ended, busy ones too (their operations end with kErrSnmpLibrary),
// and it waits for the operations of other threads to leave it.
//
// The worker program is the one of v3_worker_program.h.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/child_process.h"
#include "snmp/v3/v3_worker_limits.h"

struct V3Worker : QarChildProcess {
  int slot = -1;
  int64_t idle_since = 0;
  // Handed out before: it may have died while it was idle.
  bool reused = false;
};

class V3WorkerPool {
 public:
  static V3WorkerPool& instance();

  // A worker for one operation: an idle one, else a new one while fewer than kV3MaxWorkers live,
  // else the first one given back before `deadline` (a point of QarChannelClock). kErrTimeout
  // when the deadline passes first; kErrSnmpLibrary when the program cannot be started or the host
  // exits. Every worker handed out goes back through give_back or discard.
  int acquire(int64_t deadline, V3Worker** out);
  // A worker whose operation ended with a whole reply: it waits for the next one.
  void give_back(V3Worker* worker);
  // A worker that died, hung or answered nonsense: it is killed and collected, and its place is
  // free for a new one. `ended`: it closed the channel itself and is given time to leave. An error
  // it ended with (a sanitizer report, a crash) is counted as abnormal, a kill is not, as when
  // idle workers are let go.
  void discard(V3Worker* worker, bool ended);

  V3WorkerPool(const V3WorkerPool&) = delete;
  V3WorkerPool& operator=(const V3WorkerPool&) = delete;

 private:
  // Test programs steer the pool through it (tests/support): the program, idle times, its workers.
  friend class V3WorkerPoolControl;

  struct StartRequest {
    int slot = -1;
    V3Worker* worker = nullptr;
    bool done = false;
  };

  V3WorkerPool();
  // The pool once instance() has made it, else null: tests look without making one.
  static V3WorkerPool* made();

  // At the host's exit: ends every worker and waits for other threads' operations to leave.
  void shut_down();
  // At unload on Windows, with no operation in flight: lets the idle workers go without waiting.
  void let_go_at_unload();
  // In a child the host forked: the parent's workers and thread stay the parent's.
  void forget_parent();

  // Starts a worker in the pool's thread; in this one when that thread cannot be had.
  V3Worker* start_worker_for(int slot);
  V3Worker* start_worker(int slot);
  // Closes the channels of the workers and collects them; called without the lock.
  void end_workers(const std::vector<V3Worker*>& workers);
  // Moves the idle workers whose time is up to `expired`; when the next one is due (INT64_MAX:
  // none).
  int64_t take_expired_locked(int64_t now, std::vector<V3Worker*>* expired);
  // When an idle worker is due to leave: the one given back last (acquire() takes the idle
  // workers from the back) after keep_last_ms_, the others after idle_ms_.
  int64_t leaves_at_locked(const V3Worker* worker, bool last) const {
    return worker->idle_since + (last ? keep_last_ms_ : idle_ms_);
  }
  // The pool's thread: starts workers and lets idle ones go.
  void serve();
  bool start_thread_locked();
  // An operation's hold on the pool ends.
  void release_use_locked();

  std::mutex lock_;
  std::condition_variable given_back_;
  std::condition_variable pool_wake_;
  std::condition_variable started_;
  std::condition_variable uses_ended_;
  std::vector<V3Worker*> idle_;
  std::vector<V3Worker*> busy_;
  std::vector<StartRequest*> starts_;
  bool slot_used_[kV3MaxWorkers] = {};
  std::thread thread_;
  bool thread_running_ = false;
  bool stopping_ = false;
  // Set once every worker has been ended: the workers end with the thread that started them.
  bool thread_ends_ = false;
  // Operations inside acquire or holding a worker.
  int uses_ = 0;
  std::string program_;
  std::string argument_;
  // Workers that ended with an error of their own, and the exit status of the last of them.
  int abnormal_exits_ = 0;
  int last_abnormal_exit_ = 0;
  // When the pool's thread wakes by itself (INT64_MAX: only when woken); INT64_MIN while it is
  // not waiting.
  int64_t wakes_at_ = INT64_MIN;
  int idle_ms_ = kV3IdleMs;
  int keep_last_ms_ = kV3KeepLastMs;
};
