#include "platform/kernel_object.h"
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// Shared by the handle and the running thread: either may go first.
struct ThreadState {
  std::mutex lock;
  std::condition_variable changed;
  DWORD suspend_count = 0;
  bool held = false;
  bool id_known = false;
  DWORD id = 0;
  bool finished = false;
  DWORD exit_code = STILL_ACTIVE;

  void hold_while_suspended(std::unique_lock<std::mutex>& guard) {
    held = true;
    changed.wait(guard, [this] { return suspend_count == 0; });
    held = false;
  }
};

thread_local ThreadState* t_current = nullptr;

// Live threads by id, for the test-control query.
struct ThreadRegistry {
  std::mutex lock;
  std::unordered_map<DWORD, std::weak_ptr<ThreadState>> by_id;
};

// Never destroyed: a detached thread may still be ending while the process exits.
ThreadRegistry& registry() {
  static ThreadRegistry* live = new ThreadRegistry;
  return *live;
}
std::atomic<bool> g_fail_creation{false};

class ThreadObject : public QarKernelObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}

  DWORD wait(DWORD milliseconds) override {
    std::unique_lock guard(state_->lock);
    auto ended = [this] { return state_->finished; };
    if (milliseconds == INFINITE) {
      state_->changed.wait(guard, ended);
      return WAIT_OBJECT_0;
    }
    return state_->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ended)
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
  }

  DWORD resume() {
    std::lock_guard guard(state_->lock);
    DWORD previous = state_->suspend_count;
    if (previous > 0 && --state_->suspend_count == 0) state_->changed.notify_all();
    return previous;
  }

  DWORD suspend() {
    std::lock_guard guard(state_->lock);
    return state_->suspend_count++;
  }

  DWORD exit_code() {
    std::lock_guard guard(state_->lock);
    return state_->exit_code;
  }

 private:
  std::shared_ptr<ThreadState> state_;
};

ThreadObject* thread_object(HANDLE handle) {
  auto* thread = dynamic_cast<ThreadObject*>(qarplat_handle_object(handle));
  if (thread == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return thread;
}

void thread_main(std::shared_ptr<ThreadState> state, _beginthreadex_proc_type start,
                 void* argument) {
  t_current = state.get();
  const DWORD id = GetCurrentThreadId();
  {
    std::lock_guard guard(registry().lock);
    registry().by_id[id] = state;
  }
  {
    std::unique_lock guard(state->lock);
    state->id = id;
    state->id_known = true;
    state->changed.notify_all();
    state->hold_while_suspended(guard);
  }
  unsigned code = start(argument);
  t_current = nullptr;
  {
    std::lock_guard guard(registry().lock);
    registry().by_id.erase(id);
  }
  std::lock_guard guard(state->lock);
  state->exit_code = code;
  state->finished = true;
  state->changed.notify_all();
}

}  // namespace

uintptr_t _beginthreadex(void*, unsigned, _beginthreadex_proc_type start_address, void* arglist,
                         unsigned initflag, unsigned* thrdaddr) {
  if (start_address == nullptr) {
    errno = EINVAL;
    return 0;
  }
  if (g_fail_creation.load()) {
    errno = EAGAIN;
    return 0;
  }
  std::shared_ptr<ThreadState> state;
  std::unique_ptr<ThreadObject> object;
  try {
    state = std::make_shared<ThreadState>();
    state->suspend_count = (initflag & CREATE_SUSPENDED) != 0 ? 1 : 0;
    object = std::make_unique<ThreadObject>(state);
    // Detached: the handle may be closed while the thread runs, and the thread may outlive it.
    std::thread(thread_main, state, start_address, arglist).detach();
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return 0;
  } catch (const std::system_error&) {
    errno = EAGAIN;
    return 0;
  }
  DWORD id = 0;
  {
    std::unique_lock guard(state->lock);
    state->changed.wait(guard, [&] { return state->id_known; });
    id = state->id;
  }
  if (thrdaddr != nullptr) *thrdaddr = id;
  return reinterpret_cast<uintptr_t>(qarplat_open_handle(object.release()));
}

DWORD ResumeThread(HANDLE handle) {
  ThreadObject* thread = thread_object(handle);
  return thread == nullptr ? static_cast<DWORD>(-1) : thread->resume();
}

DWORD SuspendThread(HANDLE handle) {
  ThreadObject* thread = thread_object(handle);
  return thread == nullptr ? static_cast<DWORD>(-1) : thread->suspend();
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exit_code) {
  ThreadObject* thread = thread_object(handle);
  if (thread == nullptr) return FALSE;
  if (exit_code == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exit_code = thread->exit_code();
  return TRUE;
}

void qarplat_suspend_point() {
  ThreadState* state = t_current;
  if (state == nullptr) return;
  std::unique_lock guard(state->lock);
  state->hold_while_suspended(guard);
}

void qarplat_fail_thread_creation(bool fail) { g_fail_creation.store(fail); }

bool qarplat_thread_is_held(DWORD thread_id) {
  std::shared_ptr<ThreadState> state;
  {
    std::lock_guard guard(registry().lock);
    auto found = registry().by_id.find(thread_id);
    if (found != registry().by_id.end()) state = found->second.lock();
  }
  if (state == nullptr) return false;
  std::lock_guard guard(state->lock);
  return state->held;
}
