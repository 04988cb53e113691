#include "platform/net/winsock_sockaddr.h"

#include <netinet/in.h>

#include <cstring>

namespace qarws {

int posix_family(int windows) {
  switch (windows) {
    case kAfUnspec: return AF_UNSPEC;
    case kAfInet: return AF_INET;
    case kAfInet6: return AF_INET6;
    default: return -1;
  }
}

int windows_family(int family) {
  switch (family) {
    case AF_UNSPEC: return kAfUnspec;
    case AF_INET: return kAfInet;
    case AF_INET6: return kAfInet6;
    default: return -1;
  }
}

int sockaddr_to_posix(const sockaddr* address, int length, ::sockaddr_storage* out,
                      socklen_t* out_length) {
  if (address == nullptr || length < static_cast<int>(sizeof(uint16_t))) return WSAEFAULT;
  std::memset(out, 0, sizeof(*out));
  uint16_t family = 0;
  std::memcpy(&family, address, sizeof(family));
  if (family == kAfInet) {
    sockaddr_in in{};
    if (length < static_cast<int>(sizeof(in))) return WSAEFAULT;
    std::memcpy(&in, address, sizeof(in));
    auto* posix = reinterpret_cast<::sockaddr_in*>(out);
    posix->sin_family = AF_INET;
    posix->sin_port = in.sin_port;
    posix->sin_addr.s_addr = in.sin_addr.S_un.S_addr;
    *out_length = sizeof(::sockaddr_in);
    return 0;
  }
  if (family == kAfInet6) {
    sockaddr_in6 in6{};
    if (length < static_cast<int>(sizeof(in6))) return WSAEFAULT;
    std::memcpy(&in6, address, sizeof(in6));
    auto* posix = reinterpret_cast<::sockaddr_in6*>(out);
    posix->sin6_family = AF_INET6;
    posix->sin6_port = in6.sin6_port;
    posix->sin6_flowinfo = in6.sin6_flowinfo;
    std::memcpy(&posix->sin6_addr, in6.sin6_addr.u.Byte, 16);
    posix->sin6_scope_id = in6.sin6_scope_id;
    *out_length = sizeof(::sockaddr_in6);
    return 0;
  }
  return WSAEAFNOSUPPORT;
}

int sockaddr_from_posix(const ::sockaddr_storage& address, sockaddr* out, int* length) {
  if (out == nullptr || length == nullptr) return WSAEFAULT;
  if (address.ss_family == AF_INET) {
    const auto& posix = reinterpret_cast<const ::sockaddr_in&>(address);
    sockaddr_in in{};
    if (*length < static_cast<int>(sizeof(in))) return WSAEFAULT;
    in.sin_family = kAfInet;
    in.sin_port = posix.sin_port;
    in.sin_addr.S_un.S_addr = posix.sin_addr.s_addr;
    std::memcpy(out, &in, sizeof(in));
    *length = sizeof(in);
    return 0;
  }
  if (address.ss_family == AF_INET6) {
    const auto& posix = reinterpret_cast<const ::sockaddr_in6&>(address);
    sockaddr_in6 in6{};
    if (*length < static_cast<int>(sizeof(in6))) return WSAEFAULT;
    in6.sin6_family = kAfInet6;
    in6.sin6_port = posix.sin6_port;
    in6.sin6_flowinfo = posix.sin6_flowinfo;
    std::memcpy(in6.sin6_addr.u.Byte, &posix.sin6_addr, 16);
    in6.sin6_scope_id = posix.sin6_scope_id;
    std::memcpy(out, &in6, sizeof(in6));
    *length = sizeof(in6);
    return 0;
  }
  return WSAEAFNOSUPPORT;
}

}  // namespace qarws
