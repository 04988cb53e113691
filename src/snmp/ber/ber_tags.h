// The wire codes of SNMPv1/v2c messages and how they map to the system's codes.
#pragma once

#include "corvane/iqas_pdu.h"
#include "corvane/iqas_value.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t kBerInteger = 0x02;
inline constexpr uint8_t kBerOctetString = 0x04;
inline constexpr uint8_t kBerNull = 0x05;
inline constexpr uint8_t kBerObjectId = 0x06;
inline constexpr uint8_t kBerSequence = 0x30;
inline constexpr uint8_t kBerIpAddress = 0x40;
inline constexpr uint8_t kBerTimeTicks = 0x43;
inline constexpr int kBerUnknownValueTag = 0xFFFF;

// The PDU tag of a QasPduType code (a trap: 0xA4 in SNMPv1, 0xA7 otherwise); -1 for a code that
// has none.
int pdu_type_to_tag(int type, int version);
// The QasPduType of a PDU tag, -1 for any other tag.
inline int pdu_type_from_tag(int tag) {
  switch (tag) {
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA5:
    case 0xA6:
    case 0xA8: return tag & 0x0F;
    case 0xA4:
    case 0xA7: return kTrap;
    default: return -1;
  }
}
// An accepted value tag maps to itself, anything else to kBerUnknownValueTag.
inline int value_tag_from_wire(int tag) {
  switch (tag) {
    case kInteger:
    case kOctetString:
    case kNull:
    case kObjectId:
    case kIpAddress:
    case kCounter32:
    case kUnsigned32:
    case kTimeTicks:
    case kOpaque:
    case kCounter64:
    case kNoSuchObject:
    case kNoSuchInstance:
    case kEndOfMibView: return tag;
    default: return kBerUnknownValueTag;
  }
}
// 0..18 stay, anything else -1.
inline int error_status_from_wire(int32_t value) { return value >= 0 && value <= 18 ? value : -1; }
// 0 (SNMPv1) and 1 (SNMPv2c) stay, anything else -1.
inline int version_code_from_wire(int32_t value) { return value == 0 || value == 1 ? value : -1; }

// Content sizes of INTEGER-like values in the fewest bytes.
size_t ber_signed_length(int32_t value);
size_t ber_unsigned_length(uint32_t value);
size_t ber_counter64_length(uint32_t low, uint32_t high);
