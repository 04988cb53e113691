// The library's udp, udp6 and ipx transports on the system's sockets. The system builds the
// transport record itself and hands it to the library with the session (snmp_sess_add): every
// message of the session leaves through one DataGramSocket bound to a free local port, goes to one
// peer address, and every answer is read from that socket one datagram at a time.
#pragma once

#include "corvane/address_type.h"

#include <cstddef>
#include <cstdint>

struct netsnmp_transport_s;
class IDataGramSocket;
class IQarNetworkAddress;

// 65535 less the UDP header and the IPv4 or IPv6 header; a 576-byte IPX packet less its header.
inline constexpr size_t kQasUdpMsgMaxSize = 65507;
inline constexpr size_t kQasUdp6MsgMaxSize = 65487;
inline constexpr size_t kQasIpxMsgMaxSize = 546;

// The record's data: allocated with calloc, since the library frees it with free().
struct QasTransportData {
  uint32_t magic;
  IDataGramSocket* socket;   // owned; released by the close function
  IQarNetworkAddress* peer;  // owned; the destination of every send
  AddressType address_type;
  // How long the next read may wait (ms, -1: without limit); reads without one do not wait, as
  // the library's own loops select() on the descriptor before they read.
  int read_timeout_ms;
  bool read_timeout_set;
  // The outcome of the last read: 1 a datagram, 0 nothing within the time-out, -1 a failure.
  int last_read;
  // Set once the socket broadcasts: any sender may answer. Otherwise only the peer's address and
  // port may, as a reply comes from where its request went; another sender's datagram is read
  // and dropped.
  bool any_sender;
};

// A new transport for a peer name (see qas_peer_name.h): 0, or the status of the parse, of the
// peer address or of the socket. The record is allocated as the library expects (its close
// function, then netsnmp_transport_free, dispose of it).
int qas_open_transport(const char* peer_name, netsnmp_transport_s** out);

// The system's data of a transport, or null for a transport that is not one of the system's.
QasTransportData* qas_transport_data(netsnmp_transport_s* transport);

// Switches the socket to broadcast and lets any sender answer.
void qas_transport_enable_broadcast(QasTransportData* data);

// Sets how long the next read of the transport may wait (ms, -1: without limit).
void qas_transport_set_read_timeout(QasTransportData* data, int timeout_ms);
