// Name-service entry points of "ws2_32.dll" on the C library's resolver. The host and service
// records are per thread, as on Windows; address lists belong to the caller until freeaddrinfo.
#include "platform/net/winsock_entry_points.h"
#include "platform/net/winsock_sockaddr.h"
#include "platform/net/winsock_support.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace qarws {
namespace {

// Storage behind the hostent handed to callers: the name and raw address bytes live in
// std::strings, and publish points the hostent at them.
struct HostRecord {
  std::string name;
  std::vector<std::string> addresses;
  std::vector<char*> address_list;
  char* aliases[1] = {nullptr};
  hostent entry{};

  // Rebuilds the null-terminated pointer list from the current strings, so it must be called after
  // `addresses` changes; the alias list is always empty.
  hostent* publish(int family, int length) {
    address_list.clear();
    for (auto& address : addresses) address_list.push_back(address.data());
    address_list.push_back(nullptr);
    entry.h_name = name.data();
    entry.h_aliases = aliases;
    entry.h_addrtype = static_cast<int16_t>(family);
    entry.h_length = static_cast<int16_t>(length);
    entry.h_addr_list = address_list.data();
    return &entry;
  }
};

struct ServiceRecord {
  std::string name;
  std::string protocol;
  std::vector<std::string> alias_texts;
  std::vector<char*> aliases;
  servent entry{};
};

// One record per thread, so a hostent stays valid until the next call on the same thread.
thread_local HostRecord t_host;
thread_local ServiceRecord t_service;

// One allocation per list element: the record and room for its socket address.
struct AddressNode {
  // First member, so the addrinfo pointer given to callers can be cast back to its AddressNode in
  // ws_freeaddrinfo.
  addrinfo info;
  sockaddr_storage address;
};

// 0 means any type; an unknown type gives -1, which ws_getaddrinfo rejects.
int posix_socket_type(int type) {
  switch (type) {
    case 0: return 0;
    case kSockStream: return SOCK_STREAM;
    case kSockDgram: return SOCK_DGRAM;
    case kSockRaw: return SOCK_RAW;
    default: return -1;
  }
}

// Types without a Windows value come back as 0.
int windows_socket_type(int type) {
  switch (type) {
    case SOCK_STREAM: return kSockStream;
    case SOCK_DGRAM: return kSockDgram;
    case SOCK_RAW: return kSockRaw;
    default: return 0;
  }
}

struct FlagMapping {
  int windows;
  int posix;
};

constexpr FlagMapping kAiFlags[] = {{kAiPassive, AI_PASSIVE},
                                    {kAiCanonName, AI_CANONNAME},
                                    {kAiNumericHost, AI_NUMERICHOST},
                                    {kAiNumericServ, AI_NUMERICSERV},
                                    {kAiAddrConfig, AI_ADDRCONFIG}};

constexpr FlagMapping kNiFlags[] = {{kNiNoFqdn, NI_NOFQDN},
                                    {kNiNumericHost, NI_NUMERICHOST},
                                    {kNiNameReqd, NI_NAMEREQD},
                                    {kNiNumericServ, NI_NUMERICSERV},
                                    {kNiDgram, NI_DGRAM}};

// False when `flags` holds a bit that has no mapping.
template <size_t N>
bool translate_flags(int flags, const FlagMapping (&table)[N], int* out) {
  *out = 0;
  // Each mapped bit is cleared after its translation; a bit left over makes the result false.
  // kAiPassive | kAiCanonName gives AI_PASSIVE | AI_CANONNAME and true.
  for (const auto& mapping : table) {
    if (flags & mapping.windows) {
      *out |= mapping.posix;
      flags &= ~mapping.windows;
    }
  }
  return flags == 0;
}

// Passes errno along with the EAI code, which on its own does not say which system error occurred.
int resolver_failure(int eai) { return wsa_from_eai(eai, errno); }

}  // namespace

// The buffer has 256 bytes but gethostname is given 255, so a terminator always remains; "box"
// needs namelen of at least 4 for its terminator.
int ws_gethostname(char* name, int namelen) {
  if (int error = entry_check("gethostname")) return fail_with(error, kSocketError);
  if (name == nullptr || namelen <= 0) return fail_with(WSAEFAULT, kSocketError);
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0)
    return fail_with(wsa_from_errno(errno), kSocketError);
  size_t length = std::strlen(host);
  if (length + 1 > static_cast<size_t>(namelen)) return fail_with(WSAEFAULT, kSocketError);
  std::memcpy(name, host, length + 1);
  return 0;
}

