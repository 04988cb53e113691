// Helpers of the codec tests: raw packets, byte vectors written as hex, and encoding and
// decoding through the registry.
#pragma once

#include "message_support.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using RawPtr = std::unique_ptr<IQasRawPacket, MessageReleaser>;
using Bytes = std::vector<uint8_t>;

inline Bytes raw_bytes(IQasRawPacket* raw) {
  return Bytes(raw->get_start(), raw->get_start() + raw->get_length());
}

// Encodes through the registry; the message bytes, empty on failure (status and count out).
inline Bytes encode(IQasPdu* pdu, IQasSnmpTarget* target, int* status = nullptr,
                    size_t* count = nullptr) {
  RawPtr raw(qas_create_raw_packet(nullptr));
  size_t written = 0;
  int result = qas_get_trans_stream_registry()->encode(pdu, target, raw.get(), &written);
  if (status != nullptr) *status = result;
  if (count != nullptr) *count = written;
  return result == kOk ? raw_bytes(raw.get()) : Bytes();
}

// A raw packet holding a malloc'd copy of exactly the bytes, so that AddressSanitizer sees any
// read past them.
inline RawPtr raw_of(const Bytes& bytes) {
  RawPtr raw(qas_create_raw_packet(nullptr));
  void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  raw->attach(copy, bytes.size(), kOwnedByMalloc);
  return raw;
}

inline int decode(const Bytes& bytes, IQasPdu* pdu, IQasSnmpTarget* target) {
  RawPtr raw = raw_of(bytes);
  return qas_get_trans_stream_registry()->decode(raw.get(), pdu, target, -1);
}

inline Bytes hex(const char* text) {
  Bytes out;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    int d = (*p >= '0' && *p <= '9')   ? *p - '0'
            : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
            : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
                                       : -1;
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

inline std::string to_hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}
