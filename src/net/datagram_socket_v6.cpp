/*
 * Family operations over Winsock 2.2 for the AddressType the own address has: IPv4, IPX or IPv6.
 * Socket addresses become text, and text becomes socket addresses, only through numeric
 * getnameinfo and getaddrinfo, so start-up refuses a library without them.
 */
#include "corvane/qar_status.h"
#include "net/address_family.h"
#include "net/datagram_socket.h"
#include "net/nqar_socket_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int DataGramSocketV6::startup() {
  int status = NQarSocketAPI::startup_v22();
  if (status != kOk) return status;
  // The address rules of this family need the protocol-independent name service.
  if (!NQarSocketAPI::has_extended_api()) {
    // Balances the successful start-up, so a refused family leaves no start-up count behind.
    NQarSocketAPI::cleanup();
    return kErrNotSupported;
  }
  return kOk;
}

int DataGramSocketV6::set_any_address() {
  switch (own_->get_type()) {
    case kAddressIPv4: return own_->set_text("0.0.0.0");
    case kAddressIPX: return own_->set_text("00000000:000000000000");
    case kAddressIPv6: return own_->set_text("0000:0000:0000:0000:0000:0000:0000:0000");
    default: return kErrBadAddress;
  }
}

bool DataGramSocketV6::address_from_sockaddr(const unsigned char* sockaddr,
                                             IQarNetworkAddress* address) {
  // The length given to getnameinfo comes from the own address's type, not from the buffer:
  // sockaddr_in, SOCKADDR_IPX and sockaddr_in6 are 16, 14 and 28 bytes, and any other type passes
  // the whole buffer.
  int length = kSockaddrSize;
  switch (own_->get_type()) {
    case kAddressIPv4: length = 16; break;
    case kAddressIPX: length = 14; break;
    case kAddressIPv6: length = 28; break;
    default: break;
  }
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (NQarSocketAPI::getnameinfo(reinterpret_cast<const ::sockaddr*>(sockaddr), length, host,
                                 sizeof(host), service, sizeof(service),
                                 NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  // An address without a readable text is no address.
  if (address->set_text(host) != kOk) return false;
  address->set_port(static_cast<unsigned short>(std::atoi(service)));
  uint16_t family = 0;
  // The family is the buffer's first two bytes, copied out to avoid an unaligned read.
  std::memcpy(&family, sockaddr, sizeof(family));
  address->set_type(address_type_from_family(family));
  return true;
}

bool DataGramSocketV6::sockaddr_from_address(IQarNetworkAddress* address, unsigned char* sockaddr) {
  if (address->get_text() == nullptr) return false;
  char port[8];
  // The largest port, 65535, takes five digits and a NUL, within eight bytes.
  std::snprintf(port, sizeof(port), "%u", static_cast<unsigned>(address->get_port()));
  addrinfo hints{};
  // Numeric only: the text is sent to the address it was recognised and compared as, never to
  // what a name resolves to.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (NQarSocketAPI::getaddrinfo(address->get_text(), port, &hints, &list) != 0) return false;
  // Only the first result is used, and only when it fits the caller's buffer; the list is freed
  // either way.
  bool fits = list->ai_addrlen <= static_cast<size_t>(kSockaddrSize);
  if (fits) std::memcpy(sockaddr, list->ai_addr, list->ai_addrlen);
  NQarSocketAPI::freeaddrinfo(list);
  return fits;
}

int DataGramSocketV6::create_socket() {
  socket_ = NQarSocketAPI::socket(family_from_address_type(own_->get_type()), SOCK_DGRAM, 0);
  return socket_ == INVALID_SOCKET ? kErrSocketBind : kOk;
}
