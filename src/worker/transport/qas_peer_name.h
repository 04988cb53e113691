// Peer names of the library's sessions, as the SNMPv3 request builder writes them: an IPv4 address
// with an optional ":port", "udp6:[address]:port" and "ipx:network:node/socket", each with the
// library's optional domain prefix. A host name goes to the name service (the first address of
// the domain's family); a text of digits and dots alone is always taken as a numeric address. A
// missing port is that of the service "snmp", else 161 (IPX: socket 36879).
#pragma once

#include "corvane/address_type.h"

#include <cstdint>
#include <string>

struct QasPeerName {
  AddressType type = kAddressNone;
  // IPv4: the dotted quad in decimal; IPv6: the address as written (or resolved), without brackets
  // and scope;
  // IPX: "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x".
  std::string host;
  uint16_t port = 0;
  // The address bytes in network order: 4 (IPv4), 16 (IPv6) or 4 network + 6 node (IPX).
  uint8_t bytes[16] = {};
};

inline constexpr uint16_t kQasDefaultSnmpPort = 161;
inline constexpr uint16_t kQasDefaultIpxSnmpSocket = 36879;

// 0, kErrBadArgument (null), kErrBadAddress (no such text), kErrNotSupported (a domain the
// system's transports do not serve: tcp, tcp6, unix and the like).
int qas_parse_peer_name(const char* peer_name, QasPeerName* out);