// Resolves IPv4 only; SOCK_DGRAM keeps the resolver from repeating each address once per socket
// type, and AI_CANONNAME supplies the name, falling back to the query text.
hostent* ws_gethostbyname(const char* name) {
  if (int error = entry_check("gethostbyname"))
    return fail_with(error, static_cast<hostent*>(nullptr));
  if (name == nullptr) return fail_with(WSAEFAULT, static_cast<hostent*>(nullptr));
  ::addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_CANONNAME;
  ::addrinfo* list = nullptr;
  int eai = ::getaddrinfo(name, nullptr, &hints, &list);
  if (eai != 0) return fail_with(resolver_failure(eai), static_cast<hostent*>(nullptr));
  HostRecord& record = t_host;
  record.name = (list->ai_canonname != nullptr) ? list->ai_canonname : name;
  record.addresses.clear();
  for (const ::addrinfo* item = list; item != nullptr; item = item->ai_next) {
    if (item->ai_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const ::sockaddr_in*>(item->ai_addr);
    std::string bytes(reinterpret_cast<const char*>(&in->sin_addr), 4);
    bool seen = false;
    // Duplicates are dropped while keeping the resolver's order.
    for (const auto& known : record.addresses) seen = seen || known == bytes;
    if (!seen) record.addresses.push_back(bytes);
  }
  ::freeaddrinfo(list);
  // A name with no IPv4 address gives WSANO_DATA.
  if (record.addresses.empty()) return fail_with(WSANO_DATA, static_cast<hostent*>(nullptr));
  return record.publish(kAfInet, 4);
}

// Reverse look-up of one IPv4 or IPv6 address; NI_NAMEREQD makes a missing name an error instead
// of a numeric string, and the record's list holds only the bytes asked about.
hostent* ws_gethostbyaddr(const char* addr, int len, int type) {
  if (int error = entry_check("gethostbyaddr"))
    return fail_with(error, static_cast<hostent*>(nullptr));
  if (addr == nullptr) return fail_with(WSAEFAULT, static_cast<hostent*>(nullptr));
  ::sockaddr_storage address{};
  socklen_t length = 0;
  int size = 0;
  if (type == kAfInet) {
    size = 4;
    auto* in = reinterpret_cast<::sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    length = sizeof(*in);
    if (len >= size) std::memcpy(&in->sin_addr, addr, 4);
  } else if (type == kAfInet6) {
    size = 16;
    auto* in6 = reinterpret_cast<::sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    length = sizeof(*in6);
    if (len >= size) std::memcpy(&in6->sin6_addr, addr, 16);
  } else {
    return fail_with(WSAEAFNOSUPPORT, static_cast<hostent*>(nullptr));
  }
  // Checked after the family, so an unknown family reports WSAEAFNOSUPPORT even when `len` is
  // short.
  if (len < size) return fail_with(WSAEFAULT, static_cast<hostent*>(nullptr));
  char host[NI_MAXHOST] = {};
  int eai = ::getnameinfo(reinterpret_cast<::sockaddr*>(&address), length, host, sizeof(host),
                          nullptr, 0, NI_NAMEREQD);
  if (eai != 0) return fail_with(resolver_failure(eai), static_cast<hostent*>(nullptr));
  HostRecord& record = t_host;
  record.name = host;
  record.addresses.assign(1, std::string(addr, static_cast<size_t>(size)));
  return record.publish(type, size);
}

// getservbyname_r fills a local buffer, so every string is copied into the per-thread record
// before the buffer goes away.
servent* ws_getservbyname(const char* name, const char* proto) {
  if (int error = entry_check("getservbyname"))
    return fail_with(error, static_cast<servent*>(nullptr));
  if (name == nullptr) return fail_with(WSAEFAULT, static_cast<servent*>(nullptr));
  ::servent found{};
  ::servent* result = nullptr;
  std::vector<char> buffer(4096);
  int rc = ::getservbyname_r(name, proto, &found, buffer.data(), buffer.size(), &result);
  if (rc != 0 || result == nullptr) return fail_with(WSANO_DATA, static_cast<servent*>(nullptr));
  ServiceRecord& record = t_service;
  record.name = found.s_name;
  record.protocol = found.s_proto != nullptr ? found.s_proto : "";
  record.alias_texts.clear();
  for (char** alias = found.s_aliases; alias != nullptr && *alias != nullptr; ++alias)
    record.alias_texts.emplace_back(*alias);
  record.aliases.clear();
  for (auto& alias : record.alias_texts) record.aliases.push_back(alias.data());
  record.aliases.push_back(nullptr);
  record.entry.s_name = record.name.data();
  record.entry.s_aliases = record.aliases.data();
  record.entry.s_proto = record.protocol.data();
  record.entry.s_port = static_cast<int16_t>(found.s_port);  // already in network byte order
  return &record.entry;
}

int ws_getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                   addrinfo** result) {
  // getaddrinfo returns its error and also leaves it as the last error.
  if (int error = entry_check("getaddrinfo")) return fail_with(error, error);
  // `*result` is cleared before any other check, so it is null on every later failure.
  if (result == nullptr) return fail_with(WSAEINVAL, WSAEINVAL);
  *result = nullptr;
  ::addrinfo posix_hints{};
  if (hints != nullptr) {
    if (!translate_flags(hints->ai_flags, kAiFlags, &posix_hints.ai_flags))
      return fail_with(WSAEINVAL, WSAEINVAL);
    posix_hints.ai_family = posix_family(hints->ai_family);
    if (posix_hints.ai_family < 0) return fail_with(WSAEAFNOSUPPORT, WSAEAFNOSUPPORT);
    posix_hints.ai_socktype = posix_socket_type(hints->ai_socktype);
    if (posix_hints.ai_socktype < 0) return fail_with(WSAESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT);
    // Flags, family and socket type are translated; any of them without a POSIX value fails the
    // call before the resolver runs.
    posix_hints.ai_protocol = hints->ai_protocol;  // IPPROTO_ values agree for TCP and UDP
  }
  ::addrinfo* list = nullptr;
  int eai = ::getaddrinfo(node, service, hints == nullptr ? nullptr : &posix_hints, &list);
  if (eai != 0) {
    int error = resolver_failure(eai);
    return fail_with(error, error);
  }
  addrinfo* head = nullptr;
  addrinfo** tail = &head;
  for (const ::addrinfo* item = list; item != nullptr; item = item->ai_next) {
    // Entries without an address, or too large to copy, are skipped.
    if (item->ai_addr == nullptr || item->ai_addrlen > sizeof(::sockaddr_storage)) continue;
    ::sockaddr_storage posix{};
    std::memcpy(&posix, item->ai_addr, item->ai_addrlen);
    auto* node_record = new AddressNode{};
    int length = sizeof(node_record->address);
    // An address that cannot be converted drops only its own node.
    if (sockaddr_from_posix(posix, reinterpret_cast<sockaddr*>(&node_record->address), &length) !=
        0) {
      delete node_record;
      continue;
    }
    addrinfo& info = node_record->info;
    // The caller's Windows flags are repeated, not the resolver's.
    info.ai_flags = hints != nullptr ? hints->ai_flags : 0;
    info.ai_family = windows_family(item->ai_family);
    info.ai_socktype = windows_socket_type(item->ai_socktype);
    info.ai_protocol = item->ai_protocol;
    info.ai_addrlen = static_cast<size_t>(length);
    info.ai_addr = reinterpret_cast<sockaddr*>(&node_record->address);
    if (item->ai_canonname != nullptr) {
      size_t size = std::strlen(item->ai_canonname) + 1;
      info.ai_canonname = new char[size];
      std::memcpy(info.ai_canonname, item->ai_canonname, size);
    }
    *tail = &info;
    tail = &info.ai_next;
  }
  ::freeaddrinfo(list);
  // When no entry survived, WSANO_DATA is returned; the POSIX list is already freed and nothing
  // was allocated.
  if (head == nullptr) return fail_with(WSANO_DATA, WSANO_DATA);
  *result = head;
  return 0;
}

