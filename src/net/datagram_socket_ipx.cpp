/*
 * Converts between IPX address texts and the platform's SOCKADDR_IPX, and opens IPX datagram
 * sockets for DataGramSocket's send, receive and bind paths. The text form is the four network
 * bytes and the six node bytes as lowercase hex, joined by a colon.
 */
#include "corvane/qar_status.h"
#include "net/address_text.h"
#include "net/datagram_socket.h"
#include "net/nqar_socket_api.h"
#include "platform/wsipx.h"

#include <cstdio>
#include <cstring>

int DataGramSocketIpx::set_any_address() { return own_->set_text("00000000:000000000000"); }

bool DataGramSocketIpx::address_from_sockaddr(const unsigned char* sockaddr,
                                              IQarNetworkAddress* address) {
  SOCKADDR_IPX ipx{};
  // Copied into a local so the fields are read aligned; the caller's buffer must hold
  // sizeof(SOCKADDR_IPX) bytes, which kSockaddrSize covers.
  std::memcpy(&ipx, sockaddr, sizeof(ipx));
  const auto* net = reinterpret_cast<const unsigned char*>(ipx.sa_netnum);
  const auto* node = reinterpret_cast<const unsigned char*>(ipx.sa_nodenum);
  char text[24];
  // Network 00 00 00 01 and node 00 a0 24 11 22 33 give "00000001:00a024112233", which is 21
  // characters and a NUL, within the 24-byte buffer.
  std::snprintf(text, sizeof(text), "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x", net[0], net[1],
                net[2], net[3], node[0], node[1], node[2], node[3], node[4], node[5]);
  if (address->set_text(text) != kOk) return false;
  address->set_port(NQarSocketAPI::ntohs(ipx.sa_socket));
  address->set_type(kAddressIPX);
  return true;
}

bool DataGramSocketIpx::sockaddr_from_address(IQarNetworkAddress* address,
                                              unsigned char* sockaddr) {
  uint8_t network[4];
  uint8_t node[6];
  // Only a whole IPX text converts, the same one the recognition accepts.
  if (!qar_read_ipx_text(address->get_text(), network, node)) return false;
  SOCKADDR_IPX ipx{};
  ipx.sa_family = AF_IPX;
  std::memcpy(ipx.sa_netnum, network, 4);
  std::memcpy(ipx.sa_nodenum, node, 6);
  ipx.sa_socket = NQarSocketAPI::htons(address->get_port());
  std::memcpy(sockaddr, &ipx, sizeof(ipx));
  return true;
}

int DataGramSocketIpx::create_socket() {
  socket_ = NQarSocketAPI::socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
  return socket_ == INVALID_SOCKET ? kErrSocketBind : kOk;
}
