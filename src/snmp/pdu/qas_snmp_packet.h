// The one implementation of IQasSnmpPacket.
#pragma once

#include "corvane/iqas_pdu.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/target/iqas_snmp_target.h"

// Declares a packet that owns the PDU and target it holds. The destructor and the setters release
// what is held, while the take_ methods hand a part back and leave null in its place.
class QasSnmpPacket final : public IQasSnmpPacket {
 public:
  QasSnmpPacket() = default;
  QasSnmpPacket(const QasSnmpPacket&) = delete;
  QasSnmpPacket& operator=(const QasSnmpPacket&) = delete;
  // Public so that a packet lending a caller's PDU and target for one call can live on the stack.
  ~QasSnmpPacket() {
    if (pdu_ != nullptr) pdu_->release();
    if (target_ != nullptr) target_->release();
  }

  void release() override;
  IQasSnmpPacket* clone(int* err) override;
  bool equals(IQasSnmpPacket* other) override;
  void set_target(IQasSnmpTarget* target) override {
    // Setting the pointer already held does nothing, so the target is not released while it is
    // still in use.
    if (target == target_) return;
    if (target_ != nullptr) target_->release();
    target_ = target;
  }
  void set_pdu(IQasPdu* pdu) override {
    if (pdu == pdu_) return;
    if (pdu_ != nullptr) pdu_->release();
    pdu_ = pdu;
  }
  IQasSnmpTarget* take_target() override {
    // The caller becomes the owner, and the destructor will no longer release this target.
    IQasSnmpTarget* target = target_;
    target_ = nullptr;
    return target;
  }
  IQasPdu* take_pdu() override {
    IQasPdu* pdu = pdu_;
    pdu_ = nullptr;
    return pdu;
  }
  IQasSnmpTarget* get_target() override { return target_; }
  IQasPdu* get_pdu() override { return pdu_; }

 private:
  // Each pointer is owned by the packet and is null until set.
  IQasPdu* pdu_ = nullptr;
  IQasSnmpTarget* target_ = nullptr;
};
