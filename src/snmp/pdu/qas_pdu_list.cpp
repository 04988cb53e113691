#include "snmp/pdu/qas_snmp_packet_list.h"

#include "corvane/qar_status.h"
#include "runtime/container/qar_element_policies.h"
#include "runtime/container/qar_ptr_list.h"

IQarPtrList<IQasPdu>* qas_create_pdu_list(QarLong* err) {
  int status = kOk;  // QarLong is long on Windows, never the int of the list factory
  IQarPtrList<IQasPdu>* list = qar_create_ptr_list<IQasPdu, QarReleasePolicy<IQasPdu>>(&status);
  if (err != nullptr) *err = status;
  return list;
}

IQasSnmpPacketList* qas_create_snmp_packet_list(int* err) {
  return qar_create_ptr_list<IQasSnmpPacket, QarReleasePolicy<IQasSnmpPacket>>(err);
}
