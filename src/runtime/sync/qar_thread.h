// The thread base class: its thread is created suspended, started explicitly, stopped through a
// cancel flag that the body polls, and joined by the destructor.
#pragma once

#include <atomic>

#include "platform/windows.h"
#include "runtime/sync/iqar_thread.h"

class QarThread : public virtual IQarThread {
 public:
  QarThread();
  virtual ~QarThread();

  QarThread(const QarThread&) = delete;
  QarThread& operator=(const QarThread&) = delete;

  // Creates the thread suspended; the thread then owns `runnable` (may be null: the body is run()).
  // 0, kErrNoMemory when no thread was made (the runnable stays the caller's), kErrFailed when
  // this object already has a thread.
  int create(IQarRunnable* runnable, int auto_delete);

  // The cancel flag, read under the object's lock or, with use_lock false, without it. Bodies poll
  // it; a paused thread holds here until it is resumed or stopped.
  bool is_cancel_requested(bool use_lock = true);
  static void sleep(DWORD milliseconds);
  void lock();
  void unlock();

  void release() override;
  void run() override;
  void start() override;
  // Cooperative: POSIX cannot suspend a thread at an arbitrary point, so the body stops at its next
  // cancel-flag poll (is_cancel_requested), not at once.
  void pause() override;
  void resume() override;
  void stop() override;
  void join() override;
  QarThreadState get_state() override;
  IQarRunnable* get_runnable() override;
  int get_auto_delete() override;

 private:
  static unsigned WINAPI thread_proc(void* argument);
  // A suspended thread only ends once it is let go; the body is skipped unless start() ran.
  void let_go_locked();

  // Read without the lock by the getters, the destructor and the thread procedure.
  std::atomic<HANDLE> handle_{nullptr};
  std::atomic<DWORD> thread_id_{0};
  std::atomic<IQarRunnable*> runnable_{nullptr};
  std::atomic<QarThreadState> state_{kThreadNotRunning};
  std::atomic<int> auto_delete_{0};
  CRITICAL_SECTION lock_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> destroying_{false};
};

// The factories: the thread is created suspended (state kThreadCreated). 0, kErrNoMemory when the
// object or its thread could not be made (out stays null), kErrBadArgument for a null out.
int qar_create_thread(IQarRunnable* runnable, QarThread** out, int auto_delete);
int qar_create_thread(QarThread** out, int auto_delete);
int qar_create_thread(IQarRunnable* runnable, IQarThread** out, int auto_delete);
int qar_create_thread(IQarThread** out, int auto_delete);
