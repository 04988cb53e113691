// Request figures of the library through its exported interface, beside Net-SNMP doing the same
// work: GETs against the private snmpd and against a canned-reply responder in a process of its
// own (the manager's own cost over the UDP round trip, in alternating rounds, and the system calls
// of one GET), a full-tree SNMPv1 walk beside snmpwalk, and GETs on eight threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/corvane.h"
#include "netsnmp_loop.h"
#include "support/private_agent.h"

namespace {

constexpr const char* kIfNumber = "1.3.6.1.2.1.2.1";
constexpr const char* kIfNumberInstance = ".1.3.6.1.2.1.2.1.0";
constexpr int kThreads = 8;

// The CPUs the benchmark was started on (taskset, a container's share): a benchmark that pins
// itself picks among them, and goes back to all of them when it is done.
cpu_set_t cpus_now() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) CPU_SET(0, &set);
  return set;
}
const cpu_set_t kStartedCpus = cpus_now();

// Answers every request with its own bytes turned into a GetResponse: no codec, no MIB, so that
// what remains is the manager's cost and the loopback round trip. It runs in a process of its own,
// on a CPU other than the benchmark's where there is one, and is stopped by its process id.
class CannedResponder {
 public:
  CannedResponder() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) != 0) return;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    port_ = ntohs(addr.sin_port);
    pid_ = fork();
    if (pid_ == 0) {
      pin_to_cpu(1);
      serve();
      _exit(0);
    }
  }
  ~CannedResponder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  uint16_t port() const { return pid_ > 0 ? port_ : 0; }

  // Binds the calling thread to the index-th CPU the benchmark was started on; false when it was
  // started on fewer.
  static bool pin_to_cpu(int index) {
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &kStartedCpus) || seen++ != index) continue;
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      return sched_setaffinity(0, sizeof(set), &set) == 0;
    }
    return false;
  }

 private:
  // Skips a tag and its length; returns the offset of the contents, or 0 when malformed.
  static size_t contents(const unsigned char* p, size_t n, size_t at) {
    if (at + 2 > n) return 0;
    unsigned char first = p[at + 1];
    if (first < 0x80) return at + 2;
    return at + 2 + (first & 0x7F);
  }
  void serve() {
    unsigned char buffer[2048];
    for (;;) {
      sockaddr_storage from{};
      socklen_t from_length = sizeof(from);
      ssize_t got = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                             &from_length);
      if (got <= 0) continue;
      size_t n = static_cast<size_t>(got);
      size_t at = contents(buffer, n, 0);  // message
      if (at == 0 || at + 3 > n) continue;
      at += 3;                                     // version
      size_t community = contents(buffer, n, at);  // community
      if (community == 0 || community + buffer[at + 1] >= n) continue;
      at = community + buffer[at + 1];
      buffer[at] = 0xA2;  // GetResponse
      sendto(fd_, buffer, n, 0, reinterpret_cast<sockaddr*>(&from), from_length);
    }
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

std::vector<std::unique_ptr<PrivateAgent>>& agents() {
  static std::vector<std::unique_ptr<PrivateAgent>> all;
  return all;
}
CannedResponder* canned = nullptr;

uint16_t port_of(int source) {
  return source < 0 ? canned->port() : agents()[static_cast<size_t>(source)]->port();
}

// The calling thread's user and system CPU time in microseconds: the two sides of a GET differ
// mostly in system calls, which the plain CPU column does not separate.
struct ThreadCpu {
  double user_us = 0;
  double system_us = 0;
  static ThreadCpu now() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_utime.tv_sec * 1e6 + static_cast<double>(usage.ru_utime.tv_usec),
            usage.ru_stime.tv_sec * 1e6 + static_cast<double>(usage.ru_stime.tv_usec)};
  }
};

void report_cpu(benchmark::State& state, const ThreadCpu& before) {
  ThreadCpu after = ThreadCpu::now();
  state.counters["user_us"] =
      benchmark::Counter(after.user_us - before.user_us, benchmark::Counter::kAvgIterations);
  state.counters["system_us"] =
      benchmark::Counter(after.system_us - before.system_us, benchmark::Counter::kAvgIterations);
}

