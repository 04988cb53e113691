// The packet forms of the sessions: the PDU and the target come out of the packet for the call
// and go back in whatever it returns; a null packet is -2.
#pragma once

#include "corvane/qar_status.h"
#include "snmp/pdu/iqas_snmp_packet.h"

template <typename Call>
int qas_with_packet_parts(IQasSnmpPacket* packet, Call call) {
  if (packet == nullptr) return kErrBadArgument;
  IQasPdu* pdu = packet->take_pdu();
  IQasSnmpTarget* target = packet->take_target();
  int status = call(pdu, target);
  packet->set_pdu(pdu);
  packet->set_target(target);
  return status;
}
