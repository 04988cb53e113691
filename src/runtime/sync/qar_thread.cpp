/*
 * Each object runs one Windows thread, made suspended by _beginthreadex with thread_proc as its
 * entry. start sets started_ and resumes the thread, and thread_proc runs the runnable, or run()
 * when there is none, only if started_ is set. stop sets the cancel flag and lets a created or
 * paused thread go. The destructor lets a suspended thread go and waits for it, except on that
 * thread itself. When the body ends, the thread deletes its own object if auto-delete is 1 and no
 * destructor is in progress.
 */
#include "runtime/sync/qar_thread.h"

#include <new>

#include "corvane/qar_status.h"
#include "platform/process.h"

QarThread::QarThread() { InitializeCriticalSection(&lock_); }

QarThread::~QarThread() {
  if (HANDLE handle = handle_.load()) {
    // On its own thread (auto-delete) the object must not wait for itself.
    if (GetCurrentThreadId() != thread_id_.load()) {
      lock();
      // Set under the lock that thread_proc also takes, so the ending thread sees it and does not
      // delete the object a second time.
      destroying_ = true;
      cancel_ = true;
      // Without this a suspended thread never ends and the infinite wait below never returns; a
      // thread never started then skips its body.
      let_go_locked();
      unlock();
      WaitForSingleObject(handle, INFINITE);
    }
    CloseHandle(handle);
    handle_ = nullptr;
    thread_id_ = 0;
  }
  // The exchange makes sure the runnable, owned since create, is released exactly once.
  if (IQarRunnable* runnable = runnable_.exchange(nullptr)) runnable->release();
  DeleteCriticalSection(&lock_);
}

int QarThread::create(IQarRunnable* runnable, int auto_delete) {
  lock();
  // Each object gets at most one OS thread.
  if (handle_.load() != nullptr) {
    unlock();
    return kErrFailed;
  }
  unsigned id = 0;
  // Because the thread is created suspended, the fields set below are in place before thread_proc
  // can read them.
  uintptr_t thread =
      _beginthreadex(nullptr, 0, &QarThread::thread_proc, this, CREATE_SUSPENDED, &id);
  if (thread == 0) {
    unlock();
    // runnable_ has not been stored yet, so the runnable still belongs to the caller.
    return kErrNoMemory;
  }
  handle_ = reinterpret_cast<HANDLE>(thread);
  thread_id_ = id;
  runnable_ = runnable;
  auto_delete_ = auto_delete;
  cancel_ = false;
  started_ = false;
  state_ = kThreadCreated;
  unlock();
  return kOk;
}

bool QarThread::is_cancel_requested(bool use_lock) {
  // Before the lock: a paused body must not hold it while it waits to be resumed.
  qarplat_suspend_point();
  // cancel_ is atomic, so the unlocked read is still a whole value, just not ordered with the
  // lock's other state.
  if (!use_lock) return cancel_.load();
  lock();
  bool cancel = cancel_.load();
  unlock();
  return cancel;
}

void QarThread::sleep(DWORD milliseconds) { Sleep(milliseconds); }

void QarThread::lock() { EnterCriticalSection(&lock_); }

void QarThread::unlock() { LeaveCriticalSection(&lock_); }

void QarThread::release() { delete this; }

void QarThread::run() {}

void QarThread::start() {
  lock();
  // Only the first call after create acts; any later call finds another state and does nothing.
  if (state_.load() == kThreadCreated) {
    started_ = true;
    state_ = kThreadRunning;
    ResumeThread(handle_.load());
  }
  unlock();
}

void QarThread::pause() {
  lock();
  if (state_.load() == kThreadRunning) {
    // SuspendThread raises the thread's suspend count, and resume's ResumeThread lowers it again.
    SuspendThread(handle_.load());
    state_ = kThreadPaused;
  }
  unlock();
}

void QarThread::resume() {
  lock();
  if (state_.load() == kThreadPaused) {
    ResumeThread(handle_.load());
    state_ = kThreadRunning;
  }
  unlock();
}

void QarThread::stop() {
  lock();
  if (!cancel_.load()) {
    // A thread never started is let go too, so that join and the destructor do not wait forever.
    QarThreadState state = state_.load();
    if (state == kThreadPaused || state == kThreadCreated) let_go_locked();
    cancel_ = true;
    // From here on start, pause and resume all find a state they do not act on.
    state_ = kThreadStopRequested;
  }
  unlock();
}

void QarThread::join() {
  HANDLE handle = handle_.load();
  // Waiting on one's own handle would never return, so a join from inside the thread returns at
  // once.
  if (handle == nullptr || GetCurrentThreadId() == thread_id_.load()) return;
  WaitForSingleObject(handle, INFINITE);
}

QarThreadState QarThread::get_state() { return state_.load(); }

IQarRunnable* QarThread::get_runnable() { return runnable_.load(); }

int QarThread::get_auto_delete() { return auto_delete_.load(); }

void QarThread::let_go_locked() {
  HANDLE handle = handle_.load();
  if (handle == nullptr) return;
  DWORD previous;
  do {
    // ResumeThread returns the count before the call, so the loop stops once it has brought the
    // count from 1 to 0 or the call failed. For example, a count of 3 returns 3, then 2, then 1,
    // taking three calls.
    previous = ResumeThread(handle);
  } while (previous != static_cast<DWORD>(-1) && previous > 1);
}

unsigned WINAPI QarThread::thread_proc(void* argument) {
  auto* self = static_cast<QarThread*>(argument);
  // started_ is false when stop or the destructor let go a thread that was never started, so the
  // body is skipped.
  if (self->started_.load()) {
    if (IQarRunnable* runnable = self->runnable_.load()) {
      runnable->run();
    } else {
      self->run();
    }
  }
  self->lock();
  self->state_ = kThreadNotRunning;
  // Read before leaving the lock: once it is left, an owner may destroy the object.
  const bool delete_self = self->auto_delete_.load() == 1 && !self->destroying_.load();
  self->unlock();
  if (delete_self) self->release();
  return 0;
}

namespace {

int make_thread(IQarRunnable* runnable, QarThread** out, int auto_delete) {
  auto* thread = new (std::nothrow) QarThread();
  if (thread == nullptr) return kErrNoMemory;
  if (thread->create(runnable, auto_delete) != kOk) {
    // The failed object holds no runnable, so deleting it leaves the runnable with the caller. Any
    // failure is reported as kErrNoMemory.
    thread->release();
    return kErrNoMemory;
  }
  *out = thread;
  return kOk;
}

}  // namespace

int qar_create_thread(IQarRunnable* runnable, QarThread** out, int auto_delete) {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  return make_thread(runnable, out, auto_delete);
}

int qar_create_thread(QarThread** out, int auto_delete) {
  // A null runnable makes the thread run the object's own run().
  return qar_create_thread(nullptr, out, auto_delete);
}

int qar_create_thread(IQarRunnable* runnable, IQarThread** out, int auto_delete) {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  // A QarThread** cannot be passed as an IQarThread**, so the object comes back through a local
  // and is converted when stored.
  QarThread* thread = nullptr;
  int status = make_thread(runnable, &thread, auto_delete);
  if (status == kOk) *out = thread;
  return status;
}

int qar_create_thread(IQarThread** out, int auto_delete) {
  return qar_create_thread(nullptr, out, auto_delete);
}