// Arg -1: the canned responder; otherwise each thread has the private agent of its index.
void BM_CorvaneGet(benchmark::State& state) {
  int source = state.range(0) < 0 ? -1 : state.thread_index();
  IQarGetData* data = qar_create_get_data(nullptr);
  data->open("127.0.0.1", kAddressIPv4, port_of(source), 1, nullptr, 2000, 1, 0);
  int value = 0;
  int failures = 0;
  ThreadCpu before = ThreadCpu::now();
  for (auto _ : state) {
    data->add_oid(kIfNumber, true);
    if (data->get_integer(&value) != 0) ++failures;
  }
  report_cpu(state, before);
  data->release();
  state.counters["failures"] = failures;
  state.SetItemsProcessed(state.iterations());
}

void BM_NetSnmpGet(benchmark::State& state) {
  int source = static_cast<int>(state.range(0));
  NetSnmpGetter* getter = netsnmp_open(port_of(source));
  if (getter == nullptr) {
    state.SkipWithError("cannot open a Net-SNMP session");
    return;
  }
  int failures = 0;
  ThreadCpu before = ThreadCpu::now();
  for (auto _ : state) {
    // The canned responder echoes a NULL value, which Net-SNMP takes as an answer all the same.
    if (!netsnmp_get(getter, kIfNumberInstance) && source >= 0) ++failures;
  }
  report_cpu(state, before);
  netsnmp_close(getter);
  state.counters["failures"] = failures;
  state.SetItemsProcessed(state.iterations());
}

// The canned responder's GETs, corvane and Net-SNMP in alternating rounds on one CPU: each round
// pair gives a ratio of the calling thread's CPU time (and of wall time), so that the machine's
// load, which moves both sides of a pair alike, drops out of the ratio. Counters: the medians per
// GET, the median ratios and their spread (lowest and highest).
constexpr int kRoundGets = 2000;
constexpr int kRoundPairs = 15;

struct RoundCost {
  double wall_us;
  double cpu_us;
};

template <typename Get>
RoundCost measure_round(Get get) {
  ThreadCpu before = ThreadCpu::now();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRoundGets; ++i) get();
  auto wall = std::chrono::steady_clock::now() - start;
  ThreadCpu after = ThreadCpu::now();
  return {std::chrono::duration<double, std::micro>(wall).count() / kRoundGets,
          (after.user_us + after.system_us - before.user_us - before.system_us) / kRoundGets};
}

// Apart, so that callgrind can count one corvane GET (--toggle-collect='*corvane_canned_get*').
[[gnu::noinline]] int corvane_canned_get(IQarGetData* data) {
  int value = 0;
  data->add_oid(kIfNumber, true);
  return data->get_integer(&value);
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_CannedAlternating(benchmark::State& state) {
  bool pinned = CannedResponder::pin_to_cpu(0);
  IQarGetData* data = qar_create_get_data(nullptr);
  data->open("127.0.0.1", kAddressIPv4, canned->port(), 1, nullptr, 2000, 1, 0);
  NetSnmpGetter* getter = netsnmp_open(canned->port());
  if (getter == nullptr) {
    state.SkipWithError("cannot open a Net-SNMP session");
    data->release();
    return;
  }
  std::vector<double> ours_wall, ours_cpu, theirs_wall, theirs_cpu, cpu_ratio, wall_ratio;
  int failures = 0;
  for (auto _ : state) {
    for (int pair = 0; pair < kRoundPairs; ++pair) {
      RoundCost ours = measure_round([&] { failures += corvane_canned_get(data) != 0; });
      // The responder echoes a NULL value, which Net-SNMP takes as an answer all the same.
      RoundCost theirs = measure_round([&] { netsnmp_get(getter, kIfNumberInstance); });
      ours_wall.push_back(ours.wall_us);
      ours_cpu.push_back(ours.cpu_us);
      theirs_wall.push_back(theirs.wall_us);
      theirs_cpu.push_back(theirs.cpu_us);
      cpu_ratio.push_back(ours.cpu_us / theirs.cpu_us);
      wall_ratio.push_back(ours.wall_us / theirs.wall_us);
    }
  }
  netsnmp_close(getter);
  data->release();
  state.counters["corvane_wall_us"] = median_of(ours_wall);
  state.counters["corvane_cpu_us"] = median_of(ours_cpu);
  state.counters["netsnmp_wall_us"] = median_of(theirs_wall);
  state.counters["netsnmp_cpu_us"] = median_of(theirs_cpu);
  state.counters["cpu_ratio"] = median_of(cpu_ratio);
  state.counters["cpu_ratio_lo"] = *std::min_element(cpu_ratio.begin(), cpu_ratio.end());
  state.counters["cpu_ratio_hi"] = *std::max_element(cpu_ratio.begin(), cpu_ratio.end());
  state.counters["wall_ratio"] = median_of(wall_ratio);
  state.counters["wall_ratio_lo"] = *std::min_element(wall_ratio.begin(), wall_ratio.end());
  state.counters["wall_ratio_hi"] = *std::max_element(wall_ratio.begin(), wall_ratio.end());
  state.counters["pinned"] = pinned ? 1 : 0;
  state.counters["failures"] = failures;
  // The rest of the run is not bound to one CPU, but stays on those it was started on.
  sched_setaffinity(0, sizeof(kStartedCpus), &kStartedCpus);
}

// What a new socket per request costs by itself: the socket, bind, getsockname and close that
// every request of the library makes and a Net-SNMP session makes once.
void BM_SocketLifecycle(benchmark::State& state) {
  ThreadCpu before = ThreadCpu::now();
  for (auto _ : state) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t length = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      state.SkipWithError("socket failed");
    }
    if (fd >= 0) close(fd);
  }
  report_cpu(state, before);
}

