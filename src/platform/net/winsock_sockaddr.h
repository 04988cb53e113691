// Socket addresses between the Windows layout (families 2 and 23) and the C library's.
// Internal to src/platform/net; includes the POSIX socket headers.
#pragma once

#include "platform/winsock_abi.h"

#include <sys/socket.h>

namespace qarws {

// The C library's family for a Windows family; -1 when Linux has none (IPX) or it is unknown.
int posix_family(int windows_family);
// The Windows family for a C library family; -1 when unknown.
int windows_family(int family);

// 0, or the WSA error: WSAEFAULT for a null or short record, WSAEAFNOSUPPORT for another family.
int sockaddr_to_posix(const sockaddr* address, int length, ::sockaddr_storage* out,
                      socklen_t* out_length);
// Writes the Windows record and its length; WSAEFAULT when `*length` is too small for it.
int sockaddr_from_posix(const ::sockaddr_storage& address, sockaddr* out, int* length);

}  // namespace qarws
