// Socket entry points of "ws2_32.dll" on BSD sockets. A SOCKET is the descriptor itself.
#include "platform/net/winsock_entry_points.h"
#include "platform/net/winsock_sockaddr.h"
#include "platform/net/winsock_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qarws {
namespace {

bool to_fd(SOCKET s, int* fd) {
  if (s > static_cast<SOCKET>(INT_MAX)) return false;
  *fd = static_cast<int>(s);
  return true;
}

// The POSIX type of each socket this layer opened (0: not one of ours), so the calls on them need
// no system call to validate the descriptor. Others (beyond the table or opened elsewhere) are
// asked. kBound marks a socket known to have a local address, which it keeps until closed;
// kReportsOff one whose port-unreachable reports SIO_UDP_CONNRESET turned off; kReportsAsked one
// whose reports the kernel has been asked to queue; kInet6 an IPv6 socket (the others are IPv4).
constexpr int kKnownSockets = 4096;
constexpr int kBound = 0x10000;
constexpr int kReportsOff = 0x20000;
constexpr int kInet6 = 0x40000;
constexpr int kReportsAsked = 0x80000;
constexpr int kFlags = kBound | kReportsOff | kInet6 | kReportsAsked;
std::array<std::atomic<int>, kKnownSockets> g_known_types{};

void remember_socket(int fd, int type) {
  if (fd < kKnownSockets)
    g_known_types[static_cast<size_t>(fd)].store(type, std::memory_order_release);
}

void forget_socket(int fd) {
  if (fd < kKnownSockets)
    g_known_types[static_cast<size_t>(fd)].store(0, std::memory_order_release);
}

// Only a socket of the table is marked, and only once.
void remember_bound(int fd) {
  if (fd < 0 || fd >= kKnownSockets) return;
  auto& slot = g_known_types[static_cast<size_t>(fd)];
  int known = slot.load(std::memory_order_acquire);
  while (known != 0 && (known & kBound) == 0 &&
         !slot.compare_exchange_weak(known, known | kBound, std::memory_order_acq_rel)) {
  }
}

// Sets the flags `on` and clears the flags `off` of a socket of the table.
void change_flags(int fd, int on, int off) {
  if (fd < 0 || fd >= kKnownSockets) return;
  auto& slot = g_known_types[static_cast<size_t>(fd)];
  int known = slot.load(std::memory_order_acquire);
  while (known != 0 &&
         !slot.compare_exchange_weak(known, (known | on) & ~off, std::memory_order_acq_rel)) {
  }
}

int known_flags(int fd) {
  if (fd < 0 || fd >= kKnownSockets) return 0;
  return g_known_types[static_cast<size_t>(fd)].load(std::memory_order_acquire);
}

// Only a socket whose reports the kernel was asked to queue can have any: an unconnected socket
// (this layer connects none) has none queued and no error pending from them without IP_RECVERR.
// Sockets not of the table are asked at once.
bool may_have_reports(int fd) {
  int known = known_flags(fd);
  return known == 0 || (known & kReportsAsked) != 0;
}

int socket_type_of(int fd) {
  if (int known = known_flags(fd)) return known & ~kFlags;
  int type = 0;
  socklen_t length = sizeof(type);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return -1;
  return type;
}

// Linux reports the name of an unbound socket as the wildcard with port 0; Windows has none.
bool names_a_bound_socket(const ::sockaddr_storage& address) {
  const auto* in = reinterpret_cast<const ::sockaddr_in*>(&address);
  const auto* in6 = reinterpret_cast<const ::sockaddr_in6*>(&address);
  return (address.ss_family == AF_INET && in->sin_port != 0) ||
         (address.ss_family == AF_INET6 && in6->sin6_port != 0);
}

bool is_bound(int fd) {
  if ((known_flags(fd) & kBound) != 0) return true;
  ::sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&address), &length) != 0 ||
      !names_a_bound_socket(address)) {
    return false;
  }
  remember_bound(fd);
  return true;
}

