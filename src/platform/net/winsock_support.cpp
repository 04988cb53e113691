#include "platform/net/winsock_support.h"

#include "platform/module_life.h"
#include "platform/net/winsock_control.h"

#include <netdb.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace {

struct PlannedFailure {
  int error;
  int times;  // < 0: every call
};

std::atomic<int> g_startups{0};
std::atomic<bool> g_any_planned{false};

std::mutex& plan_lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, PlannedFailure>& plans() {
  static QarModuleObject<std::map<std::string, PlannedFailure>> instance;
  return *instance;
}

int planned_failure(const char* entry) {
  if (!g_any_planned.load(std::memory_order_acquire)) return 0;
  std::lock_guard guard(plan_lock());
  auto it = plans().find(entry);
  if (it == plans().end()) return 0;
  int error = it->second.error;
  if (it->second.times > 0 && --it->second.times == 0) plans().erase(it);
  g_any_planned.store(!plans().empty(), std::memory_order_release);
  return error;
}

}  // namespace

namespace qarws {

int entry_check(const char* entry, bool needs_startup) {
  if (int error = planned_failure(entry)) return error;
  if (needs_startup && g_startups.load(std::memory_order_acquire) <= 0) return WSANOTINITIALISED;
  return 0;
}

void startup_add() { g_startups.fetch_add(1, std::memory_order_acq_rel); }

bool startup_remove() {
  int current = g_startups.load(std::memory_order_acquire);
  while (current > 0) {
    if (g_startups.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
      return true;
  }
  return false;
}

int wsa_from_errno(int error_number) {
  switch (error_number) {
    case EINTR: return WSAEINTR;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN:
    case EPIPE: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSASYSCALLFAILURE;
  }
}

int wsa_from_eai(int eai, int error_number) {
  switch (eai) {
    case 0: return 0;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_BADFLAGS: return WSAEINVAL;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_MEMORY: return WSA_NOT_ENOUGH_MEMORY;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WSANO_DATA;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_OVERFLOW: return WSAEFAULT;
    case EAI_SYSTEM: return wsa_from_errno(error_number);
    default: return WSANO_RECOVERY;
  }
}

}  // namespace qarws

void qarplat_winsock_fail(const char* entry, int wsa_error, int times) {
  if (entry == nullptr || wsa_error == 0 || times == 0) return;
  std::lock_guard guard(plan_lock());
  plans()[entry] = PlannedFailure{wsa_error, times};
  g_any_planned.store(true, std::memory_order_release);
}

void qarplat_winsock_reset() {
  std::lock_guard guard(plan_lock());
  plans().clear();
  g_any_planned.store(false, std::memory_order_release);
  g_startups.store(0, std::memory_order_release);
}

int qarplat_winsock_startup_count() { return g_startups.load(std::memory_order_acquire); }
