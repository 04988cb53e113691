#include "snmp/ber/ber_tags.h"

#include "corvane/iqas_pdu.h"
#include "corvane/iqas_value.h"

int pdu_type_to_tag(int type, int version) {
  switch (type) {
    case kGet:
    case kGetNext:
    case kResponse:
    case kSet:
    case kGetBulk:
    case kInform:
    case kReport: return 0xA0 | type;
    case kTrap: return version == 0 ? 0xA4 : 0xA7;
    default: return -1;
  }
}

size_t ber_signed_length(int32_t value) {
  size_t n = 1;
  for (int64_t v = value; v > 127 || v < -128; v >>= 8) ++n;
  return n;
}

size_t ber_unsigned_length(uint32_t value) { return ber_counter64_length(value, 0); }

size_t ber_counter64_length(uint32_t low, uint32_t high) {
  uint64_t v = (static_cast<uint64_t>(high) << 32) | low;
  size_t n = 1;
  for (; v > 127; v >>= 8) ++n;
  return n;
}