// System calls per GET, counted by strace: the program runs itself in its counting mode (below)
// under `strace -f -c`, once without a GET and once with kCountedGets against the canned
// responder, for corvane and for Net-SNMP; the difference per GET of each system call, and their
// sum, are printed and given as counters. Without strace the benchmark is skipped.
constexpr int kCountedGets = 1000;

// The GETs of the counting mode: `which` is "corvane" or "netsnmp".
int run_counted_gets(const std::string& which, uint16_t port, int gets) {
  if (which == "corvane") {
    IQarGetData* data = qar_create_get_data(nullptr);
    data->open("127.0.0.1", kAddressIPv4, port, 1, nullptr, 2000, 1, 0);
    int failures = 0;
    for (int i = 0; i < gets; ++i) failures += corvane_canned_get(data) != 0;
    data->release();
    return failures == 0 ? 0 : 1;
  }
  NetSnmpGetter* getter = netsnmp_open(port);
  if (getter == nullptr) return 1;
  for (int i = 0; i < gets; ++i) netsnmp_get(getter, kIfNumberInstance);
  netsnmp_close(getter);
  return 0;
}

// The calls of each system call in a run of the counting mode; empty when strace cannot run.
std::map<std::string, long> strace_counts(const std::string& which, int gets) {
  char path[] = "/tmp/corvane-strace-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  int code = -1;
  PrivateAgent::run_tool(
      "strace",
      {"-f", "-c", "-U", "name,calls", "-o", path, self,
       "--count-gets=" + which + ":" + std::to_string(canned->port()) + ":" + std::to_string(gets)},
      &code);
  std::map<std::string, long> counts;
  std::ifstream in(path);
  std::string name;
  long calls = 0;
  std::string line;
  while (code == 0 && std::getline(in, line)) {
    std::istringstream fields(line);
    if (fields >> name >> calls && name != "total") counts[name] = calls;
  }
  unlink(path);
  return counts;
}

void BM_SystemCallsPerGet(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* which : {"corvane", "netsnmp"}) {
      std::map<std::string, long> idle = strace_counts(which, 0);
      std::map<std::string, long> busy = strace_counts(which, kCountedGets);
      if (idle.empty() || busy.empty()) {
        state.SkipWithError("strace did not run");
        return;
      }
      double total = 0;
      std::string each;
      for (const auto& [name, calls] : busy) {
        double per_get = static_cast<double>(calls - idle[name]) / kCountedGets;
        if (per_get < 0.01) continue;
        total += per_get;
        char text[64];
        std::snprintf(text, sizeof text, " %s %.2f", name.c_str(), per_get);
        each += text;
      }
      std::fprintf(stderr, "%s: %.2f system calls per GET:%s\n", which, total, each.c_str());
      state.counters[std::string(which) + "_calls"] = total;
    }
  }
}

