/*
 * Binds the socket library's entry points by name into the namespace's function pointers, once per
 * process. load() checks a published module handle, takes the binding lock, loads one of two
 * libraries and lets set_api fill the pointers from three tables; a failed binding clears every
 * pointer and frees the module. The start-up wrappers load first and then call WSAStartup, and the
 * optional name-service entries decide the extended-API flag.
 */
#include "net/nqar_socket_api.h"
#include "net/nqar_socket_api_state.h"

#include "corvane/qar_status.h"
#include "platform/module_life.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/log/qar_trace_scope.h"
#include "runtime/qar_module.h"
#include "runtime/sync/qar_scoped_lock.h"

#include <atomic>
#include <cstring>

namespace NQarSocketAPI {

LPFN_WSASTARTUP WSAStartup = nullptr;
LPFN_WSACLEANUP WSACleanup = nullptr;
LPFN_WSAGETLASTERROR WSAGetLastError = nullptr;
LPFN_SOCKET socket = nullptr;
LPFN_BIND bind = nullptr;
LPFN_HTONS htons = nullptr;
LPFN_NTOHS ntohs = nullptr;
LPFN_GETSOCKNAME getsockname = nullptr;
LPFN_GETHOSTNAME gethostname = nullptr;
LPFN_GETHOSTBYNAME gethostbyname = nullptr;
LPFN_GETSOCKOPT getsockopt = nullptr;
LPFN_SETSOCKOPT setsockopt = nullptr;
LPFN_INET_ADDR inet_addr = nullptr;
LPFN_INET_NTOA inet_ntoa = nullptr;
LPFN_SENDTO sendto = nullptr;
LPFN_RECVFROM recvfrom = nullptr;
LPFN_SELECT select = nullptr;
LPFN_CLOSESOCKET closesocket = nullptr;
LPFN_GETHOSTBYADDR gethostbyaddr = nullptr;
LPFN_GETSERVBYNAME getservbyname = nullptr;
LPFN_GETADDRINFO getaddrinfo = nullptr;
LPFN_GETNAMEINFO getnameinfo = nullptr;
LPFN_FREEADDRINFO freeaddrinfo = nullptr;
LPFN_WSAIOCTL WSAIoctl = nullptr;

namespace {

// Where a bound entry point goes; every pointer above has the size of a FARPROC.
struct ApiEntry {
  // The address of one of the pointers above, written through store().
  void* where;
  const char* name;
};

// clang-format off
const ApiEntry kRequiredSocketApi[] = {
    {&WSAStartup, "WSAStartup"},   {&WSACleanup, "WSACleanup"},     {&WSAGetLastError, "WSAGetLastError"},
    {&socket, "socket"},           {&bind, "bind"},                 {&htons, "htons"},
    {&ntohs, "ntohs"},             {&getsockname, "getsockname"},   {&gethostname, "gethostname"},
    {&gethostbyname, "gethostbyname"}, {&getsockopt, "getsockopt"}, {&setsockopt, "setsockopt"},
    {&inet_addr, "inet_addr"},     {&inet_ntoa, "inet_ntoa"},       {&sendto, "sendto"},
    {&recvfrom, "recvfrom"},       {&select, "select"},             {&closesocket, "closesocket"},
    {&gethostbyaddr, "gethostbyaddr"}, {&getservbyname, "getservbyname"}, {nullptr, nullptr},
};

// If any of these is absent, the binding still works but has no extended API; entries after the
// missing one are not looked up.
const ApiEntry kOptionalSocketApi[] = {
    {&getaddrinfo, "getaddrinfo"}, {&getnameinfo, "getnameinfo"}, {&freeaddrinfo, "freeaddrinfo"}, {nullptr, nullptr},
};

// Bound when present; it decides nothing about the extended API.
const ApiEntry kSocketControlApi[] = {{&WSAIoctl, "WSAIoctl"}, {nullptr, nullptr}};
// clang-format on

static_assert(sizeof(LPFN_SOCKET) == sizeof(FARPROC) &&
              sizeof(LPFN_GETADDRINFO) == sizeof(FARPROC));

// Copies the FARPROC's bits into the pointer, whose size the static_assert above checks, instead
// of casting between function pointer types.
void store(const ApiEntry& entry, FARPROC proc) { std::memcpy(entry.where, &proc, sizeof(proc)); }

void log_get_proc_failure(const char* name, DWORD error) {
  socket_logger.get()->log(kLogError,
                           "[NQarSocketAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d",
                           name, static_cast<int>(error));
}

int startup(WORD version, const char* failure_format) {
  int status = load();
  if (status != kOk) return status;
  WSADATA data;  // filled by WSAStartup and not kept
  // The load() above is what binds WSAStartup; the filled WSADATA is discarded.
  int result = WSAStartup(version, &data);
  if (result != 0) {
    // WSAStartup reports through its result, not through the last error.
    socket_logger.get()->log(kLogError, failure_format, result);
    return kErrFailed;
  }
  return kOk;
}

}  // namespace

namespace state {

// In this order, so that the module is freed at unload before the lock goes.
QarModuleObject<QarCriticalSection> binding_lock;
QarModuleObject<QarModuleHolder> socket_module;
constinit std::atomic<HMODULE> loaded{nullptr};
constinit std::atomic<bool> extended_api{false};

void clear_pointers() {
  // Each loop stops at the sentinel entry whose name is null.
  for (const ApiEntry* entry = kRequiredSocketApi; entry->name != nullptr; ++entry)
    store(*entry, nullptr);
  for (const ApiEntry* entry = kOptionalSocketApi; entry->name != nullptr; ++entry)
    store(*entry, nullptr);
  for (const ApiEntry* entry = kSocketControlApi; entry->name != nullptr; ++entry)
    store(*entry, nullptr);
}

}  // namespace state

int load() {
  // Checked without the lock for the common case, then again under it, so two threads that race
  // here bind only once.
  if (state::loaded.load(std::memory_order_acquire) != nullptr) return kOk;
  QarScopedLock lock(&state::binding_lock->section);
  if (state::loaded.load(std::memory_order_acquire) != nullptr) return kOk;
  HMODULE module = qar_load_module("ws2_32.dll", 0);
  if (module == nullptr) module = qar_load_module("wsock32.dll", 0);
  if (module == nullptr) return kErrLibraryMissing;
  int status = set_api(module);
  if (status != kOk) {
    // Nothing of a failed binding stays: a later load starts again from a clean state.
    state::clear_pointers();
    state::extended_api.store(false, std::memory_order_release);
    qar_free_module(module, 0);
    return status;
  }
  // The holder keeps the module for unload. loaded is stored last, with release, after set_api has
  // stored every pointer, so an acquire load that sees it sees them all.
  state::socket_module->set_if_empty(module);
  state::loaded.store(module, std::memory_order_release);
  return kOk;
}

int set_api(HMODULE module) {
  QarTraceScope trace(socket_logger, "NQarSocketAPI::set_api");
  // A missing required entry stops the loop with its pointer already null; load() then clears the
  // rest.
  for (const ApiEntry* entry = kRequiredSocketApi; entry->name != nullptr; ++entry) {
    FARPROC proc = GetProcAddress(module, entry->name);
    store(*entry, proc);
    if (proc == nullptr) {
      log_get_proc_failure(entry->name, GetLastError());
      return kErrFailed;
    }
  }
  for (const ApiEntry* entry = kSocketControlApi; entry->name != nullptr; ++entry)
    store(*entry, GetProcAddress(module, entry->name));
  for (const ApiEntry* entry = kOptionalSocketApi; entry->name != nullptr; ++entry) {
    FARPROC proc = GetProcAddress(module, entry->name);
    store(*entry, proc);
    if (proc == nullptr) {
      DWORD error = GetLastError();
      // A module or procedure that is absent means no extended API, not a failure; any other error
      // is logged and fails the binding.
      if (error == ERROR_MOD_NOT_FOUND || error == ERROR_PROC_NOT_FOUND) {
        state::extended_api.store(false, std::memory_order_release);
        return kOk;
      }
      log_get_proc_failure(entry->name, error);
      return kErrFailed;
    }
  }
  // Reached only when all three optional entry points are bound.
  state::extended_api.store(true, std::memory_order_release);
  return kOk;
}

bool is_loaded() { return state::loaded.load(std::memory_order_acquire) != nullptr; }

bool has_extended_api() {
  // Loads on demand, so the answer holds even before any start-up.
  if (load() != kOk) return false;
  return state::extended_api.load(std::memory_order_acquire);
}

int startup_v11() { return startup(0x0101, "fail WSAStartup(1.1). WSAGetLastError()=%d"); }

int startup_v22() { return startup(0x0202, "fail WSAStartup(2.2). WSAGetLastError()=%d"); }

void cleanup() {
  // Only when bound, since WSACleanup is null otherwise. It does not count start-ups, so callers
  // pair it with one success.
  if (is_loaded()) WSACleanup();
}

}  // namespace NQarSocketAPI
