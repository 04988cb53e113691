#include "platform/process/child_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

constexpr int kChildChannel = 3;

int wait_budget(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = deadline - QarChannelClock();
  return left <= 0 ? 0 : (left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
}

// Waits until the channel is ready for `events`; false on time-out.
bool wait_ready(int channel, short events, int64_t deadline, bool* failed) {
  *failed = false;
  for (;;) {
    pollfd entry{channel, events, 0};
    int ready = poll(&entry, 1, wait_budget(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) {
      *failed = true;
      return true;
    }
  }
}

}  // namespace

int64_t QarChannelClock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

constexpr size_t kStartStackBytes = 64 * 1024;

// What the new process does before it runs the program, prepared by the parent.
struct StartPlan {
  const char* path;
  char* const* arguments;
  char* const* environment;
  int null_device;
  int channel;
  bool share_error_output;
  pid_t parent;
  bool failed;
};

// The kernel's record for rt_sigaction: the default action, no flags, no mask.
struct DefaultAction {
  unsigned long handler = 0;
  unsigned long flags = 0;
  unsigned long restorer = 0;
  uint64_t mask = 0;
};

// Runs in the new process on its own stack, in the parent's memory, until execve: system calls
// only, so that neither the host's code nor a sanitizer's runs in it. All signals are blocked on
// entry, so that no handler of the host runs here either.
__attribute__((no_sanitize("address", "undefined", "thread"))) int start_in_child(void* data) {
  auto* plan = static_cast<StartPlan*>(data);
  // The program starts with default signal handling and an empty mask, whatever the host set.
  const DefaultAction default_action;
  for (long sig = 1; sig <= 64; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) syscall(SYS_rt_sigaction, sig, &default_action, 0, 8);
  }
  // It ends with its parent; a parent that ended before this line has left it to another one.
  if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
      syscall(SYS_getppid) != plan->parent) {
    plan->failed = true;
    syscall(SYS_exit, 127);
  }
  syscall(SYS_dup2, plan->null_device, 0);
  syscall(SYS_dup2, plan->null_device, 1);
  if (!plan->share_error_output) syscall(SYS_dup2, plan->null_device, 2);
  syscall(SYS_dup2, plan->channel, kChildChannel);
  syscall(SYS_close_range, kChildChannel + 1, ~0u, 0);
  const uint64_t no_signals = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, 0, 8);
  syscall(SYS_execve, plan->path, plan->arguments, plan->environment);
  plan->failed = true;
  syscall(SYS_exit, 127);
  return 127;
}

// A copy of `descriptor` above the numbers the child's standard streams and channel take, so that
// none is overwritten before it is copied; the original is closed.
int above_child_numbers(int descriptor) {
  if (descriptor < 0 || descriptor > kChildChannel) return descriptor;
  int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, kChildChannel + 1);
  close(descriptor);
  return moved;
}

// ThreadSanitizer's clone takes every child for a forked one and does a fork's bookkeeping in it.
// This child shares the memory and the thread's state: that would end race detection on the
// starting thread for good, mark the host as forked with threads running (it could start none
// after) and unlock the runtime's locks a second time. glibc's clone under its other exported
// name is not intercepted.
#if defined(__SANITIZE_THREAD__)
extern "C" int __clone(int (*)(void*), void*, int, void*, ...);
constexpr auto start_process = __clone;
#else
constexpr auto start_process = clone;
#endif

int exit_code_of(const siginfo_t& info) {
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

}  // namespace

