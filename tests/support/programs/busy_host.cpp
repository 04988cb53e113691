// A host that exits, or is killed, while an SNMPv3 GET of another thread waits for an agent that
// never answers (the time-out given, no retry). Once the GET has its worker, the host prints the
// worker's process id and waits for a line on standard input:
//   exit  returns from main. An exit handler registered before the library's own, so that it runs
//         after them, waits up to two minutes for the GET to end and prints its status.
// Any other line, or none, ends it with status 3; a test may kill it before.
//   busy_host <port on 127.0.0.1> <time-out in ms>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/host_objects.h"
#include "support/process_census.h"
#include "support/wait_until.h"

namespace {

std::atomic<bool> g_done{false};
std::atomic<int> g_status{1};

void report_at_exit() {
  wait_until([] { return g_done.load(); }, 2 * kHangLimit);
  std::printf("%s %d\n", g_done ? "ended" : "running", g_status.load());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  int timeout_ms = std::atoi(argv[2]);
  std::atexit(report_at_exit);
  std::thread([port, timeout_ms] {
    QarUsmParams usm{"shaaes", 2, 2, 2, "authpass123", "privpass123", nullptr};
    Device d;
    char text[kQarMaxStringLength + 1];
    int status = d->open("127.0.0.1", kAddressIPv4, port, 2, &usm, timeout_ms, 0, 0);
    if (status == 0) status = d->add_oid("1.3.6.1.2.1.1.6", true);
    if (status == 0) status = d->get_string(text);
    g_status = status;
    g_done = true;
  }).detach();
  std::vector<int> workers;
  if (!wait_until([&] { return !(workers = child_process_ids()).empty(); })) return 2;
  std::printf("%d\n", workers.front());
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line) || line != "exit") return 3;
  return 0;
}
