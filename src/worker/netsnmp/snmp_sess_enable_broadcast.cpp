#include "worker/netsnmp/netsnmp_added_calls.h"

#include "worker/transport/qas_transport.h"

extern "C" void snmp_sess_enable_broadcast(void* sessp) {
  if (sessp == nullptr) return;
  qas_transport_enable_broadcast(qas_transport_data(snmp_sess_transport(sessp)));
}
