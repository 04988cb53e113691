#include "platform/winbase.h"

#include "platform/kernel_object.h"
#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"
#include "platform/setup/wide_text.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

struct Processes {
  std::mutex lock;
  std::vector<QarPlatProcessRecord> records;
  DWORD fail_error = 0;
  bool run_real = false;
  DWORD next_id = 4000;
};

Processes& processes() {
  static Processes instance;
  return instance;
}

// A started program; a recorded one has already ended, a real one ends when its child does.
class QarProcess : public QarKernelObject {
 public:
  QarProcess(std::string program, pid_t pid)
      : program_(std::move(program)), pid_(pid), ended_(pid == 0) {}
  ~QarProcess() override {
    if (!ended_) waitpid(pid_, nullptr, WNOHANG);
  }

  DWORD wait(DWORD milliseconds) override {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ended_) {
      pid_t reaped = waitpid(pid_, nullptr, milliseconds == INFINITE ? 0 : WNOHANG);
      if (reaped == pid_ || (reaped < 0 && errno != EINTR)) {
        ended_ = true;
        break;
      }
      if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline)
        return WAIT_TIMEOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!reported_) {
      reported_ = true;
      qarplat_log_event("wait " + program_);
    }
    return WAIT_OBJECT_0;
  }

 private:
  std::string program_;
  pid_t pid_;
  bool ended_;
  bool reported_ = false;
};

class QarThreadOfProcess : public QarKernelObject {
 public:
  DWORD wait(DWORD) override { return WAIT_OBJECT_0; }
};

// The program the platform would run: the named one, else the command line's first token.
std::u16string program_of(LPCWSTR application, LPCWSTR command_line) {
  if (application != nullptr) return application;
  std::u16string line = qarplat_wide(command_line);
  if (!line.empty() && line.front() == u'"') {
    size_t close = line.find(u'"', 1);
    return line.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
  }
  return line.substr(0, line.find_first_of(u" \t"));
}

pid_t spawn(const std::string& host_program, const std::string& command_line) {
  if (host_program.empty() || access(host_program.c_str(), X_OK) != 0) return -1;
  std::string arg0 = host_program;
  std::string arg1 = command_line;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, host_program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line,
                    LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                    LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_information) {
  if ((application_name == nullptr && command_line == nullptr) || startup_info == nullptr ||
      process_information == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string program = program_of(application_name, command_line);
  std::string line = qarplat_to_utf8(qarplat_wide(command_line));
  DWORD fail_error = 0;
  bool run_real = false;
  DWORD id = 0;
  {
    Processes& p = processes();
    std::lock_guard guard(p.lock);
    p.records.push_back(QarPlatProcessRecord{
        qarplat_wide(application_name), qarplat_wide(command_line), creation_flags, inherit_handles,
        startup_info->cb, process_attributes != nullptr || thread_attributes != nullptr,
        environment != nullptr, current_directory != nullptr});
    fail_error = p.fail_error;
    run_real = p.run_real;
    id = p.next_id += 4;
  }
  qarplat_log_event("launch " + line);
  if (fail_error != 0) {
    SetLastError(fail_error);
    return FALSE;
  }
  pid_t pid = 0;
  if (run_real) {
    std::string host_program = qarplat_map_path(program.c_str());
    pid = spawn(host_program, line);
    if (pid < 0) {
      SetLastError(qarplat_not_found_error(host_program));
      return FALSE;
    }
  }
  process_information->hProcess =
      qarplat_open_handle(new QarProcess(qarplat_to_utf8(program), pid));
  process_information->hThread = qarplat_open_handle(new QarThreadOfProcess);
  process_information->dwProcessId = pid != 0 ? static_cast<DWORD>(pid) : id;
  process_information->dwThreadId = id + 1;
  return TRUE;
}

void GetStartupInfoW(LPSTARTUPINFOW startup_info) {
  if (startup_info == nullptr) return;
  *startup_info = STARTUPINFOW{};
  startup_info->cb = sizeof(STARTUPINFOW);
}

std::vector<QarPlatProcessRecord> qarplat_processes() {
  Processes& p = processes();
  std::lock_guard guard(p.lock);
  return p.records;
}

void qarplat_process_fail(DWORD error) {
  Processes& p = processes();
  std::lock_guard guard(p.lock);
  p.fail_error = error;
}

void qarplat_process_run_real(bool run) {
  Processes& p = processes();
  std::lock_guard guard(p.lock);
  p.run_real = run;
}

void qarplat_processes_reset() {
  Processes& p = processes();
  std::lock_guard guard(p.lock);
  p.records.clear();
  p.fail_error = 0;
  p.run_real = false;
}
