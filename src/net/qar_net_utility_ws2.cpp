#include "net/qar_net_utility_ws2.h"

#include "net/address_text_canonical.h"
#include "net/nqar_socket_api.h"
#include "net/winsock_scope.h"
#include "runtime/qar_status.h"

#include <cstring>

namespace {

// The first numeric reading of an IPv6 text (IPv4 and IPX texts are read without the resolver,
// by the same rules as the IPv4-only form); null when it is none.
addrinfo* numeric_lookup(const char* text) {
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
  if (qar_simple_address_type(text) != kAddressNone) return qar_canonical_simple_address(text, out);
  addrinfo* list = numeric_lookup(text);
  if (list == nullptr) return kErrFailed;
  char host[NI_MAXHOST] = {};
  int result = NQarSocketAPI::getnameinfo(list->ai_addr, static_cast<int>(list->ai_addrlen), host, sizeof(host),
                                          nullptr, 0, NI_NUMERICHOST);
  NQarSocketAPI::freeaddrinfo(list);
  if (result != 0) return kErrFailed;
  return qar_new_text(host, out);
}
