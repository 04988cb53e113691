#include "runtime/sync/qar_rw_lock.h"

void QarRwLock::lock_shared() {
  std::unique_lock guard(lock_);
  if (writer_active_ == 0 && waiting_writers_ == 0) {
    ++active_readers_;
    return;
  }
  // Counted as active by the writer that lets this batch in; a reader that arrives after that
  // hand-over belongs to the next batch and cannot take a place meant for this one.
  const uint64_t batch = reader_batch_;
  ++waiting_readers_;
  readers_go_.wait(guard, [this, batch] { return reader_batch_ != batch; });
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
  // Waiting writers are handed the lock in the order they came, each by its own ticket.
  const uint64_t ticket = writer_tickets_++;
  ++waiting_writers_;
  writers_go_.wait(guard, [this, ticket] { return writers_served_ > ticket; });
}

void QarRwLock::unlock_exclusive() {
  std::lock_guard guard(lock_);
  if (writer_active_ == 0) return;
  writer_active_ = 0;
  if (waiting_readers_ > 0) {
    active_readers_ += waiting_readers_;
    waiting_readers_ = 0;
    ++reader_batch_;
    readers_go_.notify_all();
  } else if (waiting_writers_ > 0) {
    hand_to_writer();
  }
}

void QarRwLock::hand_to_writer() {
  writer_active_ = 1;
  --waiting_writers_;
  ++writers_served_;
  writers_go_.notify_all();
}
