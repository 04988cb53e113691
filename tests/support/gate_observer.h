// A trap observer that holds every call until opened, and tells when the first call has come in.
#pragma once

#include "snmp/trap/iqas_trap_observer.h"
#include "support/wait_until.h"

#include <condition_variable>
#include <mutex>

class GateObserver final : public IQasTrapObserver {
 public:
  void on_trap(IQasSnmpPacket*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // False when no call came within the limit.
  bool wait_for_call() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangLimit, [&] { return calls_ > 0; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  bool open_ = false;
};
