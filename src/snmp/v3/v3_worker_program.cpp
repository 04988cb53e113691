#include "snmp/v3/v3_worker_program.h"

#include "platform/process/child_process.h"

#include <cstring>
#include <mutex>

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
std::mutex g_lock;
char g_installed[kMaxPath];
char g_chosen[kMaxPath];

void copy_path(char (&to)[kMaxPath], const std::string& from) {
  to[0] = '\0';
  if (from.size() < kMaxPath) std::memcpy(to, from.c_str(), from.size() + 1);
}

bool fix_installed() {
  std::string module;
  if (!QarModuleFileOf(reinterpret_cast<const void*>(&fix_installed), &module)) return false;
  size_t slash = module.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return false;
  copy_path(g_installed, module.substr(0, slash + 1) + kWorkerProgram);
  return true;
}

// Fixed while the library loads: the host may change directory later.
[[maybe_unused]] const bool g_fixed_at_load = fix_installed();

}  // namespace

std::string qas_v3_worker_program() {
  std::lock_guard guard(g_lock);
  return g_chosen[0] != '\0' ? g_chosen : g_installed;
}

void qas_v3_set_worker_program(const char* path) {
  std::lock_guard guard(g_lock);
  copy_path(g_chosen, path == nullptr ? "" : path);
}
