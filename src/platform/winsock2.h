// Windows Sockets 2 names, types and constants used by corvane. On Windows the real SDK provides
// them; elsewhere the stand-in declares the same names, in the Windows layout, over the records of
// platform/winsock_abi.h. The entry points are reached only through "ws2_32.dll" or
// "wsock32.dll" and GetProcAddress, so this header declares their pointer types (LPFN_...), as the
// SDK does with INCL_WINSOCK_API_TYPEDEFS. Never include it together with the POSIX socket headers.
#pragma once

#ifdef _WIN32
#ifndef INCL_WINSOCK_API_TYPEDEFS
#define INCL_WINSOCK_API_TYPEDEFS 1
#endif
#include <mswsock.h>
#include <winsock2.h>
#else

#include "platform/windows.h"
#include "platform/winsock_abi.h"

// The C library declares its own fd_set, FD_ macros and timeval from ordinary headers; settle them
// first, then put the Windows records under the same names.
#include <sys/select.h>
#include <sys/time.h>

#define WSAAPI

using SOCKET = qarws::SOCKET;
inline constexpr SOCKET INVALID_SOCKET = qarws::kInvalidSocket;
inline constexpr int SOCKET_ERROR = qarws::kSocketError;

// u_char, u_short and u_int match the C library's; u_long does not (32-bit on Windows): use ULONG.
using ADDRESS_FAMILY = USHORT;

using qarws::hostent;
using qarws::in_addr;
using qarws::servent;
using qarws::sockaddr;
using qarws::sockaddr_in;
using qarws::sockaddr_storage;
using qarws::WSADATA;
using SOCKADDR = sockaddr;
using PSOCKADDR = sockaddr*;
using LPSOCKADDR = sockaddr*;
using SOCKADDR_IN = sockaddr_in;
using PSOCKADDR_IN = sockaddr_in*;
using SOCKADDR_STORAGE = sockaddr_storage;
using IN_ADDR = in_addr;
using HOSTENT = hostent;
using PHOSTENT = hostent*;
using SERVENT = servent;
using LPWSADATA = WSADATA*;

#define s_addr S_un.S_addr
#define s_net S_un.S_un_b.s_b1
#define s_host S_un.S_un_b.s_b2
#define s_lh S_un.S_un_b.s_b3
#define s_impno S_un.S_un_b.s_b4
#define h_addr h_addr_list[0]

#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64
#define fd_set qarws::fd_set
using TIMEVAL = qarws::timeval;
#define timeval qarws::timeval

namespace qarws {
inline void fd_set_add(SOCKET s, fd_set* set) {
  for (uint32_t i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) return;
  }
  if (set->fd_count < static_cast<uint32_t>(kFdSetSize)) set->fd_array[set->fd_count++] = s;
}
inline void fd_set_remove(SOCKET s, fd_set* set) {
  for (uint32_t i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) {
      set->fd_array[i] = set->fd_array[--set->fd_count];
      return;
    }
  }
}
inline int fd_set_contains(SOCKET s, const fd_set* set) {
  for (uint32_t i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) return 1;
  }
  return 0;
}
}  // namespace qarws

#define FD_SET(s, set) qarws::fd_set_add((s), (set))
#define FD_CLR(s, set) qarws::fd_set_remove((s), (set))
#define FD_ISSET(s, set) qarws::fd_set_contains((s), (set))
#define FD_ZERO(set) ((set)->fd_count = 0)

#define MAKEWORD(low, high) \
  static_cast<WORD>(static_cast<BYTE>(low) | (static_cast<WORD>(static_cast<BYTE>(high)) << 8))
#define LOBYTE(w) static_cast<BYTE>((w)&0xff)
#define HIBYTE(w) static_cast<BYTE>(((w) >> 8) & 0xff)

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

inline constexpr int AF_UNSPEC = qarws::kAfUnspec;
inline constexpr int AF_INET = qarws::kAfInet;
inline constexpr int AF_IPX = qarws::kAfIpx;
inline constexpr int AF_INET6 = qarws::kAfInet6;
inline constexpr int PF_UNSPEC = AF_UNSPEC;
inline constexpr int PF_INET = AF_INET;
inline constexpr int PF_IPX = AF_IPX;
inline constexpr int PF_INET6 = AF_INET6;

inline constexpr int SOCK_STREAM = qarws::kSockStream;
inline constexpr int SOCK_DGRAM = qarws::kSockDgram;
inline constexpr int SOCK_RAW = qarws::kSockRaw;

