#include "snmp/ber/qas_trans_stream_base.h"

#include "runtime/qar_status.h"
#include "snmp/pdu/iqas_pdu.h"

int QasTransStreamBase::translate_request_header(IQasPdu*) { return kErrNotSupported; }
int QasTransStreamBase::translate_v1_trap_header(IQasPdu*) { return kErrNotSupported; }
int QasTransStreamBase::translate_v2_trap_header(IQasPdu*) { return kErrNotSupported; }

int QasTransStreamBase::translate_header(IQasPdu* pdu) {
  if (pdu->get_type() != kTrap) return translate_request_header(pdu);
  return version_ == 0 ? translate_v1_trap_header(pdu) : translate_v2_trap_header(pdu);
}
