// The one implementation of IQasSnmpPacket.
#pragma once

#include "snmp/iqas_snmp_packet.h"

class QasSnmpPacket final : public IQasSnmpPacket {
 public:
  QasSnmpPacket() = default;
  QasSnmpPacket(const QasSnmpPacket&) = delete;
  QasSnmpPacket& operator=(const QasSnmpPacket&) = delete;
  // Public so that a packet lending a caller's PDU and target for one call can live on the stack.
  ~QasSnmpPacket();

  void release() override;
  IQasSnmpPacket* clone(int* err) override;
  bool equals(IQasSnmpPacket* other) override;
  void set_target(IQasSnmpTarget* target) override;
  void set_pdu(IQasPdu* pdu) override;
  IQasSnmpTarget* take_target() override;
  IQasPdu* take_pdu() override;
  IQasSnmpTarget* get_target() override { return target_; }
  IQasPdu* get_pdu() override { return pdu_; }

 private:
  IQasPdu* pdu_ = nullptr;
  IQasSnmpTarget* target_ = nullptr;
};
