/*
 * The IPv6-capable form of the name and address service. Dotted-quad and IPX texts still go
 * through the simple parsers, while colon texts are read by a numeric-only getaddrinfo. Every call
 * runs inside its own Winsock 2.2 scope. Name, address, local-host and service look-ups all go
 * through lookup with datagram hints and are formatted back by getnameinfo. AddrInfoHolder frees
 * each result list on every path, and result objects leave their holders through take() only once
 * complete.
 */
#include "net/qar_net_utility_ws2.h"

#include "corvane/qar_status.h"
#include "net/address_family.h"
#include "net/address_text_canonical.h"
#include "net/nqar_socket_api.h"
#include "net/winsock_scope.h"
#include "runtime/container/qar_holder.h"

#include <cstdlib>
#include <cstring>

namespace {

// The first numeric reading of an IPv6 text (IPv4 and IPX texts are read without the resolver,
// by the same rules as the IPv4-only form); null when it is none.
addrinfo* numeric_lookup(const char* text) {
  // A text without a colon is never passed to the resolver. AI_NUMERICHOST then keeps the call
  // from resolving host names.
  if (std::strchr(text, ':') == nullptr) return nullptr;
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (NQarSocketAPI::getaddrinfo(text, nullptr, &hints, &list) != 0) return nullptr;
  return list;
}

}  // namespace