inline constexpr int IPPROTO_IP = qarws::kIpprotoIp;
inline constexpr int IPPROTO_ICMP = qarws::kIpprotoIcmp;
inline constexpr int IPPROTO_TCP = qarws::kIpprotoTcp;
inline constexpr int IPPROTO_UDP = qarws::kIpprotoUdp;
inline constexpr int IPPROTO_IPV6 = qarws::kIpprotoIpv6;
inline constexpr int IPPROTO_ICMPV6 = qarws::kIpprotoIcmpv6;

inline constexpr int SOL_SOCKET = qarws::kSolSocket;
inline constexpr int SO_REUSEADDR = qarws::kSoReuseAddr;
inline constexpr int SO_BROADCAST = qarws::kSoBroadcast;
inline constexpr int SO_SNDBUF = qarws::kSoSndBuf;
inline constexpr int SO_RCVBUF = qarws::kSoRcvBuf;
inline constexpr int SO_SNDTIMEO = qarws::kSoSndTimeo;
inline constexpr int SO_RCVTIMEO = qarws::kSoRcvTimeo;
inline constexpr int SO_ERROR = qarws::kSoError;
inline constexpr int SO_TYPE = qarws::kSoType;

inline constexpr int MSG_OOB = qarws::kMsgOob;
inline constexpr int MSG_PEEK = qarws::kMsgPeek;
inline constexpr int MSG_DONTROUTE = qarws::kMsgDontRoute;

inline constexpr ULONG INADDR_ANY = 0x00000000u;
inline constexpr ULONG INADDR_LOOPBACK = 0x7f000001u;
inline constexpr ULONG INADDR_BROADCAST = 0xffffffffu;
inline constexpr ULONG INADDR_NONE = qarws::kInaddrNone;

// Entry points, in the order of their use by the socket API binding.
using LPFN_WSASTARTUP = int(WSAAPI*)(WORD version_requested, LPWSADATA data);
using LPFN_WSACLEANUP = int(WSAAPI*)();
using LPFN_WSAGETLASTERROR = int(WSAAPI*)();
using LPFN_SOCKET = SOCKET(WSAAPI*)(int af, int type, int protocol);
using LPFN_BIND = int(WSAAPI*)(SOCKET s, const sockaddr* name, int namelen);
using LPFN_HTONS = USHORT(WSAAPI*)(USHORT hostshort);
using LPFN_NTOHS = USHORT(WSAAPI*)(USHORT netshort);
using LPFN_GETSOCKNAME = int(WSAAPI*)(SOCKET s, sockaddr* name, int* namelen);
using LPFN_GETHOSTNAME = int(WSAAPI*)(char* name, int namelen);
using LPFN_GETHOSTBYNAME = hostent*(WSAAPI*)(const char* name);
using LPFN_GETSOCKOPT = int(WSAAPI*)(SOCKET s, int level, int optname, char* optval, int* optlen);
using LPFN_SETSOCKOPT = int(WSAAPI*)(SOCKET s, int level, int optname, const char* optval,
                                     int optlen);
using LPFN_INET_ADDR = ULONG(WSAAPI*)(const char* cp);
using LPFN_INET_NTOA = char*(WSAAPI*)(in_addr in);
using LPFN_SENDTO = int(WSAAPI*)(SOCKET s, const char* buf, int len, int flags, const sockaddr* to,
                                 int tolen);
using LPFN_RECVFROM = int(WSAAPI*)(SOCKET s, char* buf, int len, int flags, sockaddr* from,
                                   int* fromlen);
using LPFN_SELECT = int(WSAAPI*)(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                                 const TIMEVAL* timeout);
using LPFN_CLOSESOCKET = int(WSAAPI*)(SOCKET s);
using LPFN_GETHOSTBYADDR = hostent*(WSAAPI*)(const char* addr, int len, int type);
using LPFN_GETSERVBYNAME = servent*(WSAAPI*)(const char* name, const char* proto);
// The overlapped arguments are accepted as null only.
using LPFN_WSAIOCTL = int(WSAAPI*)(SOCKET s, DWORD code, void* in, DWORD in_size, void* out,
                                   DWORD out_size, DWORD* returned, void* overlapped,
                                   void* completion);

// WSAIoctl with a BOOL: whether a datagram socket reports an ICMP port-unreachable for something
// it sent as WSAECONNRESET on its next recvfrom (on by default, as on Windows).
inline constexpr DWORD SIO_UDP_CONNRESET = qarws::kSioUdpConnreset;

#endif  // _WIN32