// The descriptor of a socket, or a WSA error in *error (a non-socket descriptor is refused, so a
// stray value never reaches a file the process has open).
bool socket_fd(SOCKET s, int* fd, int* error) {
  if (!to_fd(s, fd) || socket_type_of(*fd) < 0) {
    *error = WSAENOTSOCK;
    return false;
  }
  return true;
}

int errno_failure() { return fail_with(wsa_from_errno(errno), kSocketError); }

// A blocking send or receive that ends with EAGAIN ran out of its SO_SNDTIMEO or SO_RCVTIMEO time
// (this layer has no non-blocking sockets): Windows reports that as WSAETIMEDOUT.
// Windows reports an ICMP port-unreachable for a datagram a UDP socket sent as WSAECONNRESET on
// its next recvfrom; Linux does so for an unconnected socket only with IP_RECVERR (IPV6_RECVERR).
bool report_port_unreachable(int fd, int family, bool on) {
  int value = on ? 1 : 0;
  if (family == AF_INET) return ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &value, sizeof value) == 0;
  if (family == AF_INET6)
    return ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &value, sizeof value) == 0;
  return true;
}

// Takes the ICMP reports queued for the socket and the error they left pending; whether there
// was one. Linux hands a report to whichever call comes next, a sendto too; Windows keeps it for
// the next recvfrom, which this lets the stand-in do.
bool take_icmp_reports(int fd) {
  bool taken = false;
  char data[1];
  alignas(::cmsghdr) char control[512];
  for (int i = 0; i < 64; ++i) {
    ::iovec vector{data, sizeof data};
    ::msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
    taken = true;
  }
  int pending = 0;
  socklen_t size = sizeof pending;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size);
  return taken || pending == ECONNREFUSED;
}

int transfer_failure() {
  int error = errno == EAGAIN || errno == EWOULDBLOCK ? WSAETIMEDOUT : wsa_from_errno(errno);
  return fail_with(error, kSocketError);
}

enum class OptionKind {
  kInt,
  kSocketError,
  kSocketType,
  kTimeout,  // a DWORD of milliseconds on Windows, a timeval on Linux
  kIpMembership,
  kIpv6Membership
};

struct OptionMapping {
  int level;
  int name;
  int posix_level;
  int posix_name;
  OptionKind kind;
  bool settable;
};

// clang-format off
constexpr OptionMapping kOptions[] = {
    {kSolSocket, kSoReuseAddr, SOL_SOCKET, SO_REUSEADDR, OptionKind::kInt, true},
    {kSolSocket, kSoBroadcast, SOL_SOCKET, SO_BROADCAST, OptionKind::kInt, true},
    {kSolSocket, kSoSndBuf, SOL_SOCKET, SO_SNDBUF, OptionKind::kInt, true},
    {kSolSocket, kSoRcvBuf, SOL_SOCKET, SO_RCVBUF, OptionKind::kInt, true},
    {kSolSocket, kSoSndTimeo, SOL_SOCKET, SO_SNDTIMEO, OptionKind::kTimeout, true},
    {kSolSocket, kSoRcvTimeo, SOL_SOCKET, SO_RCVTIMEO, OptionKind::kTimeout, true},
    {kSolSocket, kSoError, SOL_SOCKET, SO_ERROR, OptionKind::kSocketError, false},
    {kSolSocket, kSoType, SOL_SOCKET, SO_TYPE, OptionKind::kSocketType, false},
    {kIpprotoIp, kIpMulticastTtl, IPPROTO_IP, IP_MULTICAST_TTL, OptionKind::kInt, true},
    {kIpprotoIp, kIpMulticastLoop, IPPROTO_IP, IP_MULTICAST_LOOP, OptionKind::kInt, true},
    {kIpprotoIp, kIpAddMembership, IPPROTO_IP, IP_ADD_MEMBERSHIP, OptionKind::kIpMembership, true},
    {kIpprotoIp, kIpDropMembership, IPPROTO_IP, IP_DROP_MEMBERSHIP, OptionKind::kIpMembership, true},
    {kIpprotoIpv6, kIpv6MulticastHops, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, OptionKind::kInt, true},
    {kIpprotoIpv6, kIpv6MulticastLoop, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, OptionKind::kInt, true},
    {kIpprotoIpv6, kIpv6AddMembership, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, OptionKind::kIpv6Membership, true},
    {kIpprotoIpv6, kIpv6DropMembership, IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, OptionKind::kIpv6Membership, true},
    {kIpprotoIpv6, kIpv6V6Only, IPPROTO_IPV6, IPV6_V6ONLY, OptionKind::kInt, true},
};
// clang-format on

