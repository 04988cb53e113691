// IQasTransStream: one encode or decode run between a raw packet and a PDU with its target. A
// target's accept calls back into the stream through the first two operations; a stream object
// also implements IQasValueVisitor, through which each value's accept reads or writes it.
#pragma once

#include "snmp/target/iqas_snmp_target_visitor.h"

class IQasPdu;
class IQasSnmpPacket;
class IQasVarBind;
class IQasVarBindList;

class IQasTransStream : public IQasSnmpTargetVisitor {
 public:
  virtual ~IQasTransStream() = default;
  virtual void release() = 0;
  // One whole message.
  virtual int run(IQasSnmpPacket* packet) = 0;
  virtual int translate_pdu(IQasPdu* pdu) = 0;
  virtual int translate_var_bind_list(IQasVarBindList* list) = 0;
  virtual int translate_var_bind(IQasVarBind* var_bind) = 0;
  // Request id, error status and error index.
  virtual int translate_request_header(IQasPdu* pdu) = 0;
  virtual int translate_v1_trap_header(IQasPdu* pdu) = 0;
  virtual int translate_v2_trap_header(IQasPdu* pdu) = 0;
};
