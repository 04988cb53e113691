/*
 * Pairs one PDU with one target. clone copies each part through that part's own clone, so the copy
 * shares nothing with the source. equals compares the PDUs first and then the targets.
 * qas_create_snmp_packet makes an empty packet and reports kOk or kErrNoMemory through err.
 */
#include "snmp/pdu/qas_snmp_packet.h"

#include "corvane/iqas_pdu.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "snmp/target/iqas_snmp_target.h"

#include <new>

void QasSnmpPacket::release() { delete this; }

IQasSnmpPacket* QasSnmpPacket::clone(int* err) {
  // The holder releases the partial copy on every early return, so a failed target or PDU clone
  // leaves nothing behind.
  QarHolder<QasSnmpPacket> copy(new (std::nothrow) QasSnmpPacket());
  if (copy.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = kOk;
  if (target_ != nullptr) {
    copy.get()->target_ = target_->clone(&status);
    if (copy.get()->target_ == nullptr) {
      // A clone that returns null without setting a status is still reported as kErrNoMemory.
      qar_set_status(err, status != kOk ? status : kErrNoMemory);
      return nullptr;
    }
  }
  if (pdu_ != nullptr) {
    copy.get()->pdu_ = pdu_->clone(&status);
    if (copy.get()->pdu_ == nullptr) {
      qar_set_status(err, status != kOk ? status : kErrNoMemory);
      return nullptr;
    }
  }
  qar_set_status(err, kOk);
  return copy.take();
}

bool QasSnmpPacket::equals(IQasSnmpPacket* other) {
  if (other == nullptr) return false;
  IQasPdu* other_pdu = other->get_pdu();
  // A null PDU equals only a null PDU; otherwise the PDU's own equals decides.
  if (pdu_ == nullptr ? other_pdu != nullptr : !pdu_->equals(other_pdu)) return false;
  IQasSnmpTarget* other_target = other->get_target();
  // The targets are compared the same way, after the PDUs match.
  return target_ == nullptr ? other_target == nullptr : target_->equals(other_target);
}

IQasSnmpPacket* qas_create_snmp_packet(int* err) {
  auto* packet = new (std::nothrow) QasSnmpPacket();
  qar_set_status(err, packet != nullptr ? kOk : kErrNoMemory);
  return packet;
}
