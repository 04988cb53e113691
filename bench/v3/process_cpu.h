// CPU time of this process and of its live children, by program: the host (every thread of this
// process), its SNMPv3 workers and the private agents it started. A live child's time is the sum
// of its threads' schedstat; children already reaped count through RUSAGE_CHILDREN, added to the
// workers (the agents live as long as the benchmark).
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

struct ProcessCpu {
  int64_t host_ns = 0;
  int64_t workers_ns = 0;
  int64_t agents_ns = 0;
  int64_t total_ns() const { return host_ns + workers_ns + agents_ns; }
};

inline int64_t rusage_total_ns(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ns = [](const timeval& tv) {
    return static_cast<int64_t>(tv.tv_sec) * 1000000000 + static_cast<int64_t>(tv.tv_usec) * 1000;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The time on CPU of every thread of process `dir` (/proc/PID).
inline int64_t threads_on_cpu_ns(const std::string& dir) {
  int64_t total = 0;
  if (DIR* tasks = opendir((dir + "/task").c_str())) {
    while (dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream schedstat(dir + "/task/" + task->d_name + "/schedstat");
      int64_t on_cpu = 0;
      if (schedstat >> on_cpu) total += on_cpu;
    }
    closedir(tasks);
  }
  return total;
}

inline ProcessCpu process_cpu() {
  ProcessCpu cpu;
  cpu.host_ns = rusage_total_ns(RUSAGE_SELF);
  cpu.workers_ns = rusage_total_ns(RUSAGE_CHILDREN);
  const std::string self = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return cpu;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    std::ifstream stat(dir + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) != 2 ||
        std::to_string(parent) != self)
      continue;
    if (line.find("(corvane-v3-work") != std::string::npos) {
      cpu.workers_ns += threads_on_cpu_ns(dir);
    } else if (line.find("(snmpd)") != std::string::npos) {
      cpu.agents_ns += threads_on_cpu_ns(dir);
    }
  }
  closedir(proc);
  return cpu;
}

// The machine's CPU time, busy and in all, from /proc/stat (every process's, not only ours), in
// clock ticks.
struct MachineCpu {
  int64_t busy = 0;
  int64_t total = 0;
};

inline MachineCpu machine_cpu() {
  MachineCpu out;
  std::ifstream stat("/proc/stat");
  std::string name;
  stat >> name;
  int64_t value = 0;
  for (int field = 0; field < 8 && stat >> value; ++field) {
    out.total += value;
    // idle and iowait
    if (field != 3 && field != 4) out.busy += value;
  }
  return out;
}

// The share of the machine's CPU time that was busy between two readings.
inline double busy_share(const MachineCpu& before, const MachineCpu& after) {
  const int64_t ticks = after.total - before.total;
  return ticks > 0 ? static_cast<double>(after.busy - before.busy) / static_cast<double>(ticks) : 0;
}