bool QarStartChildProcess(const char* path, const char* const* arguments,
                          const char* const* environment, bool share_error_output,
                          QarChildProcess* out) {
  if (path == nullptr || arguments == nullptr || environment == nullptr || out == nullptr)
    return false;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  StartPlan plan{path,
                 const_cast<char* const*>(arguments),
                 const_cast<char* const*>(environment),
                 above_child_numbers(open("/dev/null", O_RDWR | O_CLOEXEC)),
                 above_child_numbers(ends[1]),
                 share_error_output,
                 getpid(),
                 false};
  void* stack = mmap(nullptr, kStartStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  int pidfd = -1;
  pid_t pid = -1;
  if (plan.null_device >= 0 && plan.channel >= 0 && stack != MAP_FAILED) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    // The parent waits until the child runs the program or has failed to.
    pid = start_process(start_in_child, static_cast<char*>(stack) + kStartStackBytes,
                        CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (stack != MAP_FAILED) munmap(stack, kStartStackBytes);
  if (plan.null_device >= 0) close(plan.null_device);
  if (plan.channel >= 0) close(plan.channel);
  if (pid > 0 && plan.failed) {
    siginfo_t info{};
    while (waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
    }
  }
  if (pid <= 0 || plan.failed) {
    if (pidfd >= 0) close(pidfd);
    close(ends[0]);
    return false;
  }
  out->handle = pidfd;
  out->process_id = pid;
  out->channel = ends[0];
  return true;
}

int QarChildChannel() { return kChildChannel; }

void QarKeepMemoryPrivate() {
  // Not dumpable also puts /proc/<pid>/mem and ptrace behind CAP_SYS_PTRACE.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

namespace {

// Moves `length` bytes with `step(offset, left)` (one send or receive), trying first and waiting
// for `events` only when the channel is not ready: a frame nearly always fits, and the rest of a
// frame is nearly always there once its first byte is. Nothing moved is a closed channel.
template <typename Step>
QarChannelResult transfer(int channel, short events, size_t length, int64_t deadline, Step step) {
  size_t done = 0;
  while (done < length) {
    ssize_t moved = step(done, length - done);
    if (moved > 0) {
      done += static_cast<size_t>(moved);
      continue;
    }
    if (moved == 0) return kQarChannelClosed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return kQarChannelClosed;
    bool failed = false;
    if (!wait_ready(channel, events, deadline, &failed)) return kQarChannelTimedOut;
    if (failed) return kQarChannelClosed;
  }
  return kQarChannelOk;
}

}  // namespace

QarChannelResult QarChannelWrite(int channel, const void* data, size_t length, int64_t deadline) {
  const char* bytes = static_cast<const char*>(data);
  return transfer(channel, POLLOUT, length, deadline, [&](size_t at, size_t left) {
    return send(channel, bytes + at, left, MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

QarChannelResult QarChannelRead(int channel, void* data, size_t length, int64_t deadline) {
  char* bytes = static_cast<char*>(data);
  return transfer(channel, POLLIN, length, deadline, [&](size_t at, size_t left) {
    return recv(channel, bytes + at, left, MSG_DONTWAIT);
  });
}

bool QarChannelReadable(int channel) {
  pollfd entry{channel, POLLIN, 0};
  return poll(&entry, 1, 0) != 0;
}

void QarCloseChannel(int channel) {
  if (channel >= 0) close(channel);
}

void QarChannelWaitClosed(int channel) {
  for (;;) {
    pollfd entry{channel, POLLRDHUP, 0};
    int ready = poll(&entry, 1, -1);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

void QarChannelShut(int channel) { shutdown(channel, SHUT_RDWR); }

void QarKillChildProcess(const QarChildProcess& child) {
  static_assert(kQarChildKilledExitCode == 128 + SIGKILL);
  if (child.handle >= 0) syscall(SYS_pidfd_send_signal, child.handle, SIGKILL, nullptr, 0);
}

bool QarWaitChildProcess(QarChildProcess* child, int wait_ms, int* exit_code) {
  const int64_t deadline = wait_ms < 0 ? -1 : QarChannelClock() + wait_ms;
  int code = 0;
  while (child->handle >= 0) {
    siginfo_t info{};
    if (waitid(P_PIDFD, static_cast<id_t>(child->handle), &info, WEXITED | WNOHANG) == 0) {
      if (info.si_pid == 0) {
        // Still running: the handle turns readable when it ends.
        pollfd entry{child->handle, POLLIN, 0};
        int budget = wait_budget(deadline);
        if (budget == 0) return false;
        poll(&entry, 1, budget);
        continue;
      }
      code = exit_code_of(info);
    } else if (errno == EINTR) {
      continue;
    }
    // Otherwise the host collected it first (a host that ignores SIGCHLD has its children
    // collected by the kernel): nothing is left of it.
    close(child->handle);
    child->handle = -1;
  }
  if (exit_code != nullptr) *exit_code = code;
  return true;
}

void QarForgetChildProcess(QarChildProcess* child) {
  QarCloseChannel(child->channel);
  if (child->handle >= 0) close(child->handle);
  child->channel = -1;
  child->handle = -1;
}

bool QarModuleFileOf(const void* address, std::string* path) {
  Dl_info info{};
  if (path == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return false;
  }
  // A module loaded through a relative path is named relative to the directory of that moment.
  char* absolute = realpath(info.dli_fname, nullptr);
  if (absolute == nullptr) return false;
  *path = absolute;
  free(absolute);
  return true;
}

bool QarOnFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  return pthread_atfork(prepare, parent, child) == 0;
}

bool QarProcessExiting() { return false; }

namespace {

// Whether nobody but the owner, root or this process's user, can write what `info` describes.
bool only_owner_writes(const struct stat& info, const char* what, std::string* why) {
  if (info.st_uid != 0 && info.st_uid != geteuid()) {
    *why = std::string(what) + " is owned by user " + std::to_string(info.st_uid) +
           ", neither root nor this process's user";
    return false;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *why = std::string(what) + " can be written by others than its owner";
    return false;
  }
  return true;
}

std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool QarIsTrustedProgram(const char* path, std::string* why) {
  std::string reason;
  if (why == nullptr) why = &reason;
  if (path == nullptr || access(path, X_OK) != 0) {
    *why = "it is missing or cannot be run";
    return false;
  }
  // Whoever can write the folder of the name, or of the file it leads to, can replace the file.
  char* real = realpath(path, nullptr);
  if (real == nullptr) {
    *why = "its path cannot be resolved";
    return false;
  }
  const std::string file = real;
  free(real);
  struct stat info {};
  struct stat named_folder {};
  struct stat file_folder {};
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      stat(folder_of(path).c_str(), &named_folder) != 0 ||
      stat(folder_of(file).c_str(), &file_folder) != 0) {
    *why = "it is no file in a folder";
    return false;
  }
  return only_owner_writes(info, "it", why) && only_owner_writes(file_folder, "its folder", why) &&
         only_owner_writes(named_folder, "the folder of its name", why);
}
