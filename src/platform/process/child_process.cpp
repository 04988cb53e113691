#include "platform/process/child_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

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

bool QarStartChildProcess(const char* path, const char* const* arguments, bool share_error_output,
                          QarChildProcess* out) {
  if (path == nullptr || arguments == nullptr || out == nullptr) return false;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // The child's end must not already sit on its target number: dup2 onto itself would keep the
  // close-on-exec flag.
  if (ends[1] == kChildChannel) {
    int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, kChildChannel + 1);
    close(ends[1]);
    if (moved < 0) {
      close(ends[0]);
      return false;
    }
    ends[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (!share_error_output) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kChildChannel);
  posix_spawn_file_actions_addclosefrom_np(&actions, kChildChannel + 1);
  // The child starts with default signal handling and an empty mask, whatever the host set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int result =
      posix_spawn(&pid, path, &actions, &attributes, const_cast<char* const*>(arguments), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (result != 0) {
    close(ends[0]);
    return false;
  }
  out->process_id = pid;
  out->channel = ends[0];
  return true;
}

QarChannelResult QarChannelWrite(int channel, const void* data, size_t length, int64_t deadline) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    bool failed = false;
    if (!wait_ready(channel, POLLOUT, deadline, &failed)) return kQarChannelTimedOut;
    if (failed) return kQarChannelClosed;
    ssize_t sent = send(channel, next, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return kQarChannelClosed;
    }
    next += sent;
    length -= static_cast<size_t>(sent);
  }
  return kQarChannelOk;
}

QarChannelResult QarChannelRead(int channel, void* data, size_t length, int64_t deadline) {
  char* next = static_cast<char*>(data);
  while (length > 0) {
    bool failed = false;
    if (!wait_ready(channel, POLLIN, deadline, &failed)) return kQarChannelTimedOut;
    if (failed) return kQarChannelClosed;
    ssize_t got = recv(channel, next, length, MSG_DONTWAIT);
    if (got == 0) return kQarChannelClosed;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return kQarChannelClosed;
    }
    next += got;
    length -= static_cast<size_t>(got);
  }
  return kQarChannelOk;
}

bool QarChannelReadable(int channel) {
  pollfd entry{channel, POLLIN, 0};
  return poll(&entry, 1, 0) != 0;
}

void QarCloseChannel(int channel) {
  if (channel >= 0) close(channel);
}

void QarKillChildProcess(int process_id) {
  static_assert(kQarChildKilledExitCode == 128 + SIGKILL);
  if (process_id > 0) kill(process_id, SIGKILL);
}

bool QarWaitChildProcess(int process_id, int wait_ms, int* exit_code) {
  const int64_t deadline = wait_ms < 0 ? -1 : QarChannelClock() + wait_ms;
  for (;;) {
    int status = 0;
    pid_t reaped = waitpid(process_id, &status, wait_ms < 0 ? 0 : WNOHANG);
    if (reaped == process_id) {
      if (exit_code != nullptr) {
        *exit_code = WIFEXITED(status) ? WEXITSTATUS(status)
                                       : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      }
      return true;
    }
    if (reaped < 0 && errno != EINTR) {
      // Already collected elsewhere (a host that ignores SIGCHLD has its children collected by
      // the kernel): nothing is left of it.
      if (exit_code != nullptr) *exit_code = 0;
      return true;
    }
    if (deadline >= 0 && QarChannelClock() >= deadline) return false;
    if (reaped == 0) usleep(1000);
  }
}

bool QarModuleFileOf(const void* address, std::string* path) {
  Dl_info info{};
  if (path == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return false;
  }
  *path = info.dli_fname;
  return true;
}

bool QarOnFork(void (*prepare)(), void (*parent)(), void (*child)()) {
  return pthread_atfork(prepare, parent, child) == 0;
}

bool QarIsProgramFile(const char* path) { return path != nullptr && access(path, X_OK) == 0; }
