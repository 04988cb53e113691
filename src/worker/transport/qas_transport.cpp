#include "worker/transport/qas_transport.h"

#include "corvane/qar_status.h"
#include "net/idatagram_socket.h"
#include "net/iqar_network_address.h"
#include "platform/crt.h"
#include "worker/transport/qas_peer_name.h"
#include "worker/transport/qas_source_address.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/snmpUDPIPv6Domain.h>

namespace {

constexpr uint32_t kTransportMagic = 0x51535431;  // "QST1"
// Preset of the received length: still there after a read means nothing arrived.
constexpr int kNothingReceived = -9999;

void release_parts(QasTransportData* data) {
  if (data->peer != nullptr) data->peer->release();
  if (data->socket != nullptr) data->socket->release();
  data->peer = nullptr;
  data->socket = nullptr;
}

int transport_close(netsnmp_transport* t) {
  if (t == nullptr) return 0;
  if (QasTransportData* data = qas_transport_data(t)) release_parts(data);
  t->sock = -1;
  return 0;
}

int transport_send(netsnmp_transport* t, const void* buffer, int size, void** /*opaque*/,
                   int* /*olength*/) {
  QasTransportData* data = qas_transport_data(t);
  if (data == nullptr || data->socket == nullptr || buffer == nullptr || size < 0) return -1;
  int status = data->socket->send(buffer, static_cast<unsigned int>(size), data->peer);
  return status == kOk ? size : -1;
}

int transport_recv(netsnmp_transport* t, void* buffer, int size, void** opaque, int* olength) {
  QasTransportData* data = qas_transport_data(t);
  if (data == nullptr || data->socket == nullptr || buffer == nullptr || size <= 0) return -1;
  int timeout = data->read_timeout_set ? data->read_timeout_ms : 0;
  data->read_timeout_set = false;

  int received = kNothingReceived;
  IQarNetworkAddress* source = nullptr;
  int status =
      data->socket->receive(buffer, static_cast<unsigned int>(size), timeout, &received, &source);
  if (received == kNothingReceived) {
    if (status == kErrTimeout) {
      data->last_read = 0;
      t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
      return 0;
    }
    data->last_read = -1;
    return -1;
  }
  if (status != kOk || received < 0 || source == nullptr) {
    if (source != nullptr) source->release();
    data->last_read = -1;
    return -1;
  }

  data->last_read = 1;
  if (!data->any_sender && (data->peer == nullptr || !data->peer->equals(source))) {
    source->release();
    t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
    return 0;
  }
  if (opaque != nullptr && olength != nullptr) {
    const char* text = source->get_text();
    int length = 0;
    // Without memory for the sender's block the datagram still goes on, without its sender.
    *opaque = qas_make_source_address_block(text != nullptr ? text : "", source->get_type(),
                                            source->get_port(), &length);
    *olength = *opaque != nullptr ? length : 0;
  }
  source->release();
  if (received == 0) t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
  return received;
}

char* transport_fmtaddr(netsnmp_transport* t, const void* opaque, int olength) {
  QasSourceAddress source;
  std::string text;
  AddressType type = kAddressNone;
  uint16_t port = 0;
  if (olength > 0 && qas_read_source_address(opaque, static_cast<size_t>(olength), &source)) {
    text = source.text;
    type = source.type;
    port = source.port;
  } else if (QasTransportData* data = qas_transport_data(t);
             data != nullptr && data->peer != nullptr) {
    const char* peer = data->peer->get_text();
    text = peer != nullptr ? peer : "";
    type = data->peer->get_type();
    port = data->peer->get_port();
  }

  char line[128];
  QasPeerName ipx;
  switch (type) {
    case kAddressIPv4: std::snprintf(line, sizeof line, "UDP: [%s]:%u", text.c_str(), port); break;
    case kAddressIPv6:
      std::snprintf(line, sizeof line, "UDP/IPv6: [%s]:%u", text.c_str(), port);
      break;
    case kAddressIPX:
      if (qas_parse_peer_name(("ipx:" + text + "/" + std::to_string(port)).c_str(), &ipx) == kOk) {
        const uint8_t* b = ipx.bytes;
        std::snprintf(line, sizeof line, "IPX: %02X%02X%02X%02X:%02X%02X%02X%02X%02X%02X/%hu", b[0],
                      b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], port);
      } else {
        std::snprintf(line, sizeof line, "IPX: unknown");
      }
      break;
    default: std::snprintf(line, sizeof line, "UNKNOWN"); break;
  }
  return _strdup(line);  // Net-SNMP frees it
}

