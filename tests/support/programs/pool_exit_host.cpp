// A host that returns from main once its SNMPv3 workers are as the case names, so that its exit
// finds them so; the tests run it under ThreadSanitizer, where any report fails it. It starts what
// it talks to itself.
//   idle-and-busy  two threads have each read a value from a private agent, and their workers wait
//                  for the next operation; two more wait for a port that never answers, their
//                  workers busy; one more starts one operation after another until the end.
//   leaving        the worker of a thread's operation (the fake worker program) has closed its
//                  channel and takes two seconds to end.
// Exit status 0 once they are; 2 the agent or the port did not start, 3 a GET from the agent
// failed, 4 the workers never got there.
//   pool_exit_host <idle-and-busy|leaving>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "support/file_text.h"
#include "support/host_v3_get.h"
#include "support/private_agent.h"
#include "support/process_census.h"
#include "support/v3_pool_control.h"
#include "support/wait_until.h"

namespace {

// Longer than any wait of the host: those operations end only with it.
constexpr int kUnendingMs = 600000;

std::atomic<int> g_read{0};
std::atomic<bool> g_failed{false};

int idle_and_busy() {
  PrivateAgentOptions options;
  options.ipv6 = false;
  PrivateAgent agent;
  SilentPort silent;
  if (!agent.start(options) || !silent.ok()) return 2;
  // Idle workers stay until the end, however slow the machine.
  V3WorkerPoolControl::set_idle_times(kUnendingMs, kUnendingMs);
  const uint16_t port = agent.port();
  for (int i = 0; i < 2; ++i) {
    std::thread([port] {
      if (host_authpriv_get(port)) {
        ++g_read;
      } else {
        g_failed = true;
      }
    }).detach();
  }
  if (!wait_until([] { return g_read == 2 || g_failed; }) || g_failed) return 3;
  const uint16_t silent_port = silent.port();
  for (int i = 0; i < 2; ++i) {
    std::thread([silent_port] { host_authpriv_get(silent_port, kUnendingMs); }).detach();
  }
  std::thread([port] {
    for (;;) host_authpriv_get(port);
  }).detach();
  // Each busy worker has sent its engine-id probe.
  return wait_until([&] { return silent.drain().size() >= 2; }) ? 0 : 4;
}

int leaving() {
  V3WorkerPoolControl::use_program(FAKE_V3_WORKER, "shut=2000");
  // The fake worker sends nothing.
  std::thread([] { host_authpriv_get(1, kUnendingMs); }).detach();
  auto worker_has_shut = [] {
    for (int pid : child_process_ids()) {
      const std::string entry = "/proc/" + std::to_string(pid);
      if (file_text(entry + "/cmdline").find("shut=") != std::string::npos &&
          access((entry + "/fd/3").c_str(), F_OK) != 0 && errno == ENOENT) {
        return true;
      }
    }
    return false;
  };
  return wait_until(worker_has_shut) ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "idle-and-busy") == 0) return idle_and_busy();
  if (argc == 2 && std::strcmp(argv[1], "leaving") == 0) return leaving();
  return 1;
}
