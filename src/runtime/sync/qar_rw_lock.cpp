#include "runtime/sync/qar_rw_lock.h"

void QarRwLock::lock_shared() {
  std::unique_lock guard(lock_);
  if (writer_active_ == 0 && waiting_writers_ == 0) {
    ++active_readers_;
    return;
  }
  ++waiting_readers_;
  readers_go_.wait(guard, [this] { return reader_grants_ > 0; });
  --reader_grants_;
}

void QarRwLock::unlock_shared() {
  std::lock_guard guard(lock_);
  if (active_readers_ == 0) return;
  if (--active_readers_ == 0 && waiting_writers_ > 0) hand_to_writer();
}

void QarRwLock::lock_exclusive() {
  std::unique_lock guard(lock_);
  if (active_readers_ == 0 && writer_active_ == 0) {
    writer_active_ = 1;
    return;
  }
  ++waiting_writers_;
  writers_go_.wait(guard, [this] { return writer_grants_ > 0; });
  --writer_grants_;
}

void QarRwLock::unlock_exclusive() {
  std::lock_guard guard(lock_);
  if (writer_active_ == 0) return;
  writer_active_ = 0;
  if (waiting_readers_ > 0) {
    reader_grants_ += waiting_readers_;
    active_readers_ += waiting_readers_;
    waiting_readers_ = 0;
    readers_go_.notify_all();
  } else if (waiting_writers_ > 0) {
    hand_to_writer();
  }
}

QarRwLock::Counts QarRwLock::counts() const {
  std::lock_guard guard(lock_);
  return {active_readers_, waiting_readers_, writer_active_, waiting_writers_};
}

void QarRwLock::hand_to_writer() {
  writer_active_ = 1;
  --waiting_writers_;
  ++writer_grants_;
  writers_go_.notify_one();
}
