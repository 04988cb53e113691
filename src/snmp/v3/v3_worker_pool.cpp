#include "snmp/v3/v3_worker_pool.h"

#include "corvane/qar_status.h"
#include "platform/module_life.h"
#include "platform/process/child_process.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/v3/v3_worker_limits.h"
#include "snmp/v3/v3_worker_program.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// A worker asked to leave ends at once; one that does not within this time is killed.
constexpr int kLeaveMs = 10000;

// On Windows a worker belongs to the host's job, not to the thread that started it, and a thread of
// the library would have to be joined as it unloads, under the loader lock, where no thread may
// end: the pool has no thread there. Idle workers whose time is up go as the pool is next used.
constexpr bool kPoolThread =
#ifdef _WIN32
    false;
#else
    true;
#endif

// Sanitizer reports of a worker go where the host's own go, so that a test run shows them.
constexpr bool kShareErrorOutput =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// The worker gets an environment of its own: the host's may name configuration, libraries or
// secrets that are none of the worker's business. In a sanitizer build it keeps what the
// sanitizers read, so that its reports follow the host's settings.
std::vector<std::string> worker_environment() {
  std::vector<std::string> environment;
  if (!kShareErrorOutput) return environment;
  for (const char* name :
       {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH",
        "UBSAN_SYMBOLIZER_PATH", "LLVM_SYMBOLIZER_PATH"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// Collects a worker whose channel is closed, given kLeaveMs to leave first when `leaves`, else
// killed at once; its exit status (128 + N: ended by signal N).
int collect_worker(QarChildProcess* worker, bool leaves) {
  int exit_code = 0;
  if (!leaves || !QarWaitChildProcess(worker, kLeaveMs, &exit_code)) {
    QarKillChildProcess(*worker);
    QarWaitChildProcess(worker, -1, &exit_code);
  }
  return exit_code;
}

// Whether a worker ended with an error of its own (a sanitizer report, a crash); a kill, from
// outside or the pool's, is none, whenever the pool finds out about it.
bool abnormal(int exit_code) { return exit_code != 0 && exit_code != kQarChildKilledExitCode; }

std::atomic<V3WorkerPool*> g_made{nullptr};

}  // namespace

// Operations of this thread that hold the pool: a host that exits from inside one does not wait
// for itself.
thread_local int t_uses = 0;
// The worker this thread had last: given it again while idle, each thread keeps a worker, and the
// thread, its worker and the agent it talks to keep their caches and cores from one operation to
// the next, instead of every worker passing from thread to thread.
thread_local int t_last_worker = -1;

V3WorkerPool& V3WorkerPool::instance() {
  // In static storage and never destroyed, so that an operation of another thread that ends while
  // the host exits finds it whole; the closer ends its workers at exit.
  alignas(V3WorkerPool) static unsigned char storage[sizeof(V3WorkerPool)];
  static V3WorkerPool* const pool = new (storage) V3WorkerPool;
  static struct Closer {
    // The library's end begins here at the latest, so that operations begun after the pool's
    // are refused. Not where a process exit has already ended the other threads, whatever lock
    // they held; the workers then end with the host.
    ~Closer() {
      const bool clean = QarModuleEndsClean();
      if (QarProcessExiting()) return;
      if (kPoolThread) {
        pool->shut_down();
      } else if (clean) {
        pool->let_go_at_unload();
      }
    }
  } closer;
  return *pool;
}

V3WorkerPool* V3WorkerPool::made() { return g_made.load(); }

V3WorkerPool::V3WorkerPool() {
  g_made = this;
  // The loggers and the codec registry that operations use are made first, so that the host's
  // exit destroys them after this pool's workers are ended and its operations have left.
  snmp_logger.get();
  qas_get_trans_stream_registry();
  // The lock is held across the fork, so that the child finds the lists whole.
  QarOnFork([] { instance().lock_.lock(); }, [] { instance().lock_.unlock(); },
            [] { instance().forget_parent(); });
}

void V3WorkerPool::forget_parent() {
  // Closing the child's copies of the channels and handles leaves the parent's workers working.
  for (auto* list : {&idle_, &busy_}) {
    for (V3Worker* worker : *list) {
      QarForgetChildProcess(worker);
      delete worker;
    }
    list->clear();
  }
  // Requests of the parent's threads, which do not exist here.
  starts_.clear();
  std::fill(std::begin(slot_used_), std::end(slot_used_), false);
  abnormal_exits_ = 0;
  last_abnormal_exit_ = 0;
  uses_ = t_uses;
  // The pool's thread and any waiter are threads of the parent: nothing here may join or wait
  // for them.
  new (&thread_) std::thread();
  thread_running_ = false;
  wakes_at_ = INT64_MIN;
  new (&given_back_) std::condition_variable();
  new (&pool_wake_) std::condition_variable();
  new (&started_) std::condition_variable();
  new (&uses_ended_) std::condition_variable();
  lock_.unlock();
}

void V3WorkerPool::shut_down() {
  std::vector<V3Worker*> idle;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    idle.swap(idle_);
    // Their operations end at once, with a status.
    for (V3Worker* worker : busy_) QarKillChildProcess(*worker);
  }
  given_back_.notify_all();
  end_workers(idle);
  {
    std::unique_lock guard(lock_);
    // An operation that ends later finds the lists empty. With none left their memory goes too:
    // an unloaded library leaves nothing behind.
    if (uses_ended_.wait_for(guard, std::chrono::milliseconds(kLeaveMs),
                             [this] { return uses_ - t_uses <= 0; })) {
      std::vector<V3Worker*>().swap(idle_);
      std::vector<V3Worker*>().swap(busy_);
      std::vector<StartRequest*>().swap(starts_);
      std::string().swap(program_);
      std::string().swap(argument_);
    }
    thread_ends_ = true;
    pool_wake_.notify_all();
  }
  // Only now: the workers end with the thread that started them.
  if (thread_.joinable()) thread_.join();
  // A worker that reported an error of its own (a sanitizer report) fails the run that made it.
  // Under the lock: an operation that outlasted the wait above may still be counting one.
  int count = 0;
  {
    std::lock_guard guard(lock_);
    count = abnormal_exits_;
  }
  if (kShareErrorOutput && count > 0) {
    std::fprintf(stderr, "corvane: %d SNMPv3 worker(s) ended with an error\n", count);
    std::_Exit(1);
  }
}

void V3WorkerPool::let_go_at_unload() {
  // Under the loader lock: no lock, no wait. With no operation in flight no other thread is here;
  // an idle worker leaves as its channel closes.
  stopping_ = true;
  for (V3Worker* worker : idle_) {
    QarForgetChildProcess(worker);
    delete worker;
  }
  std::vector<V3Worker*>().swap(idle_);
  std::vector<V3Worker*>().swap(busy_);
  std::vector<StartRequest*>().swap(starts_);
  std::string().swap(program_);
  std::string().swap(argument_);
}

V3Worker* V3WorkerPool::start_worker(int slot) {
  std::string program;
  std::string argument;
  {
    std::lock_guard guard(lock_);
    program = program_.empty() ? qas_v3_worker_program() : program_;
    argument = argument_;
  }
  char slot_text[8];
  std::snprintf(slot_text, sizeof slot_text, "%d", slot);
  const char* arguments[] = {program.c_str(), slot_text,
                             argument.empty() ? nullptr : argument.c_str(), nullptr};
  // It receives the pass phrases: only a program nobody else could have put there runs.
  std::string why;
  if (!QarIsTrustedProgram(program.c_str(), &why)) {
    snmp_logger.get()->log(kLogError, "[V3WorkerPool] the SNMPv3 worker \"%s\" is not run: %s.",
                           program.c_str(), why.c_str());
    return nullptr;
  }
  QarChildProcess child;
  std::vector<std::string> environment = worker_environment();
  std::vector<const char*> environment_list;
  for (const std::string& entry : environment) environment_list.push_back(entry.c_str());
  environment_list.push_back(nullptr);
  if (!QarStartChildProcess(program.c_str(), arguments, environment_list.data(), kShareErrorOutput,
                            &child)) {
    snmp_logger.get()->log(kLogError, "[V3WorkerPool] cannot start the SNMPv3 worker \"%s\".",
                           program.c_str());
    return nullptr;
  }
  auto* worker = new (std::nothrow) V3Worker;
  if (worker == nullptr) {
    QarCloseChannel(child.channel);
    QarKillChildProcess(child);
    QarWaitChildProcess(&child, -1, nullptr);
    return nullptr;
  }
  static_cast<QarChildProcess&>(*worker) = child;
  worker->slot = slot;
  return worker;
}

bool V3WorkerPool::start_thread_locked() {
  if (!kPoolThread) return false;
  if (thread_running_) return true;
  if (stopping_) return false;
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    return false;
  }
  thread_running_ = true;
  return true;
}

