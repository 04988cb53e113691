// Where the fields of a BER-encoded SNMPv3 message lie (RFC 3412's layout with RFC 3414's
// security parameters), for tests that change one of them on the way. Header-only.
#pragma once

#include <cstddef>
#include <string>

#include "support/ber_tlv.h"

struct V3MessageFields {
  size_t version = 0;  // msgVersion's value
  size_t msg_id = 0;   // msgID's value
  size_t msg_id_length = 0;
  size_t flags = 0;      // msgFlags' value
  size_t engine_id = 0;  // msgAuthoritativeEngineID's value
  size_t engine_id_length = 0;
  size_t user_name = 0;  // msgUserName's value
  size_t user_name_length = 0;
  size_t digest = 0;  // msgAuthenticationParameters' value
  size_t digest_length = 0;
  size_t scoped_pdu = 0;      // the scopedPDU (a SEQUENCE, or an OCTET STRING when encrypted)
  size_t pdu = 0;             // the PDU's tag, in a plaintext scopedPDU
  size_t request_id_end = 0;  // the first byte after the PDU's request id, likewise
};

inline V3MessageFields v3_message_fields(const std::string& m) {
  V3MessageFields f;
  size_t at = ber_value(m, 0);  // msgVersion
  f.version = ber_value(m, at);
  at = ber_end(m, at);  // msgGlobalData: msgID, msgMaxSize, msgFlags, msgSecurityModel
  size_t global = ber_value(m, at);
  f.msg_id = ber_value(m, global);
  f.msg_id_length = ber_end(m, global) - f.msg_id;
  f.flags = ber_value(m, ber_end(m, ber_end(m, global)));
  at = ber_end(m, at);  // msgSecurityParameters: an OCTET STRING holding a SEQUENCE
  size_t usm = ber_value(m, ber_value(m, at));
  f.engine_id = ber_value(m, usm);
  f.engine_id_length = ber_end(m, usm) - f.engine_id;
  size_t user = ber_end(m, ber_end(m, ber_end(m, usm)));  // after engine id, boots and time
  f.user_name = ber_value(m, user);
  f.user_name_length = ber_end(m, user) - f.user_name;
  size_t auth = ber_end(m, user);
  f.digest = ber_value(m, auth);
  f.digest_length = ber_end(m, auth) - f.digest;
  f.scoped_pdu = ber_end(m, at);
  // contextEngineID, contextName, then the PDU and its request id.
  f.pdu = ber_end(m, ber_end(m, ber_value(m, f.scoped_pdu)));
  f.request_id_end = ber_end(m, ber_value(m, f.pdu));
  return f;
}