int socket_family_of(int fd) {
  ::sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&address), &length) != 0) return -1;
  return address.ss_family;
}

// Null with WSAEINVAL for an unknown level or an IPv6 level on another socket, WSAENOPROTOOPT for
// an unknown option.
const OptionMapping* find_option(int fd, int level, int name, int* error) {
  if (level == kIpprotoIpv6 && socket_family_of(fd) != AF_INET6) {
    *error = WSAEINVAL;
    return nullptr;
  }
  bool level_known = false;
  for (const auto& option : kOptions) {
    if (option.level != level) continue;
    level_known = true;
    if (option.name == name) return &option;
  }
  *error = level_known ? WSAENOPROTOOPT : WSAEINVAL;
  return nullptr;
}

int windows_socket_type(int type) {
  switch (type) {
    case SOCK_STREAM: return kSockStream;
    case SOCK_DGRAM: return kSockDgram;
    case SOCK_RAW: return kSockRaw;
    default: return type;
  }
}

}  // namespace

int ws_WSAStartup(uint16_t version_requested, WSADATA* data) {
  // WSAStartup reports through its result only; the last error stays as it was.
  if (int error = entry_check("WSAStartup", false)) return error;
  if (data == nullptr) return WSAEFAULT;
  uint8_t major = version_requested & 0xff;
  uint8_t minor = (version_requested >> 8) & 0xff;
  if (major == 0) return WSAVERNOTSUPPORTED;
  std::memset(data, 0, sizeof(*data));
  data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? uint16_t{0x0202} : version_requested;
  data->wHighVersion = 0x0202;
  if (major < 2) {
    data->iMaxSockets = 32767;
    data->iMaxUdpDg = 65467;
  }
  static constexpr char kDescription[] = "WinSock 2.0";
  static constexpr char kStatus[] = "Running";
  static_assert(sizeof(kDescription) <= sizeof(data->szDescription) &&
                sizeof(kStatus) <= sizeof(data->szSystemStatus));
  std::memcpy(data->szDescription, kDescription, sizeof(kDescription));
  std::memcpy(data->szSystemStatus, kStatus, sizeof(kStatus));
  startup_add();
  return 0;
}

int ws_WSACleanup() {
  if (int error = entry_check("WSACleanup", false)) return fail_with(error, kSocketError);
  if (!startup_remove()) return fail_with(WSANOTINITIALISED, kSocketError);
  return 0;
}

int ws_WSAGetLastError() { return static_cast<int>(GetLastError()); }

void ws_WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET ws_socket(int af, int type, int protocol) {
  if (int error = entry_check("socket")) return fail_with(error, kInvalidSocket);
  if (af == kAfUnspec && type == 0 && protocol == 0) return fail_with(WSAEINVAL, kInvalidSocket);
  // Linux has no IPX; the other families are translated, never passed through.
  int family = posix_family(af);
  if (af == kAfUnspec || family < 0) return fail_with(WSAEAFNOSUPPORT, kInvalidSocket);
  int posix_type = 0;
  switch (type) {
    case kSockStream: posix_type = SOCK_STREAM; break;
    case kSockDgram: posix_type = SOCK_DGRAM; break;
    case kSockRaw: posix_type = SOCK_RAW; break;
    default: return fail_with(WSAESOCKTNOSUPPORT, kInvalidSocket);
  }
  int posix_protocol = 0;
  switch (protocol) {
    case 0: break;
    case kIpprotoIcmp: posix_protocol = IPPROTO_ICMP; break;
    case kIpprotoTcp: posix_protocol = IPPROTO_TCP; break;
    case kIpprotoUdp: posix_protocol = IPPROTO_UDP; break;
    case kIpprotoIcmpv6: posix_protocol = IPPROTO_ICMPV6; break;
    default: return fail_with(WSAEPROTONOSUPPORT, kInvalidSocket);
  }
  int fd = ::socket(family, posix_type | SOCK_CLOEXEC, posix_protocol);
  if (fd < 0) return fail_with(wsa_from_errno(errno), kInvalidSocket);
  if (family == AF_INET6) {
    // Windows opens IPv6 sockets IPv6-only.
    int on = 1;
    if (::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on)) != 0) {
      int error = wsa_from_errno(errno);
      ::close(fd);
      return fail_with(error, kInvalidSocket);
    }
  }
  // A datagram socket reports port-unreachables until SIO_UDP_CONNRESET turns that off; the kernel
  // is asked to queue them before the first datagram goes out, as one that is turned off first
  // (every socket of the library) never needs them.
  remember_socket(fd, posix_type | (family == AF_INET6 ? kInet6 : 0));
  return static_cast<SOCKET>(fd);
}

