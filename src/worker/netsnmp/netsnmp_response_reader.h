// NetSnmpResponseReader: writes a library reply into the caller's PDU and SNMPv3 user target. The
// reply's variables overwrite the request's bindings in place. Serves one request.
#pragma once

#include "snmp/value/iqas_value_visitor.h"
#include "worker/netsnmp/iqas_snmp_converter.h"

#include <cstdint>

struct snmp_pdu;
struct variable_list;
class IQasSnmpTarget;

class NetSnmpResponseReader : public IQasSnmpConverter, public IQasValueVisitor {
 public:
  NetSnmpResponseReader() = default;
  ~NetSnmpResponseReader();
  NetSnmpResponseReader(const NetSnmpResponseReader&) = delete;
  NetSnmpResponseReader& operator=(const NetSnmpResponseReader&) = delete;

  // Takes the reply (freed by the destructor whatever happens); translate_kind is the kind of
  // target to create for a packet without one (-1: none).
  int read(snmp_pdu* reply, IQasPdu* pdu, IQasSnmpTarget* target, int translate_kind);

  // IQasSnmpTargetVisitor
  int visit_community_target(IQasCommunityTarget* target) override;
  int visit_usm_target(IQasUsmTarget* target) override;

  // IQasSnmpConverter
  int convert_packet(IQasSnmpPacket* packet) override;
  int convert_pdu(IQasPdu* pdu) override;
  int convert_var_bind_list(IQasVarBindList* list) override;
  int convert_var_bind(IQasVarBind* var_bind) override;

  // IQasValueVisitor: each fills the value from the reply's current variable.
  int visit_oid(IQasOid* oid) override;
  int visit_octet_string(IQasValue* value) override;
  int visit_integer(IQasValue* value) override;
  int visit_null(IQasValue* value) override;
  int visit_counter32(IQasValue* value) override;
  int visit_unsigned32(IQasValue* value) override;
  int visit_time_ticks(IQasValue* value) override;
  int visit_counter64(IQasValue* value) override;
  int visit_ip_address(IQasValue* value) override;
  int visit_ipv6_address(IQasValue* value) override;
  int visit_ip_port_address(IQasValue* value) override;
  int visit_ipx_address(IQasValue* value) override;
  int visit_exception(IQasValue* value) override;

 private:
  int read_target(IQasUsmTarget* target);
  int set_bytes(IQasValue* value);
  int set_unsigned(IQasValue* value);

  snmp_pdu* reply_ = nullptr;
  IQasSnmpTarget* target_ = nullptr;  // the target being read, for its address
  int32_t translate_kind_ = -1;
  uint32_t variable_index_ = 0;
  variable_list* current_ = nullptr;
};

// The system's value tag of a library variable type, or -1 when the system has none.
int qas_tag_of_library_type(int library_type);
// The system's PDU type of a library command, or -1.
int qas_pdu_type_of_command(int command);
