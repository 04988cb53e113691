// Windows Sockets records in their x64 Windows layout, and the Windows values of the constants the
// stand-in translates. The names here cannot meet the C library's socket macros, so both the
// implementation in platform/net (which includes the POSIX headers) and platform/winsock2.h and
// platform/iphlpapi.h (which system code includes) can share one definition.
#pragma once

#include <cstddef>
#include <cstdint>

// WSA error codes (Windows values); GetLastError/WSAGetLastError report them.
inline constexpr int WSA_INVALID_PARAMETER = 87;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSASYSCALLFAILURE = 10107;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

namespace qarws {

using SOCKET = uint64_t;
inline constexpr SOCKET kInvalidSocket = ~SOCKET{0};
inline constexpr int kSocketError = -1;
inline constexpr int kFdSetSize = 64;

inline constexpr int kAfUnspec = 0;
inline constexpr int kAfInet = 2;
inline constexpr int kAfIpx = 6;
inline constexpr int kAfInet6 = 23;

inline constexpr int kSockStream = 1;
inline constexpr int kSockDgram = 2;
inline constexpr int kSockRaw = 3;

inline constexpr int kIpprotoIp = 0;
inline constexpr int kIpprotoIcmp = 1;
inline constexpr int kIpprotoTcp = 6;
inline constexpr int kIpprotoUdp = 17;
inline constexpr int kIpprotoIpv6 = 41;
inline constexpr int kIpprotoIcmpv6 = 58;
inline constexpr int kNsprotoIpx = 1000;

inline constexpr int kSolSocket = 0xffff;
inline constexpr int kSoReuseAddr = 0x0004;
inline constexpr int kSoBroadcast = 0x0020;
inline constexpr int kSoSndBuf = 0x1001;
inline constexpr int kSoRcvBuf = 0x1002;
inline constexpr int kSoSndTimeo = 0x1005;
inline constexpr int kSoRcvTimeo = 0x1006;
inline constexpr int kSoError = 0x1007;
inline constexpr int kSoType = 0x1008;

inline constexpr int kIpMulticastTtl = 10;
inline constexpr int kIpMulticastLoop = 11;
inline constexpr int kIpAddMembership = 12;
inline constexpr int kIpDropMembership = 13;
inline constexpr int kIpv6MulticastHops = 10;
inline constexpr int kIpv6MulticastLoop = 11;
inline constexpr int kIpv6AddMembership = 12;
inline constexpr int kIpv6DropMembership = 13;
inline constexpr int kIpv6V6Only = 27;

inline constexpr int kMsgOob = 0x1;
inline constexpr int kMsgPeek = 0x2;
inline constexpr int kMsgDontRoute = 0x4;

inline constexpr int kAiPassive = 0x01;
inline constexpr int kAiCanonName = 0x02;
inline constexpr int kAiNumericHost = 0x04;
inline constexpr int kAiNumericServ = 0x08;
inline constexpr int kAiAddrConfig = 0x400;

inline constexpr int kNiNoFqdn = 0x01;
inline constexpr int kNiNumericHost = 0x02;
inline constexpr int kNiNameReqd = 0x04;
inline constexpr int kNiNumericServ = 0x08;
inline constexpr int kNiDgram = 0x10;

inline constexpr uint32_t kInaddrNone = 0xffffffffu;
// WSAIoctl code, with a 32-bit BOOL: whether a datagram socket reports an ICMP port-unreachable.
inline constexpr uint32_t kSioUdpConnreset = 0x9800000Cu;

struct in_addr {
  union {
    struct {
      uint8_t s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      uint16_t s_w1, s_w2;
    } S_un_w;
    uint32_t S_addr;  // network byte order
  } S_un;
};

struct in6_addr {
  union {
    uint8_t Byte[16];
    uint16_t Word[8];
  } u;
};

struct sockaddr {
  uint16_t sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  int16_t sin_family;
  uint16_t sin_port;
  in_addr sin_addr;
  char sin_zero[8];
};

struct sockaddr_in6 {
  uint16_t sin6_family;
  uint16_t sin6_port;
  uint32_t sin6_flowinfo;
  in6_addr sin6_addr;
  uint32_t sin6_scope_id;
};

struct SOCKADDR_IPX {
  int16_t sa_family;
  char sa_netnum[4];
  char sa_nodenum[6];
  uint16_t sa_socket;
};

struct sockaddr_storage {
  uint16_t ss_family;
  char ss_pad1[6];
  int64_t ss_align;
  char ss_pad2[112];
};

struct WSADATA {
  uint16_t wVersion;
  uint16_t wHighVersion;
  uint16_t iMaxSockets;
  uint16_t iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[257];
  char szSystemStatus[129];
};

struct hostent {
  char* h_name;
  char** h_aliases;
  int16_t h_addrtype;
  int16_t h_length;
  char** h_addr_list;
};

struct servent {
  char* s_name;
  char** s_aliases;
  char* s_proto;
  int16_t s_port;  // network byte order
};

struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  size_t ai_addrlen;
  char* ai_canonname;
  sockaddr* ai_addr;
  addrinfo* ai_next;
};

// Two LONGs, where Linux has two 64-bit fields.
struct timeval {
  int32_t tv_sec;
  int32_t tv_usec;
};

// A list of sockets, not a bitmap: any socket value fits, at most kFdSetSize of them.
struct fd_set {
  uint32_t fd_count;
  SOCKET fd_array[kFdSetSize];
};

struct ip_mreq {
  in_addr imr_multiaddr;
  in_addr imr_interface;
};

struct ipv6_mreq {
  in6_addr ipv6mr_multiaddr;
  uint32_t ipv6mr_interface;
};

static_assert(sizeof(in_addr) == 4 && sizeof(in6_addr) == 16);
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16 && sizeof(sockaddr_in6) == 28);
static_assert(sizeof(SOCKADDR_IPX) == 14 && sizeof(sockaddr_storage) == 128);
static_assert(sizeof(WSADATA) == 408 && offsetof(WSADATA, szDescription) == 16);
static_assert(sizeof(hostent) == 32 && offsetof(hostent, h_addr_list) == 24);
static_assert(sizeof(servent) == 32 && offsetof(servent, s_port) == 24);
static_assert(sizeof(addrinfo) == 48 && offsetof(addrinfo, ai_canonname) == 24);
static_assert(sizeof(timeval) == 8 && offsetof(timeval, tv_usec) == 4);
static_assert(sizeof(fd_set) == 520 && sizeof(ip_mreq) == 8 && sizeof(ipv6_mreq) == 20);

}  // namespace qarws
