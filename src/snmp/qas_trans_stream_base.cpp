/*
 * Base of the translation streams: instances come from the runtime's object blocks, and
 * translate_header routes a PDU to request, SNMPv1 trap or SNMPv2 trap header translation. Each of
 * the three translations here returns kErrNotSupported.
 */
#include "snmp/qas_trans_stream_base.h"

#include "runtime/qar_memory.h"
#include "runtime/qar_status.h"
#include "snmp/iqas_pdu.h"

void* QasTransStreamBase::operator new(size_t size, const std::nothrow_t&) noexcept { return qar_malloc_object(size); }

void QasTransStreamBase::operator delete(void* block, size_t size) noexcept { qar_free_object(block, size); }

int QasTransStreamBase::translate_request_header(IQasPdu*) { return kErrNotSupported; }
int QasTransStreamBase::translate_v1_trap_header(IQasPdu*) { return kErrNotSupported; }
int QasTransStreamBase::translate_v2_trap_header(IQasPdu*) { return kErrNotSupported; }

int QasTransStreamBase::translate_header(IQasPdu* pdu) {
  // Every type other than kTrap goes to request-header translation.
  if (pdu->get_type() != kTrap) return translate_request_header(pdu);
  // version_ 0 selects the SNMPv1 trap header; any other value selects the SNMPv2 one.
  return version_ == 0 ? translate_v1_trap_header(pdu) : translate_v2_trap_header(pdu);
}