V3Worker* V3WorkerPool::start_worker_for(int slot) {
  StartRequest request;
  request.slot = slot;
  {
    std::unique_lock guard(lock_);
    if (start_thread_locked()) {
      starts_.push_back(&request);
      pool_wake_.notify_all();
      started_.wait(guard, [&] { return request.done; });
      return request.worker;
    }
  }
  // Without the pool's thread the worker ends with this one; the pool replaces it then.
  return start_worker(slot);
}

int V3WorkerPool::acquire(int64_t deadline, V3Worker** out) {
  *out = nullptr;
  std::vector<V3Worker*> gone;
  int slot = -1;
  {
    std::unique_lock guard(lock_);
    if (stopping_) return kErrSnmpLibrary;
    ++uses_;
    ++t_uses;
    if (!kPoolThread) take_expired_locked(QarChannelClock(), &gone);
    for (;;) {
      // An idle worker that has left on its own, or died, shows as readable.
      while (!idle_.empty()) {
        auto mine = std::find_if(idle_.begin(), idle_.end(), [](const V3Worker* idle) {
          return idle->process_id == t_last_worker;
        });
        if (mine == idle_.end()) mine = idle_.end() - 1;
        V3Worker* worker = *mine;
        idle_.erase(mine);
        if (QarChannelReadable(worker->channel)) {
          gone.push_back(worker);
          slot_used_[worker->slot] = false;
          continue;
        }
        worker->reused = true;
        busy_.push_back(worker);
        *out = worker;
        t_last_worker = worker->process_id;
        break;
      }
      if (*out != nullptr || stopping_) break;
      auto free_slot = std::find(std::begin(slot_used_), std::end(slot_used_), false);
      if (free_slot != std::end(slot_used_)) {
        *free_slot = true;
        slot = static_cast<int>(free_slot - std::begin(slot_used_));
        break;
      }
      int64_t left = deadline - QarChannelClock();
      if (left <= 0) break;
      given_back_.wait_for(guard, std::chrono::milliseconds(left));
    }
  }
  end_workers(gone);
  if (*out != nullptr) return kOk;
  V3Worker* worker = slot < 0 ? nullptr : start_worker_for(slot);
  std::lock_guard guard(lock_);
  if (worker != nullptr && !stopping_) {
    busy_.push_back(worker);
    *out = worker;
    t_last_worker = worker->process_id;
    return kOk;
  }
  if (slot >= 0) slot_used_[slot] = false;
  given_back_.notify_one();
  release_use_locked();
  if (worker != nullptr) {
    QarCloseChannel(worker->channel);
    QarKillChildProcess(*worker);
    QarWaitChildProcess(worker, -1, nullptr);
    delete worker;
  }
  return slot < 0 && !stopping_ ? kErrTimeout : kErrSnmpLibrary;
}

