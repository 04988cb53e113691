// Where the parts of a BER encoding lie, and the INTEGER read from one, for tests that look at
// the bytes a message went out with; and a TLV written, for tests that make a message of their
// own. Header-only; no part is ever read past the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// A TLV of `tag` around `content` (up to 65535 bytes), its length in the shortest form.
inline std::string ber_tlv(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const size_t n = content.size();
  if (n >= 0x100) out += {'\x82', static_cast<char>(n >> 8)};
  if (n >= 0x80 && n < 0x100) out += '\x81';
  return out + static_cast<char>(n & 0xFF) + content;
}

// The first byte of the TLV's value at `at`.
inline size_t ber_value(const std::string& m, size_t at) {
  if (at + 2 > m.size()) return m.size();
  size_t length = static_cast<unsigned char>(m[at + 1]);
  return at + 2 + ((length & 0x80) ? (length & 0x7f) : 0);
}

// The INTEGER at `at` as two's complement of any length up to 64 bits, as it went out.
inline int64_t ber_integer(const std::string& m, size_t at) {
  size_t begin = ber_value(m, at);
  size_t end = ber_end(m, at);
  uint64_t value = begin < end && (static_cast<unsigned char>(m[begin]) & 0x80) ? ~uint64_t{0} : 0;
  for (size_t i = begin; i < end; ++i) value = value << 8 | static_cast<unsigned char>(m[i]);
  return static_cast<int64_t>(value);
}

// The error status and error index of the PDU whose tag is at `pdu`: the two INTEGERs after its
// request id.
struct BerErrorFields {
  int64_t status = 0;
  int64_t index = 0;
};

inline BerErrorFields ber_error_fields(const std::string& m, size_t pdu) {
  size_t status = ber_end(m, ber_value(m, pdu));
  return {ber_integer(m, status), ber_integer(m, ber_end(m, status))};
}

// Where the PDU of an SNMPv1 or SNMPv2c message lies: after the version and the community.
inline size_t ber_community_pdu(const std::string& m) {
  return ber_end(m, ber_end(m, ber_value(m, 0)));
}
