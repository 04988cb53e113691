#include "snmp/pdu/qas_pdu_list.h"

#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_list.h"

IQarPtrList<IQasPdu>* qas_create_pdu_list(QarLong* err) {
  return qar_create_ptr_list<IQasPdu, QarReleasePolicy<IQasPdu>>(err);
}

IQasSnmpPacketList* qas_create_snmp_packet_list(int* err) {
  return qar_create_ptr_list<IQasSnmpPacket, QarReleasePolicy<IQasSnmpPacket>>(err);
}