void V3WorkerPool::release_use_locked() {
  --uses_;
  --t_uses;
  if (stopping_) uses_ended_.notify_all();
}

void V3WorkerPool::give_back(V3Worker* worker) {
  std::unique_lock guard(lock_);
  if (stopping_) {
    guard.unlock();
    // The host exits: the worker goes with it.
    discard(worker, false);
    return;
  }
  busy_.erase(std::remove(busy_.begin(), busy_.end(), worker), busy_.end());
  worker->idle_since = QarChannelClock();
  int64_t due = leaves_at_locked(worker, true);
  // The worker given back before this one now leaves on the shorter time.
  if (!idle_.empty()) due = std::min(due, leaves_at_locked(idle_.back(), false));
  idle_.push_back(worker);
  given_back_.notify_one();
  release_use_locked();
  // The pool's thread is woken only when it would sleep past what is now due: a wake-up for
  // every operation would cost each one a switch to that thread and back.
  if (start_thread_locked() && due < wakes_at_) pool_wake_.notify_all();
}

void V3WorkerPool::discard(V3Worker* worker, bool ended) {
  // Off the list before its channel and handle close: the host's exit kills the busy workers
  // through their handles, and a forked child closes its copies of their descriptors, each under
  // the lock; neither may take a number closed here, which another thread may have been given.
  {
    std::lock_guard guard(lock_);
    busy_.erase(std::remove(busy_.begin(), busy_.end(), worker), busy_.end());
  }
  QarCloseChannel(worker->channel);
  worker->channel = -1;
  const int exit_code = collect_worker(worker, ended);
  std::lock_guard guard(lock_);
  if (abnormal(exit_code)) {
    ++abnormal_exits_;
    last_abnormal_exit_ = exit_code;
  }
  slot_used_[worker->slot] = false;
  delete worker;
  given_back_.notify_one();
  release_use_locked();
}

