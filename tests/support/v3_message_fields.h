// Where the fields of a BER-encoded SNMPv3 message lie (RFC 3412's layout with RFC 3414's
// security parameters), for tests that change one of them on the way. Header-only.
#pragma once

#include <cstddef>
#include <string>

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

// The end of the TLV at `at` (short and long length forms), never past the message.
inline size_t ber_end(const std::string& m, size_t at) {
  if (at + 2 > m.size()) return m.size();
  size_t length = static_cast<unsigned char>(m[at + 1]);
  size_t header = 2;
  if (length & 0x80) {
    size_t count = length & 0x7f;
    length = 0;
    for (size_t i = 0; i < count && at + 2 + i < m.size(); ++i)
      length = (length << 8) | static_cast<unsigned char>(m[at + 2 + i]);
    header += count;
  }
  return at + header + length < m.size() ? at + header + length : m.size();
}

// The first byte of the TLV's value at `at`.
inline size_t ber_value(const std::string& m, size_t at) {
  if (at + 2 > m.size()) return m.size();
  size_t length = static_cast<unsigned char>(m[at + 1]);
  return at + 2 + ((length & 0x80) ? (length & 0x7f) : 0);
}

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