int ws_bind(SOCKET s, const sockaddr* name, int namelen) {
  int fd = -1;
  int error = entry_check("bind");
  if (error == 0 && socket_fd(s, &fd, &error)) {
    ::sockaddr_storage address{};
    socklen_t length = 0;
    error = sockaddr_to_posix(name, namelen, &address, &length);
    if (error == 0) {
      if (::bind(fd, reinterpret_cast<::sockaddr*>(&address), length) == 0) {
        remember_bound(fd);
        return 0;
      }
      error = wsa_from_errno(errno);
    }
  }
  return fail_with(error, kSocketError);
}

uint16_t ws_htons(uint16_t value) { return htons(value); }
uint16_t ws_ntohs(uint16_t value) { return ntohs(value); }
uint32_t ws_htonl(uint32_t value) { return htonl(value); }
uint32_t ws_ntohl(uint32_t value) { return ntohl(value); }

int ws_getsockname(SOCKET s, sockaddr* name, int* namelen) {
  int fd = -1;
  int error = entry_check("getsockname");
  if (error == 0 && socket_fd(s, &fd, &error)) {
    ::sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&address), &length) != 0)
      return errno_failure();
    if (!names_a_bound_socket(address)) return fail_with(WSAEINVAL, kSocketError);
    error = sockaddr_from_posix(address, name, namelen);
    if (error == 0) return 0;
  }
  return fail_with(error, kSocketError);
}

int ws_getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  int fd = -1;
  int error = entry_check("getsockopt");
  if (error != 0 || !socket_fd(s, &fd, &error)) return fail_with(error, kSocketError);
  const OptionMapping* option = find_option(fd, level, optname, &error);
  if (option == nullptr) return fail_with(error, kSocketError);
  if (option->kind == OptionKind::kIpMembership || option->kind == OptionKind::kIpv6Membership) {
    return fail_with(WSAENOPROTOOPT, kSocketError);
  }
  if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(int))) {
    return fail_with(WSAEFAULT, kSocketError);
  }
  int value = 0;
  if (option->kind == OptionKind::kTimeout) {
    ::timeval limit{};
    socklen_t length = sizeof(limit);
    if (::getsockopt(fd, option->posix_level, option->posix_name, &limit, &length) != 0)
      return errno_failure();
    long long ms = static_cast<long long>(limit.tv_sec) * 1000 + limit.tv_usec / 1000;
    value = static_cast<int>(static_cast<uint32_t>(ms));
  } else {
    socklen_t length = sizeof(value);
    if (::getsockopt(fd, option->posix_level, option->posix_name, &value, &length) != 0)
      return errno_failure();
  }
  if (option->kind == OptionKind::kSocketError && value != 0) value = wsa_from_errno(value);
  if (option->kind == OptionKind::kSocketType) value = windows_socket_type(value);
  std::memcpy(optval, &value, sizeof(value));
  *optlen = sizeof(value);
  return 0;
}