// CPU time of the finished child processes (snmpwalk), user and system.
ThreadCpu children_cpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return {usage.ru_utime.tv_sec * 1e6 + static_cast<double>(usage.ru_utime.tv_usec),
          usage.ru_stime.tv_sec * 1e6 + static_cast<double>(usage.ru_stime.tv_usec)};
}

void BM_CorvaneWalk(benchmark::State& state) {
  IQarGetData* data = qar_create_get_data(nullptr);
  data->open("127.0.0.1", kAddressIPv4, agents()[0]->port(), 1, nullptr, 3000, 1, 0);
  uint64_t objects = 0;
  ThreadCpu before = ThreadCpu::now();
  for (auto _ : state) {
    IQarPtrList<IQasPdu>* out = qas_create_pdu_list(nullptr);
    data->add_oid("1.3.6.1", false);
    if (data->walk(out, "1.3.6.1") != 0) state.SkipWithError("walk failed");
    objects = out->get_count();
    out->release();
    // The walk leaves its last answer in the object's PDU.
    data->open("127.0.0.1", kAddressIPv4, agents()[0]->port(), 1, nullptr, 3000, 1, 0);
  }
  report_cpu(state, before);
  data->release();
  state.counters["objects"] = static_cast<double>(objects);
}

void BM_Snmpwalk(benchmark::State& state) {
  std::string peer = "127.0.0.1:" + std::to_string(agents()[0]->port());
  double user = 0;
  double system = 0;
  size_t lines = 0;
  for (auto _ : state) {
    ThreadCpu before = children_cpu();
    std::string out = PrivateAgent::run_tool(
        "snmpwalk", {"-v1", "-c", "public", "-On", "-m", "", peer, ".1.3.6.1"});
    ThreadCpu after = children_cpu();
    user += (after.user_us - before.user_us) / 1e3;
    system += (after.system_us - before.system_us) / 1e3;
    lines = 0;
    for (char c : out) lines += c == '\n';
  }
  state.counters["objects"] = static_cast<double>(lines);
  state.counters["snmpwalk_cpu_ms"] =
      benchmark::Counter(user + system, benchmark::Counter::kAvgIterations);
  state.counters["snmpwalk_user_ms"] = benchmark::Counter(user, benchmark::Counter::kAvgIterations);
  state.counters["snmpwalk_system_ms"] =
      benchmark::Counter(system, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_CorvaneGet)->Name("get/corvane/snmpd")->Arg(0)->UseRealTime();
BENCHMARK(BM_NetSnmpGet)->Name("get/netsnmp/snmpd")->Arg(0)->UseRealTime();
BENCHMARK(BM_CorvaneGet)->Name("get/corvane/canned")->Arg(-1)->UseRealTime();
BENCHMARK(BM_CannedAlternating)->Name("get/canned/alternating")->Iterations(1)->UseRealTime();
BENCHMARK(BM_CorvaneWalk)
    ->Name("walk/corvane/full")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Snmpwalk)
    ->Name("walk/snmpwalk/full")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SocketLifecycle)->Name("socket/open_close");
BENCHMARK(BM_SystemCallsPerGet)->Name("get/canned/system_calls")->Iterations(1)->UseRealTime();
BENCHMARK(BM_CorvaneGet)
    ->Name("get/corvane/threads")
    ->Arg(0)
    ->Threads(1)
    ->Threads(kThreads)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The counting mode: --count-gets=<corvane|netsnmp>:<port>:<gets>, nothing else running.
  const std::string kCountMode = "--count-gets=";
  if (argc == 2 && std::string(argv[1]).rfind(kCountMode, 0) == 0) {
    std::istringstream spec(std::string(argv[1]).substr(kCountMode.size()));
    std::string which, port, gets;
    std::getline(spec, which, ':');
    std::getline(spec, port, ':');
    std::getline(spec, gets, ':');
    return run_counted_gets(which, static_cast<uint16_t>(std::stoi(port)), std::stoi(gets));
  }
  benchmark::Initialize(&argc, argv);
  if (!start_ipv4_agents(kThreads, &agents())) return 1;
  CannedResponder responder;
  canned = &responder;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  agents().clear();
  return 0;
}
