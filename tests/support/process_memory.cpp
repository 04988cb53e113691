#include "support/process_memory.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr unsigned long long kLargestMapping = 1ull << 30;

struct Mapping {
  unsigned long long start;
  unsigned long long end;
};

std::vector<Mapping> writable_mappings(pid_t pid) {
  std::vector<Mapping> out;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w' || end - start > kLargestMapping) continue;
    out.push_back({start, end});
  }
  return out;
}

}  // namespace

std::vector<long> count_in_process_memory(pid_t pid, const std::vector<std::string>& patterns,
                                          std::string* why) {
  std::vector<Mapping> mappings = writable_mappings(pid);
  if (mappings.empty()) {
    *why = "no writable mapping listed for process " + std::to_string(pid);
    return {};
  }
  int fd = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (fd < 0) {
    *why = std::string("cannot open its /proc/pid/mem: ") + std::strerror(errno);
    return {};
  }
  std::vector<long> found(patterns.size(), 0);
  size_t read_any = 0;
  std::vector<char> buffer;
  for (const Mapping& m : mappings) {
    buffer.resize(m.end - m.start);
    ssize_t got = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(m.start));
    if (got <= 0) continue;
    read_any += static_cast<size_t>(got);
    const char* end = buffer.data() + got;
    for (size_t i = 0; i < patterns.size(); ++i) {
      const std::string& pattern = patterns[i];
      const char* at = buffer.data();
      while ((at = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at),
                                                   pattern.data(), pattern.size()))) != nullptr) {
        ++found[i];
        ++at;
      }
    }
  }
  close(fd);
  if (read_any == 0) {
    *why = "none of its writable mappings could be read";
    return {};
  }
  return found;
}

int readable_without_ptrace_capability(pid_t pid, std::string* why) {
  int result = -1;
  // Capabilities belong to each thread: only this one gives CAP_SYS_PTRACE up, for good.
  std::thread probe([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
      *why = std::string("capget: ") + std::strerror(errno);
      return;
    }
    data[CAP_SYS_PTRACE / 32].effective &= ~(1u << (CAP_SYS_PTRACE % 32));
    if (syscall(SYS_capset, &header, data) != 0) {
      *why = std::string("capset: ") + std::strerror(errno);
      return;
    }
    // Address 0 never reads: a process that may be read answers EFAULT, one that may not EPERM.
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{nullptr, 1};
    errno = 0;
    process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (errno == EPERM) {
      result = 0;
    } else if (errno == EFAULT) {
      result = 1;
    } else {
      *why = std::string("process_vm_readv: ") + std::strerror(errno);
    }
  });
  probe.join();
  return result;
}
