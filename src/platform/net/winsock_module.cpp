// Registers the built-in "ws2_32.dll" and "wsock32.dll". This file sees the Windows names only, so
// the pointer types of platform/winsock2.h are checked against the implementations here.
#include "platform/module_table.h"
#include "platform/net/winsock_entry_points.h"
#include "platform/winsock2.h"
#include "platform/ws2tcpip.h"

#include <type_traits>

namespace {

using namespace qarws;

// Each assertion stops the build when an implementation's signature no longer matches the pointer
// type platform/winsock2.h declares for the export, so a caller through that type gets the
// function it expects.
static_assert(std::is_same_v<LPFN_WSASTARTUP, decltype(&ws_WSAStartup)>);
static_assert(std::is_same_v<LPFN_WSACLEANUP, decltype(&ws_WSACleanup)>);
static_assert(std::is_same_v<LPFN_WSAGETLASTERROR, decltype(&ws_WSAGetLastError)>);
static_assert(std::is_same_v<LPFN_SOCKET, decltype(&ws_socket)>);
static_assert(std::is_same_v<LPFN_BIND, decltype(&ws_bind)>);
static_assert(std::is_same_v<LPFN_HTONS, decltype(&ws_htons)>);
static_assert(std::is_same_v<LPFN_NTOHS, decltype(&ws_ntohs)>);
static_assert(std::is_same_v<LPFN_GETSOCKNAME, decltype(&ws_getsockname)>);
static_assert(std::is_same_v<LPFN_GETHOSTNAME, decltype(&ws_gethostname)>);
static_assert(std::is_same_v<LPFN_GETHOSTBYNAME, decltype(&ws_gethostbyname)>);
static_assert(std::is_same_v<LPFN_GETSOCKOPT, decltype(&ws_getsockopt)>);
static_assert(std::is_same_v<LPFN_SETSOCKOPT, decltype(&ws_setsockopt)>);
static_assert(std::is_same_v<LPFN_INET_ADDR, decltype(&ws_inet_addr)>);
static_assert(std::is_same_v<LPFN_INET_NTOA, decltype(&ws_inet_ntoa)>);
static_assert(std::is_same_v<LPFN_SENDTO, decltype(&ws_sendto)>);
static_assert(std::is_same_v<LPFN_RECVFROM, decltype(&ws_recvfrom)>);
static_assert(std::is_same_v<LPFN_WSAIOCTL, decltype(&ws_WSAIoctl)>);
static_assert(std::is_same_v<LPFN_SELECT, decltype(&ws_select)>);
static_assert(std::is_same_v<LPFN_CLOSESOCKET, decltype(&ws_closesocket)>);
static_assert(std::is_same_v<LPFN_GETHOSTBYADDR, decltype(&ws_gethostbyaddr)>);
static_assert(std::is_same_v<LPFN_GETSERVBYNAME, decltype(&ws_getservbyname)>);
static_assert(std::is_same_v<LPFN_GETADDRINFO, decltype(&ws_getaddrinfo)>);
static_assert(std::is_same_v<LPFN_GETNAMEINFO, decltype(&ws_getnameinfo)>);
static_assert(std::is_same_v<LPFN_FREEADDRINFO, decltype(&ws_freeaddrinfo)>);

// The set both modules export; "ws2_32.dll" adds the protocol-independent name service.
QarPlatformExports common_exports() {
  // Builds a new table on each call, pairing each exported name with the implementation
  // qarplat_proc wraps; both modules start from this set, so a name added here appears in both.
  return {
      {"WSAStartup", qarplat_proc(&ws_WSAStartup)},
      {"WSACleanup", qarplat_proc(&ws_WSACleanup)},
      {"WSAGetLastError", qarplat_proc(&ws_WSAGetLastError)},
      {"WSASetLastError", qarplat_proc(&ws_WSASetLastError)},
      {"socket", qarplat_proc(&ws_socket)},
      {"bind", qarplat_proc(&ws_bind)},
      {"htons", qarplat_proc(&ws_htons)},
      {"ntohs", qarplat_proc(&ws_ntohs)},
      {"htonl", qarplat_proc(&ws_htonl)},
      {"ntohl", qarplat_proc(&ws_ntohl)},
      {"getsockname", qarplat_proc(&ws_getsockname)},
      {"gethostname", qarplat_proc(&ws_gethostname)},
      {"gethostbyname", qarplat_proc(&ws_gethostbyname)},
      {"getsockopt", qarplat_proc(&ws_getsockopt)},
      {"setsockopt", qarplat_proc(&ws_setsockopt)},
      {"inet_addr", qarplat_proc(&ws_inet_addr)},
      {"inet_ntoa", qarplat_proc(&ws_inet_ntoa)},
      {"sendto", qarplat_proc(&ws_sendto)},
      {"recvfrom", qarplat_proc(&ws_recvfrom)},
      {"select", qarplat_proc(&ws_select)},
      {"closesocket", qarplat_proc(&ws_closesocket)},
      {"gethostbyaddr", qarplat_proc(&ws_gethostbyaddr)},
      {"getservbyname", qarplat_proc(&ws_getservbyname)},
  };
}

// Only "ws2_32.dll" gets these four exports; "wsock32.dll" registers the common set alone.
QarPlatformExports ws2_32_exports() {
  QarPlatformExports exports = common_exports();
  exports.emplace_back("getaddrinfo", qarplat_proc(&ws_getaddrinfo));
  exports.emplace_back("getnameinfo", qarplat_proc(&ws_getnameinfo));
  exports.emplace_back("freeaddrinfo", qarplat_proc(&ws_freeaddrinfo));
  exports.emplace_back("WSAIoctl", qarplat_proc(&ws_WSAIoctl));
  return exports;
}

// Runs during static initialisation; && means "wsock32.dll" is registered only when registering
// "ws2_32.dll" returned true.
const bool registered = qarplat_register_module("ws2_32.dll", ws2_32_exports()) &&
                        qarplat_register_module("wsock32.dll", common_exports());

}  // namespace