int ws_getnameinfo(const sockaddr* address, int address_length, char* host, uint32_t host_size,
                   char* service, uint32_t service_size, int flags) {
  if (int error = entry_check("getnameinfo")) return fail_with(error, error);
  ::sockaddr_storage posix{};
  socklen_t length = 0;
  // The Windows address is converted first; its error, if any, is returned and set as the last
  // error.
  int error = sockaddr_to_posix(address, address_length, &posix, &length);
  if (error != 0) return fail_with(error, error);
  int posix_flags = 0;
  if (!translate_flags(flags, kNiFlags, &posix_flags)) return fail_with(WSAEINVAL, WSAEINVAL);
  // A null host or service is passed with size 0.
  int eai = ::getnameinfo(reinterpret_cast<::sockaddr*>(&posix), length, host,
                          host == nullptr ? 0 : host_size, service,
                          service == nullptr ? 0 : service_size, posix_flags);
  if (eai != 0) {
    error = resolver_failure(eai);
    return fail_with(error, error);
  }
  // Windows writes a numeric scope ("fe80::1%2"), the C library the interface's name.
  char* scope = host == nullptr ? nullptr : std::strchr(host, '%');
  if (scope != nullptr && posix.ss_family == AF_INET6) {
    std::string numeric =
        std::to_string(reinterpret_cast<const ::sockaddr_in6&>(posix).sin6_scope_id);
    // Room needed: offset of '%' + 1 + digits + terminator. "fe80::1%eth0" with scope 2 needs 7 +
    // 1 + 1 + 1 = 10 bytes of host_size.
    if (static_cast<size_t>(scope - host) + 1 + numeric.size() + 1 > host_size)
      return fail_with(WSAEFAULT, WSAEFAULT);
    std::memcpy(scope + 1, numeric.c_str(), numeric.size() + 1);
  }
  return 0;
}

// Works only on lists from ws_getaddrinfo: the canonical name came from new[] and each addrinfo is
// the first member of an AddressNode, so the cast recovers the original allocation.
void ws_freeaddrinfo(addrinfo* list) {
  while (list != nullptr) {
    addrinfo* next = list->ai_next;
    delete[] list->ai_canonname;
    delete reinterpret_cast<AddressNode*>(list);
    list = next;
  }
}

}  // namespace qarws