int ws_setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  int fd = -1;
  int error = entry_check("setsockopt");
  if (error != 0 || !socket_fd(s, &fd, &error)) return fail_with(error, kSocketError);
  const OptionMapping* option = find_option(fd, level, optname, &error);
  if (option == nullptr) return fail_with(error, kSocketError);
  if (!option->settable) return fail_with(WSAENOPROTOOPT, kSocketError);
  if (optval == nullptr) return fail_with(WSAEFAULT, kSocketError);
  int result = -1;
  switch (option->kind) {
    case OptionKind::kIpMembership: {
      ip_mreq request{};
      if (optlen < static_cast<int>(sizeof(request))) return fail_with(WSAEFAULT, kSocketError);
      std::memcpy(&request, optval, sizeof(request));
      ::ip_mreq posix{};
      posix.imr_multiaddr.s_addr = request.imr_multiaddr.S_un.S_addr;
      posix.imr_interface.s_addr = request.imr_interface.S_un.S_addr;
      result = ::setsockopt(fd, option->posix_level, option->posix_name, &posix, sizeof(posix));
      break;
    }
    case OptionKind::kIpv6Membership: {
      ipv6_mreq request{};
      if (optlen < static_cast<int>(sizeof(request))) return fail_with(WSAEFAULT, kSocketError);
      std::memcpy(&request, optval, sizeof(request));
      ::ipv6_mreq posix{};
      std::memcpy(&posix.ipv6mr_multiaddr, request.ipv6mr_multiaddr.u.Byte, 16);
      posix.ipv6mr_interface = request.ipv6mr_interface;
      result = ::setsockopt(fd, option->posix_level, option->posix_name, &posix, sizeof(posix));
      break;
    }
    case OptionKind::kTimeout: {
      uint32_t ms = 0;  // 0: wait without limit, on both systems
      if (optlen < static_cast<int>(sizeof(ms))) return fail_with(WSAEFAULT, kSocketError);
      std::memcpy(&ms, optval, sizeof(ms));
      ::timeval limit{};
      limit.tv_sec = static_cast<time_t>(ms / 1000);
      limit.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
      result = ::setsockopt(fd, option->posix_level, option->posix_name, &limit, sizeof(limit));
      break;
    }
    default: {
      int value = 0;
      if (optlen < static_cast<int>(sizeof(value))) return fail_with(WSAEFAULT, kSocketError);
      std::memcpy(&value, optval, sizeof(value));
      result = ::setsockopt(fd, option->posix_level, option->posix_name, &value, sizeof(value));
      break;
    }
  }
  return result == 0 ? 0 : errno_failure();
}

uint32_t ws_inet_addr(const char* text) {
  if (int error = entry_check("inet_addr", false)) return fail_with(error, kInaddrNone);
  // The BSD reading, as Windows has it: octal and hexadecimal parts and the short forms.
  ::in_addr address{};
  if (text == nullptr || *text == '\0' || inet_aton(text, &address) == 0) return kInaddrNone;
  return address.s_addr;
}

char* ws_inet_ntoa(in_addr address) {
  if (int error = entry_check("inet_ntoa", false))
    return fail_with(error, static_cast<char*>(nullptr));
  thread_local char text[16];
  const auto& b = address.S_un.S_un_b;
  // Called for every request's peer: four small numbers need no printf.
  char* out = text;
  for (unsigned field : {b.s_b1, b.s_b2, b.s_b3, b.s_b4}) {
    if (field >= 100) *out++ = static_cast<char>('0' + field / 100);
    if (field >= 10) *out++ = static_cast<char>('0' + field / 10 % 10);
    *out++ = static_cast<char>('0' + field % 10);
    *out++ = '.';
  }
  out[-1] = '\0';
  return text;
}

