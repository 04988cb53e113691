#include "snmp/ber/ber_reader.h"

#include "corvane/qar_status.h"
#include "runtime/text/qar_byte_string.h"

int BerReader::refuse(BerFault fault) { return refuse_at(fault, cur_); }

int BerReader::refuse_at(BerFault fault, const unsigned char* at) {
  refusal_.fault = fault;
  refusal_.offset = static_cast<uint32_t>(at - begin_);
  return kErrDecode;
}

void BerReader::take_fault(const BerReader& inner) {
  refusal_.fault = inner.refusal_.fault;
  refusal_.offset = static_cast<uint32_t>(inner.begin_ - begin_) + inner.refusal_.offset;
}

int BerReader::refuse_past_end() {
  refusal_.past_end = true;
  return refuse(BerFault::kOutOfData);
}

int BerReader::refuse_header() {
  if (cur_ == end_) return refuse_past_end();
  return refuse(BerFault::kUnexpectedTag);
}

int BerReader::read_long_length(uint8_t first, uint64_t* out) {
  const unsigned char* start = cur_ - 1;
  if (first == 0x80) return refuse_at(BerFault::kBadLength, start);
  uint64_t value = 0;
  for (unsigned n = first & 0x7Fu; n != 0; --n) {
    uint8_t byte = 0;
    if (read_byte(&byte) != kOk) return kErrDecode;
    if ((value >> 24) != 0) return refuse_at(BerFault::kBadLength, start);
    value = (value << 8) | byte;
  }
  *out = value;
  return kOk;
}

int BerReader::read_long_int32(uint64_t count, int32_t* out) {
  if (count == 0) {
    *out = 0;
    return kOk;
  }
  if (count > remaining()) return refuse_past_end();
  const unsigned char* p = cur_;
  const unsigned char* end = cur_ + count;
  // Redundant sign bytes carry no value.
  while (end - p > 4 &&
         ((p[0] == 0x00 && (p[1] & 0x80) == 0) || (p[0] == 0xFF && (p[1] & 0x80) != 0)))
    ++p;
  if (end - p > 4) return refuse(BerFault::kIntegerTooLarge);
  uint32_t value = (*p & 0x80) != 0 ? ~uint32_t{0} : 0;
  for (; p != end; ++p) value = (value << 8) | *p;
  cur_ = end;
  *out = static_cast<int32_t>(value);
  return kOk;
}

int BerReader::read_long_uint32(uint64_t count, uint32_t* out) {
  uint64_t value = 0;
  int status = read_unsigned(count, 4, &value);
  if (status == kOk) *out = static_cast<uint32_t>(value);
  return status;
}

int BerReader::read_unsigned(uint64_t count, unsigned width, uint64_t* out) {
  if (count > remaining()) return refuse_past_end();
  const unsigned char* p = cur_;
  const unsigned char* end = cur_ + count;
  while (static_cast<uint64_t>(end - p) > width && *p == 0x00) ++p;
  if (static_cast<uint64_t>(end - p) > width) return refuse(BerFault::kIntegerTooLarge);
  uint64_t value = 0;
  for (; p != end; ++p) value = (value << 8) | *p;
  cur_ = end;
  *out = value;
  return kOk;
}

int BerReader::read_octets(uint64_t count, IQarByteString** out) {
  if (count > remaining()) return refuse_past_end();
  auto* bytes = new (std::nothrow) QarByteString();
  if (bytes == nullptr) return kErrNoMemory;
  int status = bytes->assign(cur_, count);
  if (status != kOk) {
    bytes->release();
    return status;
  }
  cur_ += count;
  *out = bytes;
  return kOk;
}

int BerReader::skip(int64_t count) {
  if (count >= 0 ? static_cast<uint64_t>(count) > remaining()
                 : static_cast<uint64_t>(-(count + 1)) >= consumed()) {
    return refuse(BerFault::kOutOfData);
  }
  cur_ += count;
  return kOk;
}

int BerReader::limit(uint64_t count) {
  if (count > remaining()) return refuse(BerFault::kOutOfData);
  end_ = cur_ + count;
  return kOk;
}
