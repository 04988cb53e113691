// BerDecoder: reads one received SNMPv1/v2c message into a PDU and a target, reusing the PDU's
// variable bindings and values in place. Datagrams come from the network, so the whole message is
// first checked in a pass that builds nothing; only a message that passes is written into the
// caller's PDU and target. A refused datagram leaves them as they were, and every failure that
// comes from its bytes is kErrDecode, so that a session skips it; its one log line says why.
#pragma once

#include "snmp/ber/ber_reader.h"
#include "snmp/ber/qas_trans_stream_base.h"

#include <cstddef>
#include <cstdint>

class IQasSnmpTarget;
class QasPdu;

class BerDecoder : public QasDecodeStreamBase {
 public:
  BerDecoder() = default;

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
  // run() with its reader in place; a refusal is logged by run().
  int decode_message(IQasSnmpPacket* packet);
  // Checking pass: the PDU read without building anything, every refusal found and logged. The
  // header's numbers go into `header` (all that a peek needs) and the bindings are counted.
  int check_pdu(QasPdu* header);
  int check_v1_trap_header();

  // Reading shared by both passes.
  // The PDU's tag (its type into `pdu`) and a length that must reach the end.
  int read_pdu_start(IQasPdu* pdu);
  int read_var_bind_list_start();
  // One binding's SEQUENCE, its content read by `body` through a reader of its own that `body`
  // must use up.
  template <typename Body>
  int read_var_bind(Body body);
  // The tag of the value that comes next, not consumed.
  int read_value_tag(int* tag);
  // agent-addr, generic-trap and specific-trap of an SNMPv1 trap.
  int read_trap_numbers(int32_t* generic, int32_t* specific);
  // An INTEGER element.
  int read_integer(int32_t* out);
  // A value element of the tag into `value`, or only checked when `value` is null.
  int read_value(int tag, IQasValue* value);
  // An OBJECT IDENTIFIER into `oid`, or only checked when `oid` is null.
  int read_oid(IQasOid* oid);
  // The version and community read from the message.
  int write_target(IQasSnmpTarget* target);

  BerReader* reader_ = nullptr;
  // Writing pass of a message that passed the checking pass.
  bool checked_ = false;
  // Bindings the checking pass counted.
  size_t bindings_ = 0;
  // The community as read; it reaches the target with the rest of the message.
  const unsigned char* community_ = nullptr;
  size_t community_length_ = 0;
};
