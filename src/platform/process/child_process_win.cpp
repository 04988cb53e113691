// The Windows form of the child process layer. The channel is a duplex named pipe opened for
// overlapped I/O at both ends, so that every read and write can wait with a deadline; the child
// finds its end as its standard input. Workers run in a job that ends them when the host ends.
#include "platform/process/child_process.h"

#include "platform/module_life.h"

#include <windows.h>

#include <aclapi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr DWORD kClosedPollMs = 100;

// The events that QarChannelShut sets, one a channel, kept for the program's life: a worker has
// one channel.
HANDLE shut_event_of(int channel) {
  static std::mutex lock;
  static auto* events = new std::map<int, HANDLE>;
  std::lock_guard guard(lock);
  HANDLE& event = (*events)[channel];
  if (event == nullptr) event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

HANDLE handle_of(int channel) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(channel)); }

// Handles are 32-bit values even in 64-bit processes, so that they can be passed between them.
int channel_of(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// One argument as CommandLineToArgvW and the C run-time read it back.
void append_argument(std::wstring* line, const std::wstring& argument) {
  if (!line->empty()) line->push_back(L' ');
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line->append(argument);
    return;
  }
  line->push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

// The job every worker runs in; closed by the system when the host ends, which ends the workers.
// An unloaded library closes it itself, with the limit lifted first, so that the workers it let go
// leave on their own and a host that loads the library again collects no jobs.
class WorkerJob {
 public:
  WorkerJob() : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (job_ == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(job_);
      job_ = nullptr;
    }
  }
  ~WorkerJob() {
    if (job_ == nullptr || !QarModuleEndsClean() || QarProcessExiting()) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION none{};
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &none, sizeof none);
    CloseHandle(job_);
  }
  WorkerJob(const WorkerJob&) = delete;
  WorkerJob& operator=(const WorkerJob&) = delete;

  HANDLE get() const { return job_; }

 private:
  HANDLE job_;
};

HANDLE worker_job() {
  static WorkerJob job;
  return job.get();
}

// Both ends of a new pipe; the child's end inheritable.
bool create_channel(HANDLE* host_end, HANDLE* child_end) {
  static LONG serial = 0;
  wchar_t name[96];
  wsprintfW(name, L"\\\\.\\pipe\\corvane-%lu-%ld", GetCurrentProcessId(),
            InterlockedIncrement(&serial));
  constexpr DWORD kBuffer = 64 * 1024;
  *host_end = CreateNamedPipeW(
      name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBuffer,
      kBuffer, 0, nullptr);
  if (*host_end == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  *child_end = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
  if (*child_end == INVALID_HANDLE_VALUE) {
    CloseHandle(*host_end);
    return false;
  }
  return true;
}

DWORD wait_budget(int64_t deadline) {
  if (deadline < 0) return INFINITE;
  int64_t left = deadline - QarChannelClock();
  return left <= 0 ? 0 : (left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left));
}

// One overlapped read or write of at most `length` bytes. *done: the bytes moved; false when the
// pipe failed or its other end is gone; *timed_out when the deadline passed first.
bool transfer(HANDLE pipe, bool write, void* data, DWORD length, int64_t deadline, DWORD* done,
              bool* timed_out) {
  *done = 0;
  *timed_out = false;
  OVERLAPPED request{};
  request.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (request.hEvent == nullptr) return false;
  BOOL started = write ? WriteFile(pipe, data, length, nullptr, &request)
                       : ReadFile(pipe, data, length, nullptr, &request);
  bool ok = started || GetLastError() == ERROR_IO_PENDING;
  if (ok && !started &&
      WaitForSingleObject(request.hEvent, wait_budget(deadline)) != WAIT_OBJECT_0) {
    // The request may still complete between the wait and the cancel: what it moved counts.
    CancelIoEx(pipe, &request);
    *timed_out = true;
  }
  if (ok) {
    ok = GetOverlappedResult(pipe, &request, done, TRUE) != FALSE;
    if (ok && *done > 0) *timed_out = false;
    if (!ok && GetLastError() == ERROR_OPERATION_ABORTED) ok = true;
  }
  CloseHandle(request.hEvent);
  return ok;
}

QarChannelResult move_all(int channel, bool write, char* next, size_t length, int64_t deadline) {
  while (length > 0) {
    DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
    DWORD done = 0;
    bool timed_out = false;
    if (!transfer(handle_of(channel), write, next, chunk, deadline, &done, &timed_out))
      return kQarChannelClosed;
    if (timed_out) return kQarChannelTimedOut;
    if (done == 0) return kQarChannelClosed;
    next += done;
    length -= done;
  }
  return kQarChannelOk;
}

}  // namespace

int64_t QarChannelClock() { return static_cast<int64_t>(GetTickCount64()); }

