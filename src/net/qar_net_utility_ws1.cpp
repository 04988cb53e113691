/*
 * The IPv4-only form of the name and address service. It recognises and canonicalises texts with
 * the simple parsers, without starting Winsock. Name, address, local-host and service look-ups use
 * the host-entry calls inside a Winsock 1.1 scope that is started and cleaned up on every call.
 * Result objects are built in holders and released from them with take() only once complete, so
 * every failure path frees what was made.
 */
#include "net/qar_net_utility_ws1.h"

#include "corvane/qar_status.h"
#include "net/address_family.h"
#include "net/address_text_canonical.h"
#include "net/nqar_socket_api.h"
#include "net/winsock_scope.h"
#include "runtime/container/qar_holder.h"

#include <cstring>

// A text that the simple parser rejects leaves *type as kAddressNone and returns kErrBadAddress.
int QarNetUtilityWs1::get_address_type(const char* text, AddressType* type) {
  if (text == nullptr || type == nullptr) return kErrBadArgument;
  *type = qar_simple_address_type(text);
  return *type == kAddressNone ? kErrBadAddress : kOk;
}

int QarNetUtilityWs1::normalize_address(const char* text, IQarByteString** out) {
  if (text == nullptr || out == nullptr) return kErrBadArgument;
  return qar_canonical_simple_address(text, out);
}

namespace {

// A new address of an IPv4 host-entry address, port 0.
int address_of_entry(const hostent* entry, const char* bytes, IQarNetworkAddress** out) {
  int status = kOk;
  QarHolder<IQarNetworkAddress> address(qar_create_network_address(&status));
  if (address.get() == nullptr) return status;
  in_addr four{};
  std::memcpy(&four, bytes, sizeof four);
  const char* text = NQarSocketAPI::inet_ntoa(four);
  if (text == nullptr) return kErrFailed;
  status = address.get()->set(
      text, address_type_from_family(static_cast<unsigned short>(entry->h_addrtype)), 0);
  if (status != kOk) return status;
  *out = address.take();
  return kOk;
}

// Host entries of other families (or with other address lengths) are not read as four bytes.
bool is_ipv4_entry(const hostent* entry) {
  // This guard must pass before any h_addr_list entry is read as four bytes; both resolve_host and
  // get_local_address rely on it.
  return entry->h_addrtype == AF_INET && entry->h_length == 4 && entry->h_addr_list != nullptr;
}

}  // namespace

int QarNetUtilityWs1::resolve_host(const char* name, IQarNetworkAddressList** out) {
  if (name == nullptr || out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope11 scope(status);
  if (status != kOk) return status;
  const hostent* entry = NQarSocketAPI::gethostbyname(name);
  if (entry == nullptr || !is_ipv4_entry(entry)) return kErrFailed;
  QarHolder<IQarNetworkAddressList> list(qar_create_network_address_list(&status));
  if (list.get() == nullptr) return status;
  // Addresses go in the resolver's order. One failed conversion or push drops the whole list.
  // After a successful push_back, take() ends the holder's claim, so the address is not released
  // here while the list holds it.
  for (char** at = entry->h_addr_list; *at != nullptr; ++at) {
    QarHolder<IQarNetworkAddress> address;
    status = address_of_entry(entry, *at, address.out());
    if (status != kOk) return status;
    status = list.get()->push_back(address.get());
    if (status != kOk) return status;
    address.take();
  }
  *out = list.take();
  return kOk;
}

int QarNetUtilityWs1::resolve_address(const char* text, IQarByteString** out) {
  if (text == nullptr || out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope11 scope(status);
  if (status != kOk) return status;
  ULONG address = NQarSocketAPI::inet_addr(text);
  // All ones is also what inet_addr answers for a text it cannot read.
  if (address == INADDR_NONE && std::strncmp(text, "255.255.255.255", 15) != 0) return kErrFailed;
  const hostent* entry =
      NQarSocketAPI::gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
  if (entry == nullptr || entry->h_name == nullptr) return kErrFailed;
  return qar_new_text(entry->h_name, out);
}

int QarNetUtilityWs1::get_local_address(AddressType type, IQarNetworkAddress** out) {
  // IPX is checked before out, so it gives kErrNotSupported even with a null out. Any other type
  // gets the first IPv4 address of this host's name, with port 0.
  if (type == kAddressIPX) return kErrNotSupported;
  if (out == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope11 scope(status);
  if (status != kOk) return status;
  char name[1025] = {};
  if (NQarSocketAPI::gethostname(name, sizeof name) != 0) return kErrFailed;
  const hostent* entry = NQarSocketAPI::gethostbyname(name);
  if (entry == nullptr || !is_ipv4_entry(entry) || entry->h_addr_list[0] == nullptr)
    return kErrFailed;
  return address_of_entry(entry, entry->h_addr_list[0], out);
}

// The AddressType is ignored and only the UDP entry is read. s_port is kept in network order, so
// ntohs turns it back into the port number.
int QarNetUtilityWs1::get_service_port(const char* service, AddressType /*type*/,
                                       unsigned short* port) {
  if (service == nullptr || port == nullptr) return kErrBadArgument;
  int status = kOk;
  WinsockScope11 scope(status);
  if (status != kOk) return status;
  const servent* entry = NQarSocketAPI::getservbyname(service, "udp");
  if (entry == nullptr) return kErrFailed;
  *port = NQarSocketAPI::ntohs(static_cast<USHORT>(entry->s_port));
  return kOk;
}
