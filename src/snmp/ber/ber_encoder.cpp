#include "snmp/ber/ber_encoder.h"

#include "corvane/iqas_oid.h"
#include "corvane/iqas_pdu.h"
#include "corvane/iqas_value.h"
#include "corvane/qar_status.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "snmp/ber/ber_tags.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/pdu/trap_oid.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_oid_codec.h"

#include <cstring>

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
  int status = kOk;
  IQasVarBindList* list = qas_var_bind_list_of(pdu, &status);
  if (list == nullptr) return status;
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
  unsigned char content[kMaxOidContent];
  size_t content_length = 0;
  size_t components = 0;
  status = qas_oid_ber_of_text(text, length, content, &content_length, &components);
  if (status != kOk) {
    if (components == 1) snmp_logger.get()->log(kLogError, "%s", "encode error:oid size is 1.");
    return status;
  }
  uint64_t mark = writer_->get_written_length();
  writer_->write_bytes(content, content_length);
  close_element(mark, kBerObjectId);
  oid->cache_ber(content, content_length);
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