int ws_sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  int fd = -1;
  int error = entry_check("sendto");
  if (error != 0 || !socket_fd(s, &fd, &error)) return fail_with(error, kSocketError);
  if ((buf == nullptr && len > 0) || len < 0) return fail_with(WSAEFAULT, kSocketError);
  if ((flags & ~(kMsgOob | kMsgDontRoute)) != 0) return fail_with(WSAEINVAL, kSocketError);
  int posix_flags = MSG_NOSIGNAL | ((flags & kMsgOob) ? MSG_OOB : 0) |
                    ((flags & kMsgDontRoute) ? MSG_DONTROUTE : 0);
  ::sockaddr_storage address{};
  socklen_t length = 0;
  if (to != nullptr) {
    error = sockaddr_to_posix(to, tolen, &address, &length);
    if (error != 0) return fail_with(error, kSocketError);
  }
  // Reports on and not yet asked for: only a socket of the table, and a datagram one.
  const int known = known_flags(fd);
  if ((known & ~kFlags) == SOCK_DGRAM && (known & (kReportsOff | kReportsAsked)) == 0) {
    if (!report_port_unreachable(fd, (known & kInet6) != 0 ? AF_INET6 : AF_INET, true))
      return transfer_failure();
    change_flags(fd, kReportsAsked, 0);
  }
  ssize_t sent;
  do {
    sent = ::sendto(fd, buf, static_cast<size_t>(len), posix_flags,
                    to == nullptr ? nullptr : reinterpret_cast<::sockaddr*>(&address), length);
    // A port-unreachable report that Linux hands to this call; it stays queued for recvfrom.
  } while (sent < 0 &&
           (errno == EINTR || (errno == ECONNREFUSED && socket_type_of(fd) == SOCK_DGRAM)));
  if (sent < 0) return transfer_failure();
  // Sending gives an unbound socket its local address, as on Windows.
  remember_bound(fd);
  return static_cast<int>(sent);
}

int ws_recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  int fd = -1;
  int error = entry_check("recvfrom");
  if (error != 0 || !socket_fd(s, &fd, &error)) return fail_with(error, kSocketError);
  if ((buf == nullptr && len > 0) || len < 0 || (from != nullptr && fromlen == nullptr)) {
    return fail_with(WSAEFAULT, kSocketError);
  }
  if ((flags & ~(kMsgOob | kMsgPeek)) != 0) return fail_with(WSAEINVAL, kSocketError);
  int posix_flags = ((flags & kMsgOob) ? MSG_OOB : 0) | ((flags & kMsgPeek) ? MSG_PEEK : 0);
  // MSG_TRUNC makes a datagram socket report the datagram's full size, so that a datagram larger
  // than the buffer fails with WSAEMSGSIZE as on Windows (on a stream it would discard data).
  bool datagram = socket_type_of(fd) == SOCK_DGRAM;
  if (datagram) posix_flags |= MSG_TRUNC;
  // Linux would wait on a datagram socket that has no address, where nothing can arrive.
  if (datagram && !is_bound(fd)) return fail_with(WSAEINVAL, kSocketError);
  if (datagram && may_have_reports(fd) && take_icmp_reports(fd))
    return fail_with(WSAECONNRESET, kSocketError);
  ::sockaddr_storage address{};
  socklen_t length = sizeof(address);
  ssize_t received;
  do {
    received = ::recvfrom(fd, buf, static_cast<size_t>(len), posix_flags,
                          reinterpret_cast<::sockaddr*>(&address), &length);
  } while (received < 0 && errno == EINTR);
  if (received < 0 && datagram && errno == ECONNREFUSED) {
    take_icmp_reports(fd);
    return fail_with(WSAECONNRESET, kSocketError);
  }
  if (received < 0) return transfer_failure();
  if (from != nullptr && length > 0) {
    error = sockaddr_from_posix(address, from, fromlen);
    if (error != 0) return fail_with(error, kSocketError);
  }
  if (datagram && received > len) return fail_with(WSAEMSGSIZE, kSocketError);
  return static_cast<int>(received);
}

