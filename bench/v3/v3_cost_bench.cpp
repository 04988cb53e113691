// One SNMPv3 GET through libcorvane.so and the public headers, as a host makes it, beside stock
// Net-SNMP (the Debian library and its snmpget, nothing of corvane linked into them) doing the same
// against the same private agent, in rounds that alternate: corvane, a new Net-SNMP session per
// GET, one persistent Net-SNMP session, the snmpget command, corvane again, ...
//
// CPU time is all the process time the GET costs on this machine, the agent's left out: for
// corvane the host process (every thread) plus its worker processes (their schedstat, and their
// rusage once reaped); for Net-SNMP this process; for snmpget the child's rusage. Each round gives
// a ratio corvane / form; the table shows medians and the spread of the ratios (lowest-highest).
//
//   v3_bench [rounds]                     (default 9)
//   v3_bench corvane USER BINDINGS COUNT  corvane's GETs alone, for a profiler (callgrind with
//                                         --trace-children=yes sees the worker too)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "process_cpu.h"
#include "support/host_objects.h"
#include "support/private_agent.h"
#include "support/stock_session.h"

extern char** environ;

namespace {

constexpr const char* kAuthPass = "authpass123";
constexpr const char* kPrivPass = "privpass123";
constexpr const char* kLocation = "1.3.6.1.2.1.1.6.0";
constexpr const char* kContact = "1.3.6.1.2.1.1.4.0";

struct Profile {
  const char* name;  // the agent's user
  int level;         // corvane's codes
  int auth;
  int priv;
  const char* level_flag;
  const char* auth_flag;
  const char* priv_flag;
};

const Profile kProfiles[] = {
    {"shaaes", kAuthPriv, kAuthSha, kPrivAes, "authPriv", "SHA", "AES"},
    {"md5des", kAuthPriv, kAuthMd5, kPrivDes, "authPriv", "MD5", "DES"},
    {"noauthuser", kNoAuthNoPriv, 0, 0, "noAuthNoPriv", nullptr, nullptr},
};

// sysLocation.0 and sysContact.0 in turn (about 150 characters each): 8 give a reply of ~1.3 KB.
std::vector<std::string> oids(int bindings) {
  std::vector<std::string> out;
  for (int i = 0; i < bindings; ++i) out.push_back(i % 2 == 0 ? kLocation : kContact);
  return out;
}

// --- CPU time ---

// The host's and its workers' time; the agent's is left out.
int64_t all_cpu_ns() {
  ProcessCpu cpu = process_cpu();
  return cpu.host_ns + cpu.workers_ns;
}

// --- The forms ---

bool corvane_get(uint16_t port, const Profile& p, int bindings) {
  QarUsmParams usm{p.name, p.level, p.auth, p.priv, kAuthPass, kPrivPass, nullptr};
  Device d;
  if (d.data == nullptr || d->open("127.0.0.1", kAddressIPv4, port, 2, &usm, 2000, 1, 0) != kOk)
    return false;
  for (const std::string& oid : oids(bindings)) {
    if (d->add_oid(oid.c_str(), false) != kOk) return false;
  }
  char text[kQarMaxStringLength + 1];
  return d->get_string(text) == kOk;
}

StockUser stock_user(const Profile& p) {
  return {p.name, p.level != kNoAuthNoPriv, p.auth == kAuthSha, p.priv == kPrivAes, kAuthPass,
          kPrivPass};
}

void* netsnmp_open(const std::string& peer, const Profile& p) {
  return stock_open(peer, stock_user(p));
}

bool netsnmp_get(void* handle, int bindings) { return stock_get(handle, oids(bindings)); }

bool netsnmp_new_session_get(const std::string& peer, const Profile& p, int bindings) {
  void* handle = netsnmp_open(peer, p);
  if (handle == nullptr) return false;
  bool ok = netsnmp_get(handle, bindings);
  snmp_sess_close(handle);
  return ok;
}

bool snmpget(uint16_t port, const Profile& p, int bindings) {
  std::vector<std::string> args = {"snmpget", "-v3", "-u", p.name, "-l", p.level_flag,
                                   "-On",     "-Oq", "-r1", "-t2"};
  if (p.auth_flag != nullptr) args.insert(args.end(), {"-a", p.auth_flag, "-A", kAuthPass});
  if (p.priv_flag != nullptr) args.insert(args.end(), {"-x", p.priv_flag, "-X", kPrivPass});
  args.push_back("127.0.0.1:" + std::to_string(port));
  for (const std::string& oid : oids(bindings)) args.push_back(oid);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"MIBS=", "MIBDIRS=/nonexistent", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "snmpget", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- Rounds ---

struct Form {
  const char* name;
  int ops;  // per round
  std::function<bool()> get;
};

struct Sample {
  double wall_ms;
  double cpu_ms;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool run_round(const Form& form, Sample* out) {
  int64_t cpu_before = all_cpu_ns();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < form.ops; ++i) {
    if (!form.get()) return false;
  }
  auto wall = std::chrono::steady_clock::now() - start;
  int64_t cpu = all_cpu_ns() - cpu_before;
  out->wall_ms = std::chrono::duration<double, std::milli>(wall).count() / form.ops;
  out->cpu_ms = cpu / 1e6 / form.ops;
  return true;
}

double load_average() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  PrivateAgent agent;
  if (!agent.start()) {
    std::fprintf(stderr, "no private agent: %s\n", agent.why().c_str());
    return 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "corvane") == 0) {
    for (const Profile& p : kProfiles) {
      if (std::strcmp(p.name, argv[2]) != 0) continue;
      const int bindings = std::atoi(argv[3]);
      const int count = std::atoi(argv[4]);
      // The first GET starts the worker; the CPU time printed is that of the others.
      if (!corvane_get(agent.port(), p, bindings)) return 1;
      const int64_t cpu_before = all_cpu_ns();
      for (int i = count - 1; i > 0; --i) {
        if (!corvane_get(agent.port(), p, bindings)) return 1;
      }
      if (count > 1) std::printf("%.1f\n", (all_cpu_ns() - cpu_before) / 1e3 / (count - 1));
      return 0;
    }
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  stock_init("v3bench");
  const uint16_t port = agent.port();
  const std::string peer = "udp:127.0.0.1:" + std::to_string(port);
  std::printf("load average at start %.1f, %d rounds\n\n", load_average(), rounds);
  std::printf("| user | bindings | form | wall ms | CPU ms | corvane CPU / form (median, spread) |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const Profile& p : kProfiles) {
    for (int bindings : {1, 8}) {
      void* persistent = netsnmp_open(peer, p);
      if (persistent == nullptr) {
        std::fprintf(stderr, "%s: no Net-SNMP session\n", p.name);
        return 1;
      }
      const Form forms[] = {
          // As many GETs as the persistent session's round: the first GETs after a pause cost
          // more (caches, the processor's clock), and that weighed ten times more on 200.
          {"corvane", 2000, [&] { return corvane_get(port, p, bindings); }},
          {"Net-SNMP, new session per GET", 100,
           [&] { return netsnmp_new_session_get(peer, p, bindings); }},
          {"Net-SNMP, persistent session", 2000, [&] { return netsnmp_get(persistent, bindings); }},
          {"snmpget", 20, [&] { return snmpget(port, p, bindings); }},
      };
      // A warm-up: the worker started, the caches of both sides filled.
      for (const Form& form : forms) {
        Sample ignored;
        Form once{form.name, 5, form.get};
        if (!run_round(once, &ignored)) {
          std::fprintf(stderr, "%s, %d bindings, %s: GET failed\n", p.name, bindings, form.name);
          return 1;
        }
      }
      std::map<const char*, std::vector<Sample>> samples;
      for (int r = 0; r < rounds; ++r) {
        for (const Form& form : forms) {
          Sample s{};
          if (!run_round(form, &s)) {
            std::fprintf(stderr, "%s: GET failed\n", form.name);
            return 1;
          }
          samples[form.name].push_back(s);
        }
      }
      snmp_sess_close(persistent);
      const std::vector<Sample>& ours = samples[forms[0].name];
      for (const Form& form : forms) {
        const std::vector<Sample>& theirs = samples[form.name];
        std::vector<double> wall, cpu, ratio;
        for (size_t r = 0; r < theirs.size(); ++r) {
          wall.push_back(theirs[r].wall_ms);
          cpu.push_back(theirs[r].cpu_ms);
          ratio.push_back(ours[r].cpu_ms / theirs[r].cpu_ms);
        }
        std::printf("| %s | %d | %s | %.3f | %.3f |", p.name, bindings, form.name, median(wall),
                    median(cpu));
        if (&form != &forms[0]) {
          std::printf(" %.2fx (%.2f-%.2f) |\n", median(ratio),
                      *std::min_element(ratio.begin(), ratio.end()),
                      *std::max_element(ratio.begin(), ratio.end()));
        } else {
          std::printf(" |\n");
        }
      }
      std::fflush(stdout);
    }
  }
  std::printf("\nload average at end %.1f\n", load_average());
  return 0;
}
