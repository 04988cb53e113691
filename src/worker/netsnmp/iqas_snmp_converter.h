// IQasSnmpConverter: the adapter between the system's message objects and the library's records,
// reached through the target visitor so that each target class selects its own conversion.
#pragma once

#include "snmp/target/iqas_snmp_target_visitor.h"

class IQasPdu;
class IQasSnmpPacket;
class IQasVarBind;
class IQasVarBindList;

class IQasSnmpConverter : public IQasSnmpTargetVisitor {
 public:
  virtual int convert_packet(IQasSnmpPacket* packet) = 0;
  virtual int convert_pdu(IQasPdu* pdu) = 0;
  virtual int convert_var_bind_list(IQasVarBindList* list) = 0;
  virtual int convert_var_bind(IQasVarBind* var_bind) = 0;

 protected:
  ~IQasSnmpConverter() = default;
};
