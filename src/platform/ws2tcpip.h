// Windows Sockets 2 TCP/IP names: IPv6 addresses, the protocol-independent name service and the
// multicast membership records. See platform/winsock2.h for how the stand-in provides them.
#pragma once

#ifdef _WIN32
#include <ws2tcpip.h>
#else

#include "platform/winsock2.h"

using qarws::addrinfo;
using qarws::in6_addr;
using qarws::ip_mreq;
using qarws::ipv6_mreq;
using qarws::sockaddr_in6;
using ADDRINFOA = addrinfo;
using PADDRINFOA = addrinfo*;
using IN6_ADDR = in6_addr;
using SOCKADDR_IN6 = sockaddr_in6;
using PSOCKADDR_IN6 = sockaddr_in6*;

#define s6_addr u.Byte
#define s6_words u.Word

inline constexpr int IP_MULTICAST_TTL = qarws::kIpMulticastTtl;
inline constexpr int IP_MULTICAST_LOOP = qarws::kIpMulticastLoop;
inline constexpr int IP_ADD_MEMBERSHIP = qarws::kIpAddMembership;
inline constexpr int IP_DROP_MEMBERSHIP = qarws::kIpDropMembership;
inline constexpr int IPV6_MULTICAST_HOPS = qarws::kIpv6MulticastHops;
inline constexpr int IPV6_MULTICAST_LOOP = qarws::kIpv6MulticastLoop;
inline constexpr int IPV6_ADD_MEMBERSHIP = qarws::kIpv6AddMembership;
inline constexpr int IPV6_DROP_MEMBERSHIP = qarws::kIpv6DropMembership;
inline constexpr int IPV6_JOIN_GROUP = IPV6_ADD_MEMBERSHIP;
inline constexpr int IPV6_LEAVE_GROUP = IPV6_DROP_MEMBERSHIP;
inline constexpr int IPV6_V6ONLY = qarws::kIpv6V6Only;

inline constexpr int AI_PASSIVE = qarws::kAiPassive;
inline constexpr int AI_CANONNAME = qarws::kAiCanonName;
inline constexpr int AI_NUMERICHOST = qarws::kAiNumericHost;
inline constexpr int AI_NUMERICSERV = qarws::kAiNumericServ;
inline constexpr int AI_ADDRCONFIG = qarws::kAiAddrConfig;

inline constexpr int NI_NOFQDN = qarws::kNiNoFqdn;
inline constexpr int NI_NUMERICHOST = qarws::kNiNumericHost;
inline constexpr int NI_NAMEREQD = qarws::kNiNameReqd;
inline constexpr int NI_NUMERICSERV = qarws::kNiNumericServ;
inline constexpr int NI_DGRAM = qarws::kNiDgram;
inline constexpr int NI_MAXHOST = 1025;
inline constexpr int NI_MAXSERV = 32;

// getaddrinfo and getnameinfo return these (Windows) codes and also set the last error.
inline constexpr int EAI_AGAIN = WSATRY_AGAIN;
inline constexpr int EAI_BADFLAGS = WSAEINVAL;
inline constexpr int EAI_FAIL = WSANO_RECOVERY;
inline constexpr int EAI_FAMILY = WSAEAFNOSUPPORT;
inline constexpr int EAI_MEMORY = WSA_NOT_ENOUGH_MEMORY;
inline constexpr int EAI_NONAME = WSAHOST_NOT_FOUND;
inline constexpr int EAI_NODATA = WSANO_DATA;
inline constexpr int EAI_SERVICE = WSATYPE_NOT_FOUND;
inline constexpr int EAI_SOCKTYPE = WSAESOCKTNOSUPPORT;

using LPFN_GETADDRINFO = int(WSAAPI*)(const char* node, const char* service, const addrinfo* hints,
                                      addrinfo** result);
using LPFN_GETNAMEINFO = int(WSAAPI*)(const sockaddr* address, int address_length, char* host,
                                      DWORD host_size, char* service, DWORD service_size,
                                      int flags);
using LPFN_FREEADDRINFO = void(WSAAPI*)(addrinfo* list);

#endif  // _WIN32