int QarNetUtilityWs2::get_address_type(const char* text, AddressType* type) {
  if (text == nullptr || type == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  *type = qar_simple_address_type(text);
  // Only when the simple parser fails is the text tried as IPv6. For example, "fe80::1" has a
  // colon, reads numerically, and its type comes from the first result's family.
  if (*type != kAddressNone) return kOk;
  addrinfo* list = numeric_lookup(text);
  if (list == nullptr) return kErrFailed;
  *type = address_type_from_family(static_cast<unsigned short>(list->ai_family));
  NQarSocketAPI::freeaddrinfo(list);
  return kOk;
}

int QarNetUtilityWs2::normalize_address(const char* text, IQarByteString** out) {
  if (text == nullptr || out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  // Simple texts keep the same canonical form as the IPv4-only service. IPv6 texts are rewritten
  // numerically by getnameinfo, so "0:0:0:0:0:0:0:1" comes back as "::1".
  if (qar_simple_address_type(text) != kAddressNone) return qar_canonical_simple_address(text, out);
  addrinfo* list = numeric_lookup(text);
  if (list == nullptr) return kErrFailed;
  char host[NI_MAXHOST] = {};
  int result = NQarSocketAPI::getnameinfo(list->ai_addr, static_cast<int>(list->ai_addrlen), host,
                                          sizeof(host), nullptr, 0, NI_NUMERICHOST);
  NQarSocketAPI::freeaddrinfo(list);
  if (result != 0) return kErrFailed;
  return qar_new_text(host, out);
}

namespace {

// Frees a getaddrinfo result list on every return path.
class AddrInfoHolder {
 public:
  AddrInfoHolder() = default;
  // Copying is deleted so each result list has one owner and is freed exactly once.
  AddrInfoHolder(const AddrInfoHolder&) = delete;
  AddrInfoHolder& operator=(const AddrInfoHolder&) = delete;
  ~AddrInfoHolder() {
    if (list_ != nullptr) NQarSocketAPI::freeaddrinfo(list_);
  }
  addrinfo** out() { return &list_; }
  addrinfo* get() const { return list_; }

 private:
  addrinfo* list_ = nullptr;
};

int lookup(const char* node, const char* service, int flags, int family, AddrInfoHolder* result) {
  addrinfo hints{};
  hints.ai_flags = flags;
  hints.ai_family = family;
  // With SOCK_DGRAM in the hints, getaddrinfo gives one entry per address instead of one per
  // socket type. A non-zero return and an empty list both count as kErrFailed.
  hints.ai_socktype = SOCK_DGRAM;
  if (NQarSocketAPI::getaddrinfo(node, service, &hints, result->out()) != 0 ||
      result->get() == nullptr) {
    return kErrFailed;
  }
  return kOk;
}

// A new address for one result: its numeric host text, its type and its numeric port.
int address_of_result(const addrinfo* result, IQarNetworkAddress** out) {
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (NQarSocketAPI::getnameinfo(result->ai_addr, static_cast<int>(result->ai_addrlen), host,
                                 sizeof host, service, sizeof service,
                                 NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return kErrFailed;
  }
  int status = kOk;
  QarHolder<IQarNetworkAddress> address(qar_create_network_address(&status));
  if (address.get() == nullptr) return status;
  status = address.get()->set(
      host, address_type_from_family(static_cast<unsigned short>(result->ai_family)),
      static_cast<unsigned short>(std::atoi(service)));
  if (status != kOk) return status;
  *out = address.take();
  return kOk;
}

}  // namespace

int QarNetUtilityWs2::resolve_host(const char* name, IQarNetworkAddressList** out) {
  if (name == nullptr || out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  AddrInfoHolder results;
  if (lookup(name, nullptr, AI_PASSIVE, AF_UNSPEC, &results) != kOk) return kErrFailed;
  QarHolder<IQarNetworkAddressList> list(qar_create_network_address_list(&status));
  if (list.get() == nullptr) return status;
  // Only getnameinfo refusals are skipped; any other failure drops the list. If every entry is
  // skipped, an empty list is still returned with kOk.
  for (const addrinfo* result = results.get(); result != nullptr; result = result->ai_next) {
    QarHolder<IQarNetworkAddress> address;
    status = address_of_result(result, address.out());
    if (status == kErrFailed) continue;  // getnameinfo refused this one
    if (status != kOk) return status;
    status = list.get()->push_back(address.get());
    if (status != kOk) return status;
    address.take();
  }
  *out = list.take();
  return kOk;
}

int QarNetUtilityWs2::resolve_address(const char* text, IQarByteString** out) {
  if (text == nullptr || out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  AddrInfoHolder results;
  // AI_NUMERICHOST makes this accept only address texts; a host name fails here. NI_NOFQDN asks
  // for just the host part of a local name. Without NI_NAMEREQD, getnameinfo returns the numeric
  // form when no name is found.
  if (lookup(text, nullptr, AI_PASSIVE | AI_NUMERICHOST, AF_UNSPEC, &results) != kOk)
    return kErrFailed;
  char host[NI_MAXHOST] = {};
  if (NQarSocketAPI::getnameinfo(results.get()->ai_addr,
                                 static_cast<int>(results.get()->ai_addrlen), host, sizeof host,
                                 nullptr, 0, NI_NOFQDN) != 0) {
    return kErrFailed;
  }
  return qar_new_text(host, out);
}

int QarNetUtilityWs2::get_local_address(AddressType type, IQarNetworkAddress** out) {
  if (type == kAddressIPX) return kErrNotSupported;
  if (out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  char name[NI_MAXHOST] = {};
  if (NQarSocketAPI::gethostname(name, sizeof name) != 0) return kErrFailed;
  AddrInfoHolder results;
  // The type picks the family asked for. Only the first result is used, and its port is 0 because
  // no service is given.
  if (lookup(name, nullptr, AI_PASSIVE, family_from_address_type(type), &results) != kOk)
    return kErrFailed;
  return address_of_result(results.get(), out);
}

int QarNetUtilityWs2::get_service_port(const char* service, AddressType type,
                                       unsigned short* port) {
  if (service == nullptr || port == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope22 scope(status);
  if (status != kOk) return status;
  AddrInfoHolder results;
  // A null node with AI_PASSIVE looks up the service alone. The port is read back as numeric text
  // from the first result, so "53" gives 53.
  if (lookup(nullptr, service, AI_PASSIVE, family_from_address_type(type), &results) != kOk)
    return kErrFailed;
  char text[NI_MAXSERV] = {};
  if (NQarSocketAPI::getnameinfo(results.get()->ai_addr,
                                 static_cast<int>(results.get()->ai_addrlen), nullptr, 0, text,
                                 sizeof text, NI_NUMERICSERV) != 0) {
    return kErrFailed;
  }
  *port = static_cast<unsigned short>(std::atoi(text));
  return kOk;
}
