// NetSnmpRequestBuilder: opens one library session from an SNMPv3 user target and turns a PDU into
// the library's request (or, for engine-id discovery, into the library's probe). Serves one
// request.
#pragma once

#include "snmp/value/iqas_value_visitor.h"
#include "worker/netsnmp/iqas_snmp_converter.h"

#include <cstddef>
#include <cstdint>

struct snmp_pdu;
struct snmp_session;
class IQasUsmTarget;
class IQasValue;
class IQasSnmpTarget;

class NetSnmpRequestBuilder : public IQasSnmpConverter, public IQasValueVisitor {
 public:
  explicit NetSnmpRequestBuilder(bool probe);
  ~NetSnmpRequestBuilder();
  NetSnmpRequestBuilder(const NetSnmpRequestBuilder&) = delete;
  NetSnmpRequestBuilder& operator=(const NetSnmpRequestBuilder&) = delete;

  // Opens the session from the target, then converts the PDU.
  int build(IQasPdu* pdu, IQasSnmpTarget* target);

  // The open session (null before build): its single-session handle and its record.
  void* session_handle() const { return handle_; }
  snmp_session* session() const;
  // The request, which the caller hands to the library's send call.
  snmp_pdu* take_request();

  // IQasSnmpTargetVisitor
  int visit_community_target(IQasCommunityTarget* target) override;
  int visit_usm_target(IQasUsmTarget* target) override;

  // IQasSnmpConverter
  int convert_packet(IQasSnmpPacket* packet) override;
  int convert_pdu(IQasPdu* pdu) override;
  int convert_var_bind_list(IQasVarBindList* list) override;
  int convert_var_bind(IQasVarBind* var_bind) override;

  // IQasValueVisitor: each adds the variable being converted to the request.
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

  // The library session record for a target, without opening it (kept for the tests of the record;
  // the caller frees it with free_session_record).
  static int prepare_session(IQasUsmTarget* usm, IQasSnmpTarget* target, snmp_session* record);
  static void free_session_record(snmp_session* record);
  static int set_security(IQasUsmTarget* target, snmp_session* record);

 private:
  int open_session(IQasUsmTarget* target);
  int add_var(char letter, IQasValue* value);
  int add_oid_value(IQasValue* value);

  static constexpr size_t kMaxOidLength = 128;

  IQasSnmpTarget* target_ = nullptr;  // while build() visits it
  void* handle_ = nullptr;
  snmp_pdu* request_ = nullptr;
  unsigned long name_[kMaxOidLength] = {};
  uint64_t name_length_ = 0;
  bool probe_;
};
