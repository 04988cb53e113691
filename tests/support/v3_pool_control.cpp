#include "support/v3_pool_control.h"

#include "snmp/v3/v3_worker_pool.h"

#include <mutex>
#include <string>
#include <vector>

void V3WorkerPoolControl::use_program(const std::string& path, const std::string& argument) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  {
    std::lock_guard guard(pool.lock_);
    pool.program_ = path;
    pool.argument_ = argument;
  }
  retire_idle();
}

void V3WorkerPoolControl::retire_idle() {
  V3WorkerPool& pool = V3WorkerPool::instance();
  std::vector<V3Worker*> idle;
  {
    std::lock_guard guard(pool.lock_);
    idle.swap(pool.idle_);
    for (V3Worker* worker : idle) pool.slot_used_[worker->slot] = false;
  }
  pool.end_workers(idle);
  pool.given_back_.notify_all();
}

namespace {

std::vector<int> process_ids(std::mutex& lock, const std::vector<V3Worker*>& workers) {
  std::lock_guard guard(lock);
  std::vector<int> ids;
  for (V3Worker* worker : workers) ids.push_back(worker->process_id);
  return ids;
}

}  // namespace

std::vector<int> V3WorkerPoolControl::busy_process_ids() {
  V3WorkerPool& pool = V3WorkerPool::instance();
  return process_ids(pool.lock_, pool.busy_);
}

std::vector<int> V3WorkerPoolControl::idle_process_ids() {
  V3WorkerPool& pool = V3WorkerPool::instance();
  return process_ids(pool.lock_, pool.idle_);
}

void V3WorkerPoolControl::set_idle_times(int idle_ms, int keep_last_ms) {
  V3WorkerPool& pool = V3WorkerPool::instance();
  std::lock_guard guard(pool.lock_);
  pool.idle_ms_ = idle_ms;
  pool.keep_last_ms_ = keep_last_ms;
  pool.pool_wake_.notify_all();
}

int64_t V3WorkerPoolControl::pool_wakes_at() {
  V3WorkerPool& pool = V3WorkerPool::instance();
  std::lock_guard guard(pool.lock_);
  return pool.wakes_at_;
}

int V3WorkerPoolControl::take_abnormal_exits(int* last_exit) {
  if (last_exit != nullptr) *last_exit = 0;
  V3WorkerPool* pool = V3WorkerPool::made();
  if (pool == nullptr) return 0;
  std::lock_guard guard(pool->lock_);
  int count = pool->abnormal_exits_;
  pool->abnormal_exits_ = 0;
  if (last_exit != nullptr) *last_exit = pool->last_abnormal_exit_;
  return count;
}
