// A host that exits while an operation of another thread runs, with every logger writing each
// line to a file. That thread runs one operation of the kind given against 127.0.0.1:<port>, then,
// once that has ended, a second one, then more until the process ends, so that operations run
// while every later exit handler runs. The host waits for a line on standard input:
//   exit  returns from main. Its exit handler, registered before the library's own so that it
//         runs after them, prints "exiting", waits up to a minute for the thread's first two
//         operations and prints "<first status> <second status>", or "running".
// Any other line, or none, ends it with status 3.
//   exiting_host <get|walk|set|broadcast|v3-get> <port> <time-out in ms> <log file>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "api/qar_broadcast_get_data.h"
#include "corvane/corvane.h"
#include "runtime/log/iqar_file_output.h"
#include "runtime/log/log_level.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/log/qar_log_manager.h"
#include "snmp/pdu/qas_snmp_packet_list.h"
#include "support/wait_until.h"

namespace {

constexpr char kLocation[] = "1.3.6.1.2.1.1.6";

std::atomic<int> g_first{1};
std::atomic<int> g_second{1};
std::atomic<bool> g_done{false};

int run_once(const std::string& kind, uint16_t port, int timeout_ms) {
  QarUsmParams usm{"shaaes", 2, 2, 2, "authpass123", "privpass123", nullptr};
  if (kind == "broadcast") {
    IQarBroadcastGetData* data = qar_create_broadcast_get_data(nullptr);
    if (data == nullptr) return kErrNoMemory;
    int status = data->open("127.0.0.1", kAddressIPv4, port, 0, nullptr, timeout_ms, 0, 0);
    if (status == kOk) status = data->add_oid(kLocation);
    IQasSnmpPacketList* replies = nullptr;
    if (status == kOk) status = data->get_broadcast(&replies);
    if (replies != nullptr) replies->release();
    data->release();
    return status;
  }
  IQarGetData* data = qar_create_get_data(nullptr);
  if (data == nullptr) return kErrNoMemory;
  bool v3 = kind == "v3-get";
  int status = data->open("127.0.0.1", kAddressIPv4, port, v3 ? 2 : 0, v3 ? &usm : nullptr,
                          timeout_ms, 0, 0);
  char text[kQarMaxStringLength + 1];
  if (kind == "walk") {
    IQarPtrList<IQasPdu>* pdus = qas_create_pdu_list(nullptr);
    if (status == kOk) status = data->add_oid("1.3.6.1.2.1.1", false);
    if (status == kOk) status = data->walk(pdus, "1.3.6.1.2.1.1");
    pdus->release();
  } else if (kind == "set") {
    if (status == kOk) status = data->add_oid_integer(kLocation, "0", 7);
    if (status == kOk) status = data->set();
  } else {
    if (status == kOk) status = data->add_oid(kLocation, true);
    if (status == kOk) status = data->get_string(text);
  }
  data->release();
  return status;
}

void report_at_exit() {
  std::printf("exiting\n");
  std::fflush(stdout);
  wait_until([] { return g_done.load(); });
  if (g_done) {
    std::printf("%d %d\n", g_first.load(), g_second.load());
  } else {
    std::printf("running\n");
  }
  std::fflush(stdout);
}

bool log_everything(const char* path) {
  IQarLogManager* manager = qar_get_log_manager();
  if (manager == nullptr) return false;
  IQarLogOutput* output = manager->get_output("file", "exiting-host");
  IQarFileOutput* file = nullptr;
  if (output == nullptr ||
      output->query_interface(kIidQarFileOutput, reinterpret_cast<void**>(&file)) != kOk ||
      file->set_path(path) != kOk) {
    return false;
  }
  IQarLogger* all = manager->get_logger("All", nullptr);
  if (all->add_output(output) != kOk) return false;
  all->set_level_mask(kLogAll);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  std::string kind = argv[1];
  auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  int timeout_ms = std::atoi(argv[3]);
  std::atexit(report_at_exit);
  if (!log_everything(argv[4])) return 2;
  std::thread([kind, port, timeout_ms] {
    g_first = run_once(kind, port, timeout_ms);
    g_second = run_once(kind, port, timeout_ms);
    g_done = true;
    for (;;) run_once(kind, port, timeout_ms);
  }).detach();
  std::string line;
  if (!std::getline(std::cin, line) || line != "exit") return 3;
  return 0;
}
