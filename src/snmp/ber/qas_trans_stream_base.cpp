#include "snmp/ber/qas_trans_stream_base.h"

#include "corvane/iqas_pdu.h"
#include "corvane/qar_status.h"

int QasTransStreamBase::translate_request_header(IQasPdu*) { return kErrNotSupported; }
int QasTransStreamBase::translate_v1_trap_header(IQasPdu*) { return kErrNotSupported; }
int QasTransStreamBase::translate_v2_trap_header(IQasPdu*) { return kErrNotSupported; }

int QasTransStreamBase::translate_header(IQasPdu* pdu) {
  if (pdu->get_type() != kTrap) return translate_request_header(pdu);
  return version_ == 0 ? translate_v1_trap_header(pdu) : translate_v2_trap_header(pdu);
}
