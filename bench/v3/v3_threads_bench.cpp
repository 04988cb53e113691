// SNMPv3 authPriv GETs through the exported interface (libcorvane.so and include/corvane), as a
// host runs them: on one thread and on eight threads at once, each thread with its own object and
// its own private agent. A third case runs many operations in a row on one thread and reports
// what the host process holds afterwards (descriptors, child processes, resident memory), so that
// growth per operation shows. The last case waits 40 s before each operation (about a minute and
// a half in all).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/corvane.h"
#include "support/host_v3_get.h"
#include "support/private_agent.h"
#include "support/process_census.h"

namespace {

constexpr int kThreads = 8;

std::vector<std::unique_ptr<PrivateAgent>>& agents() {
  static std::vector<std::unique_ptr<PrivateAgent>> list;
  return list;
}

void BM_AuthPrivGet(benchmark::State& state) {
  uint16_t port = agents()[static_cast<size_t>(state.thread_index()) % agents().size()]->port();
  for (auto _ : state) {
    if (!host_authpriv_get(port)) {
      state.SkipWithError("GET failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AuthPrivGet)
    ->Name("v3/authpriv_get/threads")
    ->Threads(1)
    ->Threads(kThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

// 2,000 operations after a warm-up of 100: what the process holds before and after.
void BM_ManyOperations(benchmark::State& state) {
  uint16_t port = agents()[0]->port();
  for (int i = 0; i < 100; ++i) host_authpriv_get(port);
  size_t fds_before = open_descriptors();
  double rss_before = resident_kib();
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      if (!host_authpriv_get(port)) {
        state.SkipWithError("GET failed");
        return;
      }
    }
  }
  state.counters["fd_growth"] =
      static_cast<double>(open_descriptors()) - static_cast<double>(fds_before);
  state.counters["rss_growth_kib"] = resident_kib() - rss_before;
  // The agents are children too.
  state.counters["worker_children"] = static_cast<double>(child_processes() - agents().size());
}
BENCHMARK(BM_ManyOperations)
    ->Name("v3/authpriv_get/2000_in_a_row")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One operation after 40 s without any: what a host that polls now and then pays.
void BM_AfterIdle(benchmark::State& state) {
  uint16_t port = agents()[0]->port();
  host_authpriv_get(port);
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::seconds(40));
    state.ResumeTiming();
    if (!host_authpriv_get(port)) {
      state.SkipWithError("GET failed");
      return;
    }
  }
}
BENCHMARK(BM_AfterIdle)
    ->Name("v3/authpriv_get/after_40s_idle")
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!start_ipv4_agents(kThreads, &agents())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  agents().clear();
  return 0;
}
