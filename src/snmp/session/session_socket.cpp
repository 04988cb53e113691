#include "snmp/session/session_socket.h"

#include <cstdlib>

#include "corvane/qar_status.h"
#include "platform/winsock2.h"
#include "runtime/container/qar_holder.h"
#include "snmp/ber/iqas_stream_registry.h"

SessionSocket::~SessionSocket() {
  if (socket_ != nullptr) socket_->release();
}

int SessionSocket::open(AddressType type, uint16_t port) {
  if (socket_ != nullptr) {
    socket_->release();
    socket_ = nullptr;
  }
  return port != 0 ? qar_create_datagram_socket(type, port, &socket_)
                   : qar_create_datagram_socket(type, &socket_);
}

int SessionSocket::send(IQasRawPacket* message, IQarNetworkAddress* destination) {
  if (socket_ == nullptr || message == nullptr || destination == nullptr) return kErrBadArgument;
  return socket_->send(message->get_start(), static_cast<unsigned int>(message->get_length()),
                       destination);
}

IQasRawPacket* SessionSocket::receive(int timeout, IQarNetworkAddress** sender, int* err) {
  int status = kErrBadArgument;
  if (socket_ != nullptr && sender != nullptr) {
    void* buffer = std::malloc(kSessionReceiveBufferSize);
    status = kErrNoMemory;
    if (buffer != nullptr) {
      int received = 0;
      IQarNetworkAddress* from = nullptr;
      status = socket_->receive(buffer, kSessionReceiveBufferSize, timeout, &received, &from);
      QarHolder<IQarNetworkAddress> from_holder(from);
      // A datagram larger than the buffer fails the receive; from the peer it is an answer that
      // was too big, from anyone else a datagram to drop.
      if (status == kErrReceive && GetLastError() == WSAEMSGSIZE) {
        status = kErrResponseTooBig;
        *sender = from_holder.take();
      }
      if (status == kOk) {
        size_t size = received > 0 ? static_cast<size_t>(received) : 0;
        void* shrunk = std::realloc(buffer, size > 0 ? size : 1);
        if (shrunk != nullptr) buffer = shrunk;
        QarHolder<IQasRawPacket> packet(qas_create_raw_packet(&status));
        if (packet.get() != nullptr) {
          packet.get()->attach(buffer, size, kOwnedByMalloc);
          *sender = from_holder.take();
          if (err != nullptr) *err = kOk;
          return packet.take();
        }
      }
      std::free(buffer);
    }
  }
  if (err != nullptr) *err = status;
  return nullptr;
}

int SessionSocket::decode(IQasRawPacket* datagram, IQasPdu* pdu, IQasSnmpTarget* target) {
  return qas_get_trans_stream_registry()->decode(datagram, pdu, target, -1);
}