bool QarStartChildProcess(const char* path, const char* const* arguments,
                          const char* const* environment, bool share_error_output,
                          QarChildProcess* out) {
  if (path == nullptr || arguments == nullptr || environment == nullptr || out == nullptr)
    return false;
  // The child's own environment block; Winsock and CryptoAPI need SystemRoot, so it always goes.
  std::wstring environment_block;
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    environment_block += wide(*entry);
    environment_block.push_back(L'\0');
  }
  if (const char* system_root = std::getenv("SystemRoot")) {
    environment_block += wide(std::string("SystemRoot=") + system_root);
    environment_block.push_back(L'\0');
  }
  environment_block.push_back(L'\0');
  std::wstring command_line;
  for (const char* const* argument = arguments; *argument != nullptr; ++argument)
    append_argument(&command_line, wide(*argument));
  HANDLE host_end = INVALID_HANDLE_VALUE;
  HANDLE child_end = INVALID_HANDLE_VALUE;
  if (!create_channel(&host_end, &child_end)) return false;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE null_device =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE error_output = null_device;
  if (share_error_output &&
      !DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                       &error_output, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
    error_output = null_device;
  }

  // The child inherits these handles and no other, whatever else of the host is inheritable.
  HANDLE inherited[3] = {child_end, null_device, error_output};
  DWORD inherited_count = error_output == null_device ? 2 : 3;
  SIZE_T attribute_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::string attribute_space(attribute_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_space.data());
  bool started = null_device != INVALID_HANDLE_VALUE &&
                 InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size);
  PROCESS_INFORMATION process{};
  if (started) {
    started = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                        inherited_count * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_end;
    startup.StartupInfo.hStdOutput = null_device;
    startup.StartupInfo.hStdError = error_output;
    startup.lpAttributeList = attributes;
    // Suspended until it is in the job, so that no part of it runs outside.
    started = started &&
              CreateProcessW(wide(path).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT |
                                 CREATE_UNICODE_ENVIRONMENT,
                             environment_block.data(), nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(attributes);
  }
  CloseHandle(child_end);
  if (error_output != null_device) CloseHandle(error_output);
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
  if (!started) {
    CloseHandle(host_end);
    return false;
  }
  HANDLE job = worker_job();
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  out->handle = channel_of(process.hProcess);
  out->process_id = static_cast<int>(process.dwProcessId);
  out->channel = channel_of(host_end);
  return true;
}

QarChannelResult QarChannelWrite(int channel, const void* data, size_t length, int64_t deadline) {
  return move_all(channel, true, static_cast<char*>(const_cast<void*>(data)), length, deadline);
}

QarChannelResult QarChannelRead(int channel, void* data, size_t length, int64_t deadline) {
  return move_all(channel, false, static_cast<char*>(data), length, deadline);
}

bool QarChannelReadable(int channel) {
  DWORD available = 0;
  // Fails with ERROR_BROKEN_PIPE once the other end is gone.
  if (!PeekNamedPipe(handle_of(channel), nullptr, 0, nullptr, &available, nullptr)) return true;
  return available > 0;
}

void QarChannelWaitClosed(int channel) {
  HANDLE shut = shut_event_of(channel);
  // A pipe tells that its other end is gone only to an operation on it, so it is asked now and
  // then. (Wine's PeekNamedPipe does not report it: there the worker ends with its host's job.)
  while (shut != nullptr && WaitForSingleObject(shut, kClosedPollMs) == WAIT_TIMEOUT) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle_of(channel), nullptr, 0, nullptr, &available, nullptr) &&
        GetLastError() != ERROR_IO_PENDING) {
      return;
    }
  }
}

void QarChannelShut(int channel) {
  HANDLE shut = shut_event_of(channel);
  if (shut != nullptr) SetEvent(shut);
}

void QarCloseChannel(int channel) {
  if (channel >= 0 && channel != channel_of(INVALID_HANDLE_VALUE)) CloseHandle(handle_of(channel));
}

int QarChildChannel() { return channel_of(GetStdHandle(STD_INPUT_HANDLE)); }

void QarKeepMemoryPrivate() {
  // An empty access list: handles opened before (the host's) keep their rights, and a new one
  // for reading memory needs SeDebugPrivilege.
  ACL empty;
  if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return;
  SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                  nullptr, &empty, nullptr);
  // No fault report, which would carry a dump of the process.
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
}

void QarKillChildProcess(const QarChildProcess& child) {
  if (child.handle >= 0) TerminateProcess(handle_of(child.handle), kQarChildKilledExitCode);
}

bool QarWaitChildProcess(QarChildProcess* child, int wait_ms, int* exit_code) {
  if (child->handle < 0) {
    if (exit_code != nullptr) *exit_code = 0;
    return true;
  }
  HANDLE process = handle_of(child->handle);
  if (WaitForSingleObject(process, wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms)) !=
      WAIT_OBJECT_0) {
    return false;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  if (exit_code != nullptr) *exit_code = static_cast<int>(code);
  CloseHandle(process);
  child->handle = -1;
  return true;
}

void QarForgetChildProcess(QarChildProcess* child) {
  QarCloseChannel(child->channel);
  child->channel = -1;
  if (child->handle >= 0) CloseHandle(handle_of(child->handle));
  child->handle = -1;
}

bool QarModuleFileOf(const void* address, std::string* path) {
  HMODULE module = nullptr;
  if (path == nullptr || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                             static_cast<LPCWSTR>(address), &module)) {
    return false;
  }
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return false;
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);
  }
  *path = narrow(name);
  return true;
}

bool QarOnFork(void (*)(), void (*)(), void (*)()) { return true; }

bool QarIsTrustedProgram(const char* path, std::string* why) {
  DWORD attributes =
      path != nullptr ? GetFileAttributesW(wide(path).c_str()) : INVALID_FILE_ATTRIBUTES;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return true;
  if (why != nullptr) *why = "it is missing or cannot be run";
  return false;
}
