// SNMPv3 authPriv GETs through the exported interface (libcorvane.so and include/corvane), as a
// host runs them: on one thread and on eight threads at once, each thread with its own object and
// its own private agent. The CPU time of the host, its workers and the agents is counted per
// operation, with how busy the machine was. The same GET through a stock Net-SNMP session, on one
// and on eight processes, gives the machine's own scaling beside it. Another case runs many
// operations in a row on one thread and reports what the host process holds afterwards
// (descriptors, child processes, resident memory), so that growth per operation shows. The last
// case waits 40 s before each operation (about a minute and a half in all).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane/corvane.h"
#include "process_cpu.h"
#include "support/host_v3_get.h"
#include "support/private_agent.h"
#include "support/process_census.h"
#include "support/stock_session.h"

extern char** environ;

namespace {

constexpr int kThreads = 8;
constexpr int kStockLoopMs = 3000;

std::vector<std::unique_ptr<PrivateAgent>>& agents() {
  static std::vector<std::unique_ptr<PrivateAgent>> list;
  return list;
}

// The first thread also counts the CPU time of the run: the host's, its workers' and the agents'
// per operation, and how busy the whole machine was (others' load included), so that a figure
// that does not scale shows whether time per operation grew or the cores stood idle.
void BM_AuthPrivGet(benchmark::State& state) {
  uint16_t port = agents()[static_cast<size_t>(state.thread_index()) % agents().size()]->port();
  const bool counts = state.thread_index() == 0;
  ProcessCpu cpu_before;
  MachineCpu machine_before;
  auto start = std::chrono::steady_clock::now();
  if (counts) {
    cpu_before = process_cpu();
    machine_before = machine_cpu();
    start = std::chrono::steady_clock::now();
  }
  for (auto _ : state) {
    if (!host_authpriv_get(port)) {
      state.SkipWithError("GET failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (!counts) return;
  const double wall_ns = std::chrono::duration<double, std::nano>(
                             std::chrono::steady_clock::now() - start).count();
  const ProcessCpu cpu_after = process_cpu();
  const MachineCpu machine_after = machine_cpu();
  // Every thread ran about as many operations as this one.
  const double operations = static_cast<double>(state.iterations()) * state.threads();
  auto per_op_ms = [&](int64_t ns) { return static_cast<double>(ns) / 1e6 / operations; };
  state.counters["host_ms"] = per_op_ms(cpu_after.host_ns - cpu_before.host_ns);
  state.counters["worker_ms"] = per_op_ms(cpu_after.workers_ns - cpu_before.workers_ns);
  state.counters["agent_ms"] = per_op_ms(cpu_after.agents_ns - cpu_before.agents_ns);
  state.counters["cpu_ms"] = per_op_ms(cpu_after.total_ns() - cpu_before.total_ns());
  // Cores our processes kept busy on average, and the machine's busy share.
  state.counters["our_cores"] =
      static_cast<double>(cpu_after.total_ns() - cpu_before.total_ns()) / wall_ns;
  state.counters["machine_busy"] = busy_share(machine_before, machine_after);
}
BENCHMARK(BM_AuthPrivGet)
    ->Name("v3/authpriv_get/threads")
    ->Threads(1)
    ->Threads(kThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same GET through stock Net-SNMP, one persistent session per process, on 1 and on 8 processes
// at once, each with its own agent: the machine's own scaling for two processes per chain, with
// nothing of corvane in it. Each process runs its GETs for kStockLoopMs and reports their number
// and its CPU time; the agents' time is counted here.
void BM_StockGet(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const ProcessCpu cpu_before = process_cpu();
    const MachineCpu machine_before = machine_cpu();
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    std::vector<int> pipes;
    for (int i = 0; i < processes; ++i) {
      int ends[2];
      if (pipe(ends) != 0) break;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, ends[0]);
      std::string port = std::to_string(agents()[static_cast<size_t>(i)]->port());
      std::string ms = std::to_string(kStockLoopMs);
      char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--stock-loop"),
                      port.data(), ms.data(), nullptr};
      pid_t pid = -1;
      if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ) == 0) {
        children.push_back(pid);
        pipes.push_back(ends[0]);
      } else {
        close(ends[0]);
      }
      posix_spawn_file_actions_destroy(&actions);
      close(ends[1]);
    }
    double operations = 0;
    double client_ns = 0;
    bool failed = static_cast<int>(children.size()) != processes;
    for (size_t i = 0; i < children.size(); ++i) {
      char text[64] = {};
      ssize_t got = read(pipes[i], text, sizeof text - 1);
      close(pipes[i]);
      int status = 0;
      waitpid(children[i], &status, 0);
      double count = 0;
      double ns = 0;
      if (got <= 0 || std::sscanf(text, "%lf %lf", &count, &ns) != 2 || count <= 0) failed = true;
      operations += count;
      client_ns += ns;
    }
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
      state.SkipWithError("stock GETs failed");
      return;
    }
    const ProcessCpu cpu_after = process_cpu();
    const MachineCpu machine_after = machine_cpu();
    const double agent_ns = static_cast<double>(cpu_after.agents_ns - cpu_before.agents_ns);
    state.SetIterationTime(wall_s);
    state.counters["ops_per_second"] = operations / (kStockLoopMs / 1000.0);
    state.counters["client_ms"] = client_ns / 1e6 / operations;
    state.counters["agent_ms"] = agent_ns / 1e6 / operations;
    state.counters["cpu_ms"] = (client_ns + agent_ns) / 1e6 / operations;
    state.counters["our_cores"] = (client_ns + agent_ns) / 1e9 / wall_s;
    state.counters["machine_busy"] = busy_share(machine_before, machine_after);
  }
}
BENCHMARK(BM_StockGet)
    ->Name("netsnmp/authpriv_get/processes")
    ->Arg(1)
    ->Arg(kThreads)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A process of BM_StockGet: GETs on one persistent session for `ms`, then "COUNT CPU_NS".
int stock_loop(uint16_t port, int ms) {
  stock_init("v3threads");
  const StockUser user{"shaaes", true, true, true, "authpass123", "privpass123"};
  void* session = stock_open("udp:127.0.0.1:" + std::to_string(port), user);
  const std::vector<std::string> names = {"1.3.6.1.2.1.1.6.0"};
  if (session == nullptr) return 1;
  // The engine's discovery and the first exchanges are not counted.
  for (int i = 0; i < 20; ++i) {
    if (!stock_get(session, names)) return 1;
  }
  const int64_t cpu_before = rusage_total_ns(RUSAGE_SELF);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  long count = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (!stock_get(session, names)) return 1;
    ++count;
  }
  std::printf("%ld %lld\n", count,
              static_cast<long long>(rusage_total_ns(RUSAGE_SELF) - cpu_before));
  snmp_sess_close(session);
  return 0;
}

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
  if (argc == 4 && std::strcmp(argv[1], "--stock-loop") == 0)
    return stock_loop(static_cast<uint16_t>(std::atoi(argv[2])), std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (!start_ipv4_agents(kThreads, &agents())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  agents().clear();
  return 0;
}
