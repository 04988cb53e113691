#include "snmp/ber/ber_encoder.h"

#include "runtime/log/logger_handle.h"
#include "runtime/log/log_level.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_status.h"
#include "snmp/ber/ber_tags.h"
#include "snmp/target/iqas_community_target.h"
#include "corvane/iqas_oid.h"
#include "snmp/pdu/iqas_pdu.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/iqas_value.h"
#include "snmp/pdu/iqas_var_bind.h"
#include "snmp/pdu/iqas_var_bind_list.h"
#include "snmp/value/qas_oid.h"
#include "snmp/trap/trap_oid.h"

#include <cstring>

namespace {

// Parses the decimal component text[begin, end) into *out; false unless it is 1..10 digits with
// a value of 32 bits.
bool parse_component(const char* text, size_t begin, size_t end, uint32_t* out) {
  if (end <= begin || end - begin > 10) return false;
  uint64_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    unsigned digit = static_cast<unsigned char>(text[i]) - '0';
    if (digit > 9) return false;
    value = value * 10 + digit;
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

int BerEncoder::overflow_status() const { return writer_->overflow() ? kErrRequestTooBig : kOk; }

void BerEncoder::write_integer(int32_t value) {
  uint64_t mark = writer_->get_written_length();
  writer_->write_int32(value);
  close_element(mark, kBerInteger);
}

int BerEncoder::run(IQasSnmpPacket* packet) {
  if (packet == nullptr || raw_ == nullptr) return kErrBadArgument;
  IQasSnmpTarget* target = packet->get_target();
  IQasPdu* pdu = packet->get_pdu();
  if (target == nullptr || pdu == nullptr) return kErrBadArgument;
  version_ = target->get_version();
  if (version_ != 0 && version_ != 1) {
    // An SNMPv3 target is not for this codec; any other version would go out as something else.
    return target->get_transport_kind() == kBuiltInTransport ? kErrBadArgument : kErrNotSupported;
  }
  int64_t size = target->get_max_message_size();
  if (size < 0) return kErrBadArgument;
  if (!raw_->allocate(static_cast<size_t>(size))) return kErrNoMemory;
  BerWriter writer(raw_->get_data(), raw_->get_size());
  writer_ = &writer;
  count_ = 0;
  int status = translate_pdu(pdu);
  if (status == kOk) status = target->accept(this);
  if (status == kOk) {
    close_element(0, kBerSequence);
    status = overflow_status();
  }
  if (status == kOk) raw_->set_start(writer.start_offset());
  writer_ = nullptr;
  return status;
}

int BerEncoder::visit_community_target(IQasCommunityTarget* target) {
  const char* community = target->get_community();
  size_t length = community != nullptr ? std::strlen(community) : 0;
  uint64_t mark = writer_->get_written_length();
  writer_->write_bytes(reinterpret_cast<const unsigned char*>(community), length);
  close_element(mark, kBerOctetString);
  write_integer(version_);
  return overflow_status();
}

int BerEncoder::visit_usm_target(IQasUsmTarget*) { return kErrNotSupported; }

int BerEncoder::translate_pdu(IQasPdu* pdu) {
  int tag = pdu_type_to_tag(pdu->get_type(), version_);
  if (tag < 0) return kErrBadArgument;
  IQasVarBindList* list = pdu->get_var_bind_list();
  int status = kOk;
  if (list == nullptr) {
    list = qas_create_var_bind_list(&status);
    if (list == nullptr) return status;
    pdu->set_var_bind_list(list);
  }
  if ((status = translate_var_bind_list(list)) != kOk) return status;
  if ((status = translate_header(pdu)) != kOk) return status;
  close_element(0, static_cast<uint8_t>(tag));
  return overflow_status();
}

int BerEncoder::translate_var_bind_list(IQasVarBindList* list) {
  uint64_t mark = writer_->get_written_length();
  size_t count = list->get_count();
  for (size_t i = 0; i < count; ++i) {
    int status = translate_var_bind(list->get_at(count - 1 - i));
    if (status != kOk) return status;
    count_ = i + 1;
  }
  close_element(mark, kBerSequence);
  return overflow_status();
}

int BerEncoder::translate_var_bind(IQasVarBind* var_bind) {
  if (var_bind == nullptr) return kErrBadArgument;
  IQasOid* oid = var_bind->get_oid();
  IQasValue* value = var_bind->get_value();
  if (oid == nullptr || value == nullptr) return kErrBadArgument;
  uint64_t mark = writer_->get_written_length();
  int status = value->accept(this);
  if (status != kOk) return status;
  if ((status = visit_oid(oid)) != kOk) return status;
  close_element(mark, kBerSequence);
  return overflow_status();
}

int BerEncoder::translate_request_header(IQasPdu* pdu) {
  int64_t error_index = pdu->get_error_index();
  // Cut to 32 bits it would ask for something else (GetBulk's max-repetitions travels here).
  if (error_index < INT32_MIN || error_index > INT32_MAX) return kErrBadArgument;
  write_integer(static_cast<int32_t>(error_index));
  write_integer(pdu->get_error_status());
  write_integer(pdu->get_request_id());
  return kOk;
}

int BerEncoder::translate_v1_trap_header(IQasPdu* pdu) {
  IQasValue* time_stamp = pdu->get_time_stamp();
  IQasOid* enterprise = pdu->get_enterprise();
  if (time_stamp == nullptr || enterprise == nullptr) return kErrBadArgument;
  int status = kOk;
  QarHolder<IQasOid> base(enterprise->clone(&status));
  if (base.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  uint32_t last = 0;
  if ((status = split_trap_oid(base.get(), &last)) != kOk) return status;
  int32_t generic = 0;
  int32_t specific = 0;
  trap_numbers_from_oid(base.get(), last, &generic, &specific);
  if ((status = time_stamp->accept(this)) != kOk) return status;
  write_integer(specific);
  write_integer(generic);
  static const unsigned char kAnyAgent[] = {0, 0, 0, 0};
  uint64_t mark = writer_->get_written_length();
  writer_->write_bytes(kAnyAgent, sizeof kAnyAgent);
  close_element(mark, kBerIpAddress);
  return visit_oid(base.get());
}

int BerEncoder::visit_oid(IQasOid* oid) {
  const QasOid* value = QasOid::from(oid);
  size_t length = 0;
  if (const unsigned char* content = value->cached_ber(&length)) {
    uint64_t mark = writer_->get_written_length();
    writer_->write_bytes(content, length);
    close_element(mark, kBerObjectId);
    return kOk;
  }
  return write_oid_text(value);
}

int BerEncoder::write_oid_text(const QasOid* oid) {
  const char* text = nullptr;
  size_t length = 0;
  int status = oid->get_text(&text, &length);
  if (status != kOk) return status;
  uint64_t mark = writer_->get_written_length();
  if (length == 0) {
    close_element(mark, kBerObjectId);
    return kOk;
  }
  // The components in order; an OID longer than this is written by the slower path below.
  uint32_t components[kFastOidComponents];
  size_t n = 0;
  const char* p = text;
  const char* end = text + length;
  // Only text as the decoder writes it (no leading zeros) may be answered from the cache later.
  bool canonical = true;
  for (;;) {
    const char* start = p;
    if (p != end && *p == '0' && p + 1 != end && p[1] != '.') canonical = false;
    uint64_t value = 0;
    for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
      value = value * 10 + digit;
      if (value > 0xFFFFFFFFu) return kErrBadArgument;
    }
    if (p == start) return kErrBadArgument;
    if (n == kFastOidComponents) return write_long_oid_text(text, length);
    components[n++] = static_cast<uint32_t>(value);
    if (p == end) break;
    if (*p++ != '.') return kErrBadArgument;
  }
  if (n == 1) {
    snmp_logger.get()->log(kLogError, "%s", "encode error:oid size is 1.");
    return kErrBadArgument;
  }
  if (!first_arcs_fit(components[0], components[1])) return kErrBadArgument;
  // Sub-identifiers last first into a local buffer, then one copy into the message.
  unsigned char bytes[kFastOidComponents * 5];
  size_t pos = sizeof bytes;
  for (size_t i = n; i-- > 1;) {
    uint32_t sub_id = i == 1 ? components[0] * 40 + components[1] : components[i];
    bytes[--pos] = static_cast<unsigned char>(sub_id & 0x7F);
    for (sub_id >>= 7; sub_id != 0; sub_id >>= 7) bytes[--pos] = static_cast<unsigned char>(0x80 | (sub_id & 0x7F));
    if (i == 1) break;
  }
  writer_->write_bytes(bytes + pos, sizeof bytes - pos);
  close_element(mark, kBerObjectId);
  if (canonical) oid->cache_ber(bytes + pos, sizeof bytes - pos);
  return kOk;
}

bool BerEncoder::first_arcs_fit(uint32_t first, uint32_t second) {
  // The first two arcs share one sub-identifier: 0 and 1 take 0..39 below them, 2 anything left.
  return first < 2 ? second < 40 : first == 2 && second <= 0xFFFFFFFFu - 80;
}

int BerEncoder::write_long_oid_text(const char* text, size_t length) {
  uint64_t mark = writer_->get_written_length();
  const char* first_dot = static_cast<const char*>(std::memchr(text, '.', length));
  size_t second_begin = static_cast<size_t>(first_dot - text) + 1;
  const char* second_dot = static_cast<const char*>(std::memchr(text + second_begin, '.', length - second_begin));
  size_t second_end = static_cast<size_t>(second_dot - text);
  uint32_t first = 0;
  uint32_t second = 0;
  if (!parse_component(text, 0, second_begin - 1, &first) || !parse_component(text, second_begin, second_end, &second) ||
      !first_arcs_fit(first, second)) {
    return kErrBadArgument;
  }
  // The remaining components, last first; the dot after the second one ends the scan.
  const char* p = text + length;
  const char* stop = text + second_end;
  while (p > stop) {
    uint64_t value = 0;
    uint64_t scale = 1;
    unsigned digits = 0;
    for (char c = *--p; c != '.'; c = *--p) {
      unsigned digit = static_cast<unsigned char>(c) - '0';
      if (digit > 9 || ++digits > 10) return kErrBadArgument;
      value += digit * scale;
      scale *= 10;
    }
    if (digits == 0 || value > 0xFFFFFFFFu) return kErrBadArgument;
    writer_->write_sub_id(static_cast<uint32_t>(value));
  }
  writer_->write_sub_id(first * 40 + second);
  close_element(mark, kBerObjectId);
  return kOk;
}

int BerEncoder::visit_octet_string(IQasValue* value) {
  size_t length = 0;
  int err = kOk;
  const unsigned char* bytes = value->get_bytes(&length, &err);
  if (err != kOk) return err;
  uint64_t mark = writer_->get_written_length();
  writer_->write_bytes(bytes, length);
  close_element(mark, static_cast<uint8_t>(value->get_type()));
  return kOk;
}

int BerEncoder::visit_integer(IQasValue* value) {
  int err = kOk;
  int32_t number = value->get_int32(&err);
  if (err != kOk) return err;
  write_integer(number);
  return kOk;
}

int BerEncoder::visit_null(IQasValue*) {
  writer_->write_byte(0);
  writer_->write_byte(kBerNull);
  return kOk;
}

int BerEncoder::visit_counter32(IQasValue* value) { return visit_unsigned32(value); }

int BerEncoder::visit_unsigned32(IQasValue* value) {
  int err = kOk;
  uint32_t number = value->get_uint32(&err);
  if (err != kOk) return err;
  uint64_t mark = writer_->get_written_length();
  writer_->write_uint32(number);
  close_element(mark, static_cast<uint8_t>(value->get_type()));
  return kOk;
}

int BerEncoder::visit_time_ticks(IQasValue* value) { return visit_unsigned32(value); }

int BerEncoder::visit_counter64(IQasValue* value) {
  int err = kOk;
  uint64_t high = value->get_high(&err);
  if (err != kOk) return err;
  uint64_t low = value->get_low(&err);
  if (err != kOk) return err;
  uint64_t mark = writer_->get_written_length();
  writer_->write_uint64((high << 32) | low);
  close_element(mark, static_cast<uint8_t>(value->get_type()));
  return kOk;
}

int BerEncoder::visit_ip_address(IQasValue* value) { return visit_octet_string(value); }
int BerEncoder::visit_ipv6_address(IQasValue* value) { return visit_octet_string(value); }
int BerEncoder::visit_ip_port_address(IQasValue*) { return kErrNotSupported; }
int BerEncoder::visit_ipx_address(IQasValue*) { return kErrNotSupported; }

int BerEncoder::visit_exception(IQasValue* value) {
  writer_->write_byte(0);
  writer_->write_byte(static_cast<uint8_t>(value->get_type()));
  return kOk;
}
