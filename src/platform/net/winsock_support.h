// Shared pieces of the Windows Sockets stand-in: start-up state, planned failures and the mapping
// of C library errors onto WSA codes. Internal to src/platform/net.
#pragma once

#include "platform/windows.h"
#include "platform/winsock_abi.h"

namespace qarws {

// 0 when the entry point may run; otherwise the WSA error it must fail with: a failure planned by
// the test control, or WSANOTINITIALISED while no start-up is counted (when `needs_startup`).
int entry_check(const char* entry, bool needs_startup = true);

// Records `error` as the calling thread's last error and returns `result`.
template <typename T>
T fail_with(int error, T result);

int wsa_from_errno(int error_number);
// A getaddrinfo/getnameinfo result of the C library; `error_number` is errno after the call.
int wsa_from_eai(int eai, int error_number);

void startup_add();
// False when no start-up is counted.
bool startup_remove();

}  // namespace qarws

template <typename T>
T qarws::fail_with(int error, T result) {
  SetLastError(static_cast<DWORD>(error));
  return result;
}
