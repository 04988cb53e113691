// IQasSnmpPacket: one PDU with the target it is sent to or came from, both owned.
#pragma once

class IQasPdu;
class IQasSnmpTarget;

class IQasSnmpPacket {
 public:
  virtual void release() = 0;
  virtual IQasSnmpPacket* clone(int* err) = 0;
  virtual bool equals(IQasSnmpPacket* other) = 0;
  virtual void set_target(IQasSnmpTarget* target) = 0;
  virtual void set_pdu(IQasPdu* pdu) = 0;
  virtual IQasSnmpTarget* take_target() = 0;
  virtual IQasPdu* take_pdu() = 0;
  virtual IQasSnmpTarget* get_target() = 0;
  virtual IQasPdu* get_pdu() = 0;

 protected:
  ~IQasSnmpPacket() = default;
};

// A new packet with neither PDU nor target.
IQasSnmpPacket* qas_create_snmp_packet(int* err);
