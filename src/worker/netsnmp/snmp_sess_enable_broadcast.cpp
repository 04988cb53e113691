#include "worker/netsnmp/netsnmp_added_calls.h"

#include "net/idatagram_socket.h"
#include "worker/transport/qas_transport.h"

extern "C" void snmp_sess_enable_broadcast(void* sessp) {
  if (sessp == nullptr) return;
  QasTransportData* data = qas_transport_data(snmp_sess_transport(sessp));
  if (data != nullptr && data->socket != nullptr) data->socket->set_broadcast(true);
}