struct DomainRow {
  AddressType type;
  const oid* domain;
  int domain_length;
  size_t msg_max_size;
  int remote_length;  // address bytes and a 2-byte port
};

bool domain_of(AddressType type, DomainRow* row) {
  static const oid kIpxDomain[] = {1, 3, 6, 1, 6, 1, 5};
  switch (type) {
    case kAddressIPv4:
      *row = {type, netsnmpUDPDomain, static_cast<int>(netsnmpUDPDomain_len), kQasUdpMsgMaxSize, 6};
      return true;
    case kAddressIPv6: *row = {type, netsnmp_UDPIPv6Domain, 9, kQasUdp6MsgMaxSize, 18}; return true;
    case kAddressIPX: *row = {type, kIpxDomain, 7, kQasIpxMsgMaxSize, 12}; return true;
    default: return false;
  }
}

void free_record(netsnmp_transport* t) {
  if (t == nullptr) return;
  transport_close(t);
  std::free(t->remote);
  std::free(t->data);
  std::free(t);
}

}  // namespace

QasTransportData* qas_transport_data(netsnmp_transport* transport) {
  if (transport == nullptr || transport->data == nullptr ||
      transport->data_length != static_cast<int>(sizeof(QasTransportData)))
    return nullptr;
  auto* data = static_cast<QasTransportData*>(transport->data);
  return data->magic == kTransportMagic ? data : nullptr;
}

void qas_transport_enable_broadcast(QasTransportData* data) {
  if (data == nullptr || data->socket == nullptr) return;
  data->socket->set_broadcast(true);
  data->any_sender = true;
}

void qas_transport_set_read_timeout(QasTransportData* data, int timeout_ms) {
  if (data == nullptr) return;
  data->read_timeout_ms = timeout_ms < 0 ? -1 : timeout_ms;
  data->read_timeout_set = true;
}

int qas_open_transport(const char* peer_name, netsnmp_transport** out) {
  if (out == nullptr) return kErrBadArgument;
  *out = nullptr;
  QasPeerName peer;
  int status = qas_parse_peer_name(peer_name, &peer);
  if (status != kOk) return status;
  DomainRow row;
  if (!domain_of(peer.type, &row)) return kErrNotSupported;

  auto* t = static_cast<netsnmp_transport*>(std::calloc(1, sizeof(netsnmp_transport)));
  if (t == nullptr) return kErrNoMemory;
  t->sock = -1;
  t->data = std::calloc(1, sizeof(QasTransportData));
  t->remote = std::malloc(static_cast<size_t>(row.remote_length));
  if (t->data == nullptr || t->remote == nullptr) {
    free_record(t);
    return kErrNoMemory;
  }
  t->data_length = static_cast<int>(sizeof(QasTransportData));
  auto* data = static_cast<QasTransportData*>(t->data);
  data->magic = kTransportMagic;
  data->address_type = peer.type;
  data->last_read = -1;

  t->domain = row.domain;
  t->domain_length = row.domain_length;
  int address_length = row.remote_length - 2;
  auto* remote = static_cast<uint8_t*>(t->remote);
  std::memcpy(remote, peer.bytes, static_cast<size_t>(address_length));
  remote[address_length] = static_cast<uint8_t>(peer.port >> 8);
  remote[address_length + 1] = static_cast<uint8_t>(peer.port);
  t->remote_length = row.remote_length;
  t->msgMaxSize = row.msg_max_size;
  t->f_recv = transport_recv;
  t->f_send = transport_send;
  t->f_close = transport_close;
  t->f_fmtaddr = transport_fmtaddr;

  data->peer = qar_create_network_address(&status);
  if (data->peer != nullptr) status = data->peer->set(peer.host.c_str(), peer.type, peer.port);
  if (status == kOk) status = qar_create_datagram_socket(peer.type, &data->socket);
  if (status == kOk) {
    // The library's own wait loops select() on this descriptor.
    uint64_t handle = data->socket->get_native_handle();
    if (handle > static_cast<uint64_t>(INT_MAX)) status = kErrSocketCreate;
    t->sock = static_cast<int>(handle);
  }
  if (status != kOk) {
    free_record(t);
    return status;
  }
  *out = t;
  return kOk;
}