int ws_WSAIoctl(SOCKET s, uint32_t code, void* in, uint32_t in_size, void* /*out*/,
                uint32_t /*out_size*/, uint32_t* returned, void* overlapped, void* completion) {
  int fd = -1;
  int error = entry_check("WSAIoctl");
  if (error != 0 || !socket_fd(s, &fd, &error)) return fail_with(error, kSocketError);
  if (overlapped != nullptr || completion != nullptr) return fail_with(WSAEINVAL, kSocketError);
  if (code != kSioUdpConnreset || socket_type_of(fd) != SOCK_DGRAM)
    return fail_with(WSAEINVAL, kSocketError);
  int32_t on = 0;  // a BOOL
  if (in == nullptr || in_size < sizeof on) return fail_with(WSAEFAULT, kSocketError);
  std::memcpy(&on, in, sizeof on);
  const int known = known_flags(fd);
  int family = (known & kInet6) != 0 ? AF_INET6 : AF_INET;
  if (known == 0) {
    ::sockaddr_storage own{};
    socklen_t length = sizeof own;
    if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&own), &length) != 0)
      return transfer_failure();
    family = own.ss_family;
  }
  // The kernel is asked (or told to stop) only where it was told otherwise before: a socket of
  // ours turned off before it sent anything costs no system call. Turned on again, one that has
  // already sent hears of what it sent while off too, as the reports come after.
  const bool asked = may_have_reports(fd);
  const bool ask = on != 0 && (known & kBound) != 0;
  if ((on == 0 && asked) || (on != 0 && !asked && ask) || known == 0) {
    if (!report_port_unreachable(fd, family, on != 0)) return transfer_failure();
  }
  // Reports that came before stay unseen.
  if (on == 0 && asked) take_icmp_reports(fd);
  if (on == 0) change_flags(fd, kReportsOff, kReportsAsked);
  if (on != 0) change_flags(fd, ask ? kReportsAsked : 0, kReportsOff);
  if (returned != nullptr) *returned = 0;
  return 0;
}

int ws_select(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
              const timeval* timeout) {
  if (int error = entry_check("select")) return fail_with(error, kSocketError);
  struct Watched {
    fd_set* set;
    short events;
    short ready;  // revents that count as ready for this set
  };
  const Watched watched[] = {{readfds, POLLIN, POLLIN | POLLHUP | POLLERR},
                             {writefds, POLLOUT, POLLOUT | POLLERR},
                             {exceptfds, POLLPRI, POLLPRI}};
  std::vector<pollfd> polled;
  for (const auto& w : watched) {
    if (w.set == nullptr) continue;
    if (w.set->fd_count > static_cast<uint32_t>(kFdSetSize))
      return fail_with(WSAEINVAL, kSocketError);
    for (uint32_t i = 0; i < w.set->fd_count; ++i) {
      int fd = -1;
      if (!to_fd(w.set->fd_array[i], &fd)) return fail_with(WSAENOTSOCK, kSocketError);
      polled.push_back(pollfd{fd, w.events, 0});
    }
  }
  if (polled.empty()) return fail_with(WSAEINVAL, kSocketError);

  int wait_ms = -1;
  if (timeout != nullptr) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return fail_with(WSAEINVAL, kSocketError);
    long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    wait_ms = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms);
  int result;
  for (;;) {
    result = ::poll(polled.data(), polled.size(), wait_ms);
    if (result >= 0 || errno != EINTR) break;
    if (wait_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
  }
  if (result < 0) return errno_failure();
  for (const auto& p : polled) {
    if (p.revents & POLLNVAL) return fail_with(WSAENOTSOCK, kSocketError);
  }

  int count = 0;
  size_t next = 0;
  for (const auto& w : watched) {
    if (w.set == nullptr) continue;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < w.set->fd_count; ++i, ++next) {
      if (polled[next].revents & w.ready) w.set->fd_array[kept++] = w.set->fd_array[i];
    }
    w.set->fd_count = kept;
    count += static_cast<int>(kept);
  }
  return count;
}

int ws_closesocket(SOCKET s) {
  int fd = -1;
  int error = entry_check("closesocket");
  if (error != 0 || !socket_fd(s, &fd, &error)) return fail_with(error, kSocketError);
  // Forgotten first: once closed, the number may be handed out again on another thread.
  forget_socket(fd);
  if (::close(fd) != 0 && errno != EINTR) return errno_failure();
  return 0;
}

}  // namespace qarws
