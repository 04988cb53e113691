#include "corvane/qar_status.h"
#include "net/address_text.h"
#include "net/datagram_socket.h"
#include "net/nqar_socket_api.h"

#include <cstring>

int DataGramSocketV4::set_any_address() { return own_->set_text("0.0.0.0"); }

bool DataGramSocketV4::address_from_sockaddr(const unsigned char* sockaddr,
                                             IQarNetworkAddress* address) {
  sockaddr_in in{};
  std::memcpy(&in, sockaddr, sizeof(in));
  const char* text = NQarSocketAPI::inet_ntoa(in.sin_addr);
  // An address without a readable text is no address.
  if (text == nullptr || address->set_text(text) != kOk) return false;
  address->set_port(NQarSocketAPI::ntohs(in.sin_port));
  address->set_type(kAddressIPv4);
  return true;
}

bool DataGramSocketV4::sockaddr_from_address(IQarNetworkAddress* address, unsigned char* sockaddr) {
  uint8_t bytes[4];
  // The strict reading that also decides what an address text is: "010.1.2.3" is ten, as when
  // it was compared, never eight.
  if (!qar_read_dotted_quad(address->get_text(), bytes)) return false;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = NQarSocketAPI::htons(address->get_port());
  std::memcpy(&in.sin_addr, bytes, 4);
  std::memcpy(sockaddr, &in, sizeof(in));
  return true;
}

int DataGramSocketV4::create_socket() {
  socket_ = NQarSocketAPI::socket(AF_INET, SOCK_DGRAM, 0);
  return socket_ == INVALID_SOCKET ? kErrSocketBind : kOk;
}
