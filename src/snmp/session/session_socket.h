// SessionSocket: the datagram socket of a session (request sessions, the trap listener) and the
// steps every session shares: open, send an encoded message, receive one datagram, decode it.
#pragma once

#include <cstdint>

#include "corvane/address_type.h"
#include "net/idatagram_socket.h"
#include "net/iqar_network_address.h"
#include "snmp/pdu/iqas_raw_packet.h"

class IQasPdu;
class IQasSnmpTarget;

// One datagram; the largest reply a session takes in.
inline constexpr unsigned kSessionReceiveBufferSize = 2048;

class SessionSocket {
 public:
  SessionSocket() = default;
  virtual ~SessionSocket();
  virtual void release() = 0;

  SessionSocket(const SessionSocket&) = delete;
  SessionSocket& operator=(const SessionSocket&) = delete;

  // Replaces the socket held by a new one on the local port (0: any free port).
  int open(AddressType type, uint16_t port);
  int send(IQasRawPacket* message, IQarNetworkAddress* destination);
  // One datagram within `timeout` ms, or null with *err: -203 when nothing came, -210 when the
  // datagram did not fit the receive buffer (it was cut), the socket's status otherwise.
  // *sender receives a new address on success, and with -210 when the sender is known.
  IQasRawPacket* receive(int timeout, IQarNetworkAddress** sender, int* err);
  // The reply into the given PDU and target, in place.
  int decode(IQasRawPacket* datagram, IQasPdu* pdu, IQasSnmpTarget* target);

 protected:
  IDataGramSocket* socket_ = nullptr;
};