void V3WorkerPool::end_workers(const std::vector<V3Worker*>& workers) {
  // Closing the channel asks a worker to leave; all are asked before any is waited for.
  for (V3Worker* worker : workers) {
    QarCloseChannel(worker->channel);
    worker->channel = -1;
  }
  int count = 0;
  int last = 0;
  for (V3Worker* worker : workers) {
    const int exit_code = collect_worker(worker, true);
    if (abnormal(exit_code)) {
      ++count;
      last = exit_code;
    }
    delete worker;
  }
  if (count == 0) return;
  std::lock_guard guard(lock_);
  abnormal_exits_ += count;
  last_abnormal_exit_ = last;
  if (!stopping_) {
    snmp_logger.get()->log(kLogError, "[V3WorkerPool] %d SNMPv3 worker(s) ended with an error.",
                           count);
  }
}

// Starts the workers asked for, and lets idle workers go once they have had no work for idle_ms_,
// the one given back last for keep_last_ms_; ends once the pool's workers have been ended.
void V3WorkerPool::serve() {
  std::unique_lock guard(lock_);
  while (!thread_ends_ || !starts_.empty()) {
    if (!starts_.empty()) {
      StartRequest* request = starts_.front();
      starts_.erase(starts_.begin());
      guard.unlock();
      V3Worker* worker = start_worker(request->slot);
      guard.lock();
      request->worker = worker;
      request->done = true;
      started_.notify_all();
      continue;
    }
    int64_t now = QarChannelClock();
    std::vector<V3Worker*> expired;
    const int64_t next = take_expired_locked(now, &expired);
    if (!expired.empty()) {
      guard.unlock();
      end_workers(expired);
      guard.lock();
      given_back_.notify_all();
      continue;
    }
    wakes_at_ = next;
    if (next == INT64_MAX) {
      pool_wake_.wait(guard);
    } else {
      pool_wake_.wait_for(guard, std::chrono::milliseconds(std::max<int64_t>(next - now, 1)));
    }
    // Awake, it looks at every idle worker again before it sleeps.
    wakes_at_ = INT64_MIN;
  }
}

int64_t V3WorkerPool::take_expired_locked(int64_t now, std::vector<V3Worker*>* expired) {
  int64_t next = INT64_MAX;
  const V3Worker* last = idle_.empty() ? nullptr : idle_.back();
  for (auto it = idle_.begin(); it != idle_.end();) {
    const int64_t leaves_at = leaves_at_locked(*it, *it == last);
    if (now >= leaves_at) {
      slot_used_[(*it)->slot] = false;
      expired->push_back(*it);
      it = idle_.erase(it);
    } else {
      next = std::min(next, leaves_at);
      ++it;
    }
  }
  return next;
}
