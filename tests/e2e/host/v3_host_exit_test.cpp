// A host that ends while an SNMPv3 operation of another thread runs: its worker ends with it,
// whether the host is killed or exits, and a host that exits sees the operation end with a status
// first, nothing of the library running on what its exit has destroyed.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/piped_program.h"
#include "support/private_agent.h"
#include "support/wait_until.h"

namespace {

TEST(V3HostExit, WorkerEndsWithItsHostAndTheOperationEndsWithAStatus) {
  struct Case {
    const char* what;
    const char* timeout_ms;
    bool killed;
  };
  // The time-out is shorter than the exit handler's wait, so that the operation would end on its
  // own during the exit if the library let it run, and longer than a loaded machine takes to get
  // from the first datagram to the host's end.
  const std::vector<Case> cases = {{"host killed", "60000", true}, {"host exits", "60000", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SilentPort silent;
    ASSERT_TRUE(silent.ok());
    PipedProgram host({BUSY_HOST, std::to_string(silent.port()), c.timeout_ms});
    ASSERT_GT(host.pid, 0);
    int worker_id = std::atoi(host.line().c_str());
    ASSERT_GT(worker_id, 0);
    int worker = static_cast<int>(syscall(SYS_pidfd_open, worker_id, 0));
    ASSERT_GE(worker, 0);
    // The worker has sent the engine-id probe: its operation runs.
    ASSERT_TRUE(silent.await_datagram(kHangLimit.count()));

    if (c.killed) {
      kill(host.pid, SIGKILL);
    } else {
      ASSERT_EQ(write(host.in, "exit\n", 5), 5);
    }
    // Soon, not after the operation's 60 s.
    pollfd ended{worker, POLLIN, 0};
    EXPECT_EQ(poll(&ended, 1, 30000), 1) << "the worker outlived its host";
    syscall(SYS_pidfd_send_signal, worker, SIGKILL, nullptr, 0);
    close(worker);

    int status = host.wait();
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(status));
    } else {
      EXPECT_EQ(host.line(), "ended -200") << "the operation's end, as the exit handler saw it";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

}  // namespace
