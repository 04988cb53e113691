// BerEncoder: writes one SNMPv1/v2c message from a PDU and a community target, backwards from the
// end of a buffer of the target's maximum message size, and counts the variable bindings that
// fitted (from the end of the list) so that a session can split a request that is too big.
#pragma once

#include "snmp/ber/ber_writer.h"
#include "snmp/ber/qas_trans_stream_base.h"

#include <cstdint>

class QasOid;

class BerEncoder : public QasEncodeStreamBase {
 public:
  BerEncoder() = default;

  int visit_community_target(IQasCommunityTarget* target) override;
  int visit_usm_target(IQasUsmTarget* target) override;
  int run(IQasSnmpPacket* packet) override;
  int translate_pdu(IQasPdu* pdu) override;
  int translate_var_bind_list(IQasVarBindList* list) override;
  int translate_var_bind(IQasVarBind* var_bind) override;
  int translate_request_header(IQasPdu* pdu) override;
  int translate_v1_trap_header(IQasPdu* pdu) override;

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
  // Tag and length in front of everything written since `mark`.
  void close_element(uint64_t mark, uint8_t tag) {
    writer_->write_length(writer_->get_written_length() - mark);
    writer_->write_byte(tag);
  }
  void write_integer(int32_t value);
  // An OBJECT IDENTIFIER from its dotted text, by the rules of qas_oid_ber_of_text (-2 for text
  // that cannot be sent). The content written is kept in the OID.
  int write_oid_text(const QasOid* oid);
  int overflow_status() const;

  BerWriter* writer_ = nullptr;
};
