// A host that exits, or is killed, while an SNMPv3 GET of another thread waits for an agent that
// never answers (the time-out given, no retry). Once the GET has its worker, the host prints the
// worker's process id and waits for a line on standard input:
//   exit  returns from main. An exit handler registered before the library's own, so that it runs
//         after them, waits up to two minutes for the GET to end and prints its status.
// Any other line, or none, ends it with status 3; a test may kill it before.
//   busy_host <port on 127.0.0.1> <time-out in ms>
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/host_objects.h"
#include "support/wait_until.h"

namespace {

std::atomic<bool> g_done{false};
std::atomic<int> g_status{1};

// A child process of any of this process's threads, or 0.
int first_child() {
  int found = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || found != 0) continue;
      std::ifstream list(std::string("/proc/self/task/") + entry->d_name + "/children");
      list >> found;
    }
    closedir(dir);
  }
  return found;
}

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
  int worker = 0;
  if (!wait_until([&] { return (worker = first_child()) != 0; })) return 2;
  std::printf("%d\n", worker);
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line) || line != "exit") return 3;
  return 0;
}
