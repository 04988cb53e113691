#include "snmp/v3/v3_worker_program.h"

#include "platform/process/child_process.h"

#include <cstring>

namespace {

#ifdef _WIN32
constexpr char kWorkerProgram[] = "corvane\\corvane-v3-worker.exe";
constexpr char kPathSeparators[] = "\\/";
#else
constexpr char kWorkerProgram[] = "corvane/corvane-v3-worker";
constexpr char kPathSeparators[] = "/";
#endif
constexpr size_t kMaxPath = 4096;

// Plain storage, so that nothing of it is destroyed before a late operation of an exiting host.
char g_installed[kMaxPath];

bool fix_installed() {
  std::string module;
  if (!QarModuleFileOf(reinterpret_cast<const void*>(&fix_installed), &module)) return false;
  size_t slash = module.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return false;
  const std::string program = module.substr(0, slash + 1) + kWorkerProgram;
  if (program.size() >= kMaxPath) return false;
  std::memcpy(g_installed, program.c_str(), program.size() + 1);
  return true;
}

// Fixed while the library loads: the host may change directory later.
[[maybe_unused]] const bool g_fixed_at_load = fix_installed();

}  // namespace

// Written once while the library loads, before any operation can read it: no lock.
std::string qas_v3_worker_program() { return g_installed; }
