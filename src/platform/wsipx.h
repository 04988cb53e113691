// Windows Sockets IPX names. Linux has no IPX: creating such a socket fails with WSAEAFNOSUPPORT,
// but the records and texts of IPX addresses are handled as on Windows.
#pragma once

#ifdef _WIN32
#include <wsipx.h>
#else

#include "platform/winsock2.h"

using qarws::SOCKADDR_IPX;
using PSOCKADDR_IPX = SOCKADDR_IPX*;
using LPSOCKADDR_IPX = SOCKADDR_IPX*;

inline constexpr int NSPROTO_IPX = qarws::kNsprotoIpx;

#endif  // _WIN32
