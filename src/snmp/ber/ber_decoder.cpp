/*
 * Decodes one BER-encoded SNMP message from raw_ into a packet's target and PDU, creating either
 * one when the packet has none. decode_message() reads the outer sequence and lets the target call
 * back into visit_community_target() for the version and community. It then makes two passes over
 * the PDU. check_pdu() validates every binding into a scratch header with null sinks and counts
 * the bindings. The reader is then rewound, and translate_pdu() writes into the real objects with
 * checked_ set. Each binding is read through its own nested BerReader, which ReaderScope swaps
 * into reader_. A refusal records its reason in the reader and returns kErrDecode, and run() logs
 * it once.
 */
#include "snmp/ber/ber_decoder.h"

#include "corvane/iqas_oid.h"
#include "corvane/qar_status.h"
#include "runtime/container/qar_holder.h"
#include "runtime/log/log_level.h"
#include "runtime/log/logger_handle.h"
#include "runtime/text/qar_string.h"
#include "snmp/ber/ber_tags.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_pdu.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/pdu/trap_oid.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_oid_codec.h"
#include "snmp/value/qas_value_factory.h"
#include "snmp/value/qas_value_ids.h"

#include <cstring>

namespace {

// The one line of a refused datagram: its reason, and where the reasons without a line of their
// own were found.
void log_refusal(const BerReader& reader) {
  BerFault fault = reader.fault();
  // Reasons with a line of their own are logged as their text alone; the others also give the byte
  // offset where they were found.
  if (ber_fault_has_own_line(fault)) {
    snmp_logger.get()->log(kLogError, "%s", ber_fault_text(fault));
  } else {
    snmp_logger.get()->log(kLogError, "decode error: %s at byte %u.", ber_fault_text(fault),
                           static_cast<unsigned>(reader.fault_offset()));
  }
}

// Puts a nested reader in place for the span of one element and restores the outer one.
class ReaderScope {
 public:
  // slot_ is a reference to the decoder's reader_ pointer, so installing inner redirects every
  // read helper until the scope ends.
  ReaderScope(BerReader*& slot, BerReader* inner) : slot_(slot), outer_(slot) { slot_ = inner; }
  ReaderScope(const ReaderScope&) = delete;
  ReaderScope& operator=(const ReaderScope&) = delete;
  // Restores the outer reader on every return path from the binding's body.
  ~ReaderScope() { slot_ = outer_; }

  // The reader in place before this scope, which var_bind_refused() hands the nested reason to.
  BerReader* outer() const { return outer_; }

 private:
  BerReader*& slot_;
  BerReader* outer_;
};

// Received content that can stand as an OID: kOk, or the refusal.
int check_oid(BerReader* reader, const unsigned char* content, size_t length) {
  // Unfinished content is refused as kOidFormat and otherwise refused content as kBadOid, both
  // pinned at the first content byte.
  QasOidContent checked = qas_check_oid_content(content, length);
  if (checked == QasOidContent::kUnfinished)
    return reader->refuse_at(BerFault::kOidFormat, content);
  return checked == QasOidContent::kRefused ? reader->refuse_at(BerFault::kBadOid, content) : kOk;
}

// A binding whose body failed (`status`) or did not use up its bytes; the outer reader takes over
// the reason.
[[gnu::cold]] int var_bind_refused(BerReader* outer, BerReader& inner, int status) {
  // The body succeeded but left bytes in the binding, which is refused as a length mismatch.
  if (status == kOk) status = inner.refuse(BerFault::kVarBindLength);
  // The reason sits in the nested reader, which dies with the scope, so it is copied outward where
  // run() can log it; other statuses such as kErrNoMemory pass through as they are.
  if (status == kErrDecode) outer->take_fault(inner);
  return status;
}

}  // namespace

int BerDecoder::run(IQasSnmpPacket* packet) {
  if (packet == nullptr || raw_ == nullptr) return kErrBadArgument;
  // The reader lives on this frame, and reader_ points at it only for the span of the call.
  BerReader reader(raw_->get_start(), raw_->get_length());
  reader_ = &reader;
  int status = decode_message(packet);
  // Only decode refusals carry a reason in the reader, so other failures are not logged here.
  if (status == kErrDecode) log_refusal(reader);
  // Cleared so that reader_ never points at the dead stack reader.
  reader_ = nullptr;
  return status;
}

int BerDecoder::decode_message(IQasSnmpPacket* packet) {
  BerReader& reader = *reader_;
  // Per-message state is reset so that a previous message's community or binding count cannot
  // carry over.
  community_ = nullptr;
  community_length_ = 0;
  bindings_ = 0;
  uint64_t length = 0;
  int status = reader.read_header(kBerSequence, &length);
  if (status != kOk) return kErrDecode;
  // A declared length beyond the datagram is refused; extra trailing bytes are logged and cut off
  // with limit().
  if (length > reader.remaining()) return reader.refuse(BerFault::kMessageTruncated);
  if (length < reader.remaining()) {
    snmp_logger.get()->log(kLogInfo, "%s", "received packet is redundancy. be cut down.");
    reader.limit(length);
  }
  IQasSnmpTarget* target = packet->get_target();
  QarHolder<IQasSnmpTarget> new_target;
  if (target == nullptr) {
    // A kind_ of -1 means no target type is known, so no target can be created.
    if (kind_ == -1) {
      snmp_logger.get()->log(kLogError, "%s", "decode error: unknown translate type.");
      return kErrBadArgument;
    }
    *new_target.out() = qas_create_target(kind_, &status);
    if (new_target.get() == nullptr) return status;
    target = new_target.get();
  }
  // Version and community are only read here; they reach the target with the rest.
  if ((status = target->accept(this)) != kOk) return status;
  // The checking pass writes only the header's numbers, into a scratch PDU.
  QasPdu header;
  // A copy of the reader's position at the PDU, used to rewind for the second pass.
  BerReader pdu_start = reader;
  status = check_pdu(&header);
  // A value type the check pass cannot read becomes a decode refusal with its own reason.
  if (status == kErrNotSupported) return reader.refuse(BerFault::kNotSupported);
  // Apart from kErrNoMemory, every failure of the check pass is reported as kErrDecode.
  if (status != kOk) return status == kErrNoMemory ? status : kErrDecode;
  IQasPdu* pdu = packet->get_pdu();
  QarHolder<IQasPdu> new_pdu;
  if (pdu == nullptr) {
    *new_pdu.out() = qas_create_pdu(&status);
    if (new_pdu.get() == nullptr) return status;
    pdu = new_pdu.get();
  }
  // A caller-supplied PDU in header-only mode goes on to translate_pdu(), which stops after the
  // header.
  if (header_only_ && new_pdu.get() != nullptr) {
    // A peek into a packet of its own: the checked header is all there is to write.
    if ((status = new_pdu.get()->assign_header(&header)) != kOk) return status;
    if ((status = write_target(target)) != kOk) return status;
    if (new_target.get() != nullptr) packet->set_target(new_target.take());
    packet->set_pdu(new_pdu.take());
    return kOk;
  }
  // The message passed every check: from here on only an allocation can fail.
  reader = pdu_start;
  // Set only for the second pass; read_oid() uses it to skip checks the first pass already made.
  checked_ = true;
  status = translate_pdu(pdu);
  checked_ = false;
  if (status != kOk) return status;
  if ((status = write_target(target)) != kOk) return status;
  // The new objects pass to the packet only on success; on any earlier return, the holders free
  // them.
  if (new_target.get() != nullptr) packet->set_target(new_target.take());
  if (new_pdu.get() != nullptr) packet->set_pdu(new_pdu.take());
  return kOk;
}

int BerDecoder::write_target(IQasSnmpTarget* target) {
  void* view = nullptr;
  // Targets other than community targets only get the version.
  target->query_interface(kIidCommunityTarget, &view);
  auto* community_target = static_cast<IQasCommunityTarget*>(view);
  if (community_target != nullptr) {
    // The community ends at its first NUL byte.
    char small[256];
    QarString large;
    const char* text = small;
    // For example, the 6-byte community "public" is copied into small with small[6] set to NUL; a
    // community of 256 bytes or more goes through a QarString instead.
    if (community_length_ < sizeof small) {
      if (community_length_ != 0) std::memcpy(small, community_, community_length_);
      small[community_length_] = '\0';
    } else {
      large.assign(reinterpret_cast<const char*>(community_), community_length_);
      // QarString leaves itself unchanged when allocation fails, so a length that differs from the
      // source means memory ran out.
      if (large.length() != community_length_) return kErrNoMemory;
      text = large.c_str();
    }
    int status = community_target->set_community(text);
    if (status != kOk) return status;
  }
  target->set_version(version_);
  return kOk;
}

int BerDecoder::visit_community_target(IQasCommunityTarget*) {
  int32_t version = 0;
  if (read_integer(&version) != kOk) return kErrDecode;
  // A version with no known code is refused before anything is stored.
  if (version_code_from_wire(version) < 0) return reader_->refuse(BerFault::kUnsupportedVersion);
  version_ = version;
  uint64_t length = 0;
  if (reader_->read_header(kBerOctetString, &length) != kOk) return kErrDecode;
  // community_ holds a pointer and a length with no NUL; write_target() makes the terminated copy.
  if (reader_->take(length, &community_) != kOk) return kErrDecode;
  community_length_ = static_cast<size_t>(length);
  return kOk;
}

// The decode_message() caller returns this status directly, without a refusal being recorded.
int BerDecoder::visit_usm_target(IQasUsmTarget*) { return kErrNotSupported; }

int BerDecoder::read_integer(int32_t* out) {
  uint64_t length = 0;
  if (reader_->read_header(kBerInteger, &length) != kOk) return kErrDecode;
  // The integer's length comes from its own header.
  return reader_->read_int32(length, out);
}

int BerDecoder::read_pdu_start(IQasPdu* pdu) {
  uint8_t tag = 0;
  if (reader_->read_byte(&tag) != kOk) return kErrDecode;
  // A negative type means the tag byte names no known PDU.
  int type = pdu_type_from_tag(tag);
  if (type < 0) return reader_->refuse(BerFault::kUnknownPduType);
  pdu->set_type(type);
  uint64_t length = 0;
  if (reader_->read_length(&length) != kOk) return kErrDecode;
  // The PDU must fill exactly what is left, because decode_message() already limited the reader to
  // the message.
  if (length != reader_->remaining()) return reader_->refuse(BerFault::kPduLength);
  return kOk;
}

int BerDecoder::read_var_bind_list_start() {
  uint64_t length = 0;
  if (reader_->read_header(kBerSequence, &length) != kOk) return kErrDecode;
  // The binding list is the PDU's last element, so it must fill the rest exactly.
  if (length != reader_->remaining()) return reader_->refuse(BerFault::kVarBindListLength);
  return kOk;
}

template <typename Body>
int BerDecoder::read_var_bind(Body body) {
  uint64_t length = 0;
  const unsigned char* content = nullptr;
  if (reader_->read_header(kBerSequence, &length) != kOk) return kErrDecode;
  // A length larger than what is left is refused as a binding-length reason.
  if (reader_->take(length, &content) != kOk) return reader_->refuse(BerFault::kVarBindLength);
  BerReader inner(content, length);
  ReaderScope scope(reader_, &inner);
  int status = body();
  // Success requires the body to use up exactly the binding's bytes.
  if (status == kOk && inner.at_end()) return kOk;
  return var_bind_refused(scope.outer(), inner, status);
}

int BerDecoder::read_value_tag(int* tag) {
  uint8_t wire_tag = 0;
  // Only peeks at the tag, because read_oid() and read_value() read the full header again with the
  // expected tag.
  if (reader_->peek_tag(&wire_tag) != kOk) return kErrDecode;
  *tag = value_tag_from_wire(wire_tag);
  if (*tag == kBerUnknownValueTag) return reader_->refuse(BerFault::kUnknownValueType);
  return kOk;
}

int BerDecoder::read_trap_numbers(int32_t* generic, int32_t* specific) {
  uint64_t length = 0;
  const unsigned char* agent = nullptr;
  if (reader_->read_header(kBerIpAddress, &length) != kOk) return kErrDecode;
  if (length != 4) return reader_->refuse(BerFault::kLengthMismatch);
  // The 4-byte agent address is skipped, not stored.
  if (reader_->take(length, &agent) != kOk) return kErrDecode;
  if (read_integer(generic) != kOk || read_integer(specific) != kOk) return kErrDecode;
  // The cast makes a negative value large, so both -1 and 7 are refused and only 0 through 6 pass.
  if (static_cast<uint32_t>(*generic) > 6) return reader_->refuse(BerFault::kGenericTrap);
  return kOk;
}

int BerDecoder::check_pdu(QasPdu* header) {
  int status = read_pdu_start(header);
  if (status != kOk) return status;
  // A version-1 trap has its own header (enterprise, agent, generic, specific, time stamp), which
  // is checked without being stored.
  status = header->get_type() == kTrap && version_ == 0 ? check_v1_trap_header()
                                                        : translate_header(header);
  // In header-only mode, the bindings are neither checked nor counted.
  if (status != kOk || header_only_) return status;
  if ((status = read_var_bind_list_start()) != kOk) return status;
  size_t i = 0;
  for (; !reader_->at_end(); ++i) {
    status = read_var_bind([this] {
      int tag = 0;
      int result = read_oid(nullptr);
      if (result == kOk) result = read_value_tag(&tag);
      if (result != kOk) return result;
      // Values of object-identifier type are read as OIDs; a null sink means check only.
      return tag == kObjectId ? read_oid(nullptr) : read_value(tag, nullptr);
    });
    if (status != kOk) return status;
  }
  // translate_var_bind_list() uses this count to reserve space in advance.
  bindings_ = i;
  return kOk;
}

int BerDecoder::check_v1_trap_header() {
  int32_t generic = 0;
  int32_t specific = 0;
  int status = read_oid(nullptr);
  if (status == kOk) status = read_trap_numbers(&generic, &specific);
  return status != kOk ? status : read_value(kTimeTicks, nullptr);
}

int BerDecoder::translate_pdu(IQasPdu* pdu) {
  int status = read_pdu_start(pdu);
  if (status == kOk) status = translate_header(pdu);
  if (status != kOk || header_only_) return status;
  IQasVarBindList* list = qas_var_bind_list_of(pdu, &status);
  if (list == nullptr) return status;
  if ((status = translate_var_bind_list(list)) != kOk) return status;
  // Error status belongs only to non-trap PDUs and is placed at the error index; otherwise every
  // binding gets status 0.
  if (pdu->get_type() != kTrap && pdu->get_error_status() != 0) {
    list->set_status_at(pdu->get_error_status(), pdu->get_error_index());
  } else {
    list->set_status_all(0);
  }
  return kOk;
}

int BerDecoder::translate_request_header(IQasPdu* pdu) {
  int32_t value = 0;
  if (read_integer(&value) != kOk) return kErrDecode;
  pdu->set_request_id(value);
  if (read_integer(&value) != kOk) return kErrDecode;
  if (error_status_from_wire(value) < 0) return reader_->refuse(BerFault::kErrorStatus);
  pdu->set_error_status(value);
  if (read_integer(&value) != kOk) return kErrDecode;
  // Indexes below 1 are stored as 0, so a wire value of -3 gives 0.
  pdu->set_error_index(value < 1 ? 0 : value);
  return kOk;
}

int BerDecoder::translate_v1_trap_header(IQasPdu* pdu) {
  int status = kOk;
  IQasOid* enterprise = pdu->get_enterprise();
  if (enterprise == nullptr) {
    // The holder frees the new OID if set_enterprise() fails; after take(), the PDU owns it.
    QarHolder<IQasOid> oid(qas_create_oid(&status));
    if (oid.get() == nullptr) return status;
    if ((status = pdu->set_enterprise(QasOid::from(oid.get()))) != kOk) return status;
    enterprise = oid.take();
  }
  if ((status = read_oid(enterprise)) != kOk) return status;
  int32_t generic = 0;
  int32_t specific = 0;
  if ((status = read_trap_numbers(&generic, &specific)) != kOk) return status;
  // The generic number was already checked to lie in 0 through 6, so the cast keeps its value.
  if ((status = make_trap_oid(enterprise, static_cast<uint32_t>(generic), specific)) != kOk)
    return status;
  IQasValue* time_stamp = pdu->get_time_stamp();
  if (time_stamp == nullptr) {
    QarHolder<IQasValue> value(qas_create_value(kTimeTicks, &status));
    if (value.get() == nullptr) return status;
    if ((status = pdu->set_time_stamp(value.get())) != kOk) return status;
    time_stamp = value.take();
  }
  // Dispatches to visit_time_ticks(), which reads the time-ticks value into the stamp.
  return time_stamp->accept(this);
}

int BerDecoder::translate_var_bind_list(IQasVarBindList* list) {
  int status = read_var_bind_list_start();
  if (status != kOk) return status;
  size_t before = list->get_count();
  // Grows the list only when the check pass counted more bindings than it already holds.
  if (bindings_ > before && (status = QasVarBindList::from(list)->reserve(bindings_)) != kOk)
    return status;
  size_t i = 0;
  for (; !reader_->at_end(); ++i) {
    IQasVarBind* var_bind = nullptr;
    // Existing bindings are reused in order, so a reply fills the list of the request it answers.
    if (i < before) {
      var_bind = list->get_at(i);
      if (var_bind == nullptr) return kErrBadArgument;
    } else {
      QarHolder<IQasVarBind> added(qas_create_var_bind(&status));
      if (added.get() == nullptr) return status;
      // The binding is appended before take(), so the holder still frees it if append fails.
      if ((status = list->append(added.get())) != kOk) return status;
      var_bind = added.take();
    }
    if ((status = translate_var_bind(var_bind)) != kOk) return status;
  }
  // Bindings the reply did not fill.
  while (list->get_count() > i) list->remove_at(list->get_count() - 1, nullptr);
  return kOk;
}

int BerDecoder::translate_var_bind(IQasVarBind* var_bind) {
  return read_var_bind([this, var_bind] {
    int status = kOk;
    IQasOid* oid = var_bind->get_oid();
    if (oid == nullptr) {
      oid = qas_create_oid(&status);
      if (oid == nullptr) return status;
      var_bind->set_oid(oid);
    }
    int tag = 0;
    if ((status = visit_oid(oid)) != kOk || (status = read_value_tag(&tag)) != kOk) return status;
    IQasValue* value = var_bind->get_value();
    // An existing value is kept only if its type matches the wire tag; otherwise a new one of that
    // type replaces it.
    if (value == nullptr || value->get_type() != tag) {
      value = qas_create_value(tag, &status);
      if (value == nullptr) return status;
      var_bind->set_value(value);
    }
    // The value's visit method reads it with the value's own type, which equals tag here.
    return value->accept(this);
  });
}

int BerDecoder::read_oid(IQasOid* oid) {
  uint64_t length = 0;
  const unsigned char* content = nullptr;
  if (reader_->read_header(kBerObjectId, &length) != kOk) return kErrDecode;
  if (reader_->take(length, &content) != kOk) return kErrDecode;
  // A null OID means check only, as in the check pass.
  if (oid == nullptr) return check_oid(reader_, content, static_cast<size_t>(length));
  // A reply names what the request named: the OID already holds what the content gives.
  size_t known_length = 0;
  const unsigned char* known = QasOid::from(oid)->cached_ber(&known_length);
  // Identical content to what the OID already caches leaves it untouched.
  if (known != nullptr && known_length == length &&
      (length == 0 || std::memcmp(known, content, length) == 0)) {
    return kOk;
  }
  // Content that run() has not checked (a direct caller) is checked here.
  if (!checked_ && check_oid(reader_, content, static_cast<size_t>(length)) != kOk)
    return kErrDecode;
  QasOid* target = QasOid::from(oid);
  // The text is made only if someone reads it.
  if (qas_oid_content_is_canonical(content, static_cast<size_t>(length)) &&
      target->set_ber(content, static_cast<size_t>(length))) {
    return kOk;
  }
  char text[kMaxOidText];
  size_t used = qas_oid_text_of_ber(content, static_cast<size_t>(length), text);
  return target->set_bytes(reinterpret_cast<const unsigned char*>(text), used);
}

int BerDecoder::read_value(int tag, IQasValue* value) {
  uint64_t length = 0;
  // The header must carry the value's own tag.
  if (reader_->read_header(static_cast<uint8_t>(tag), &length) != kOk) return kErrDecode;
  switch (tag) {
    case kInteger: {
      int32_t number = 0;
      if (reader_->read_int32(length, &number) != kOk) return kErrDecode;
      return value != nullptr ? value->set_int32(number) : kOk;
    }
    case kCounter32:
    case kUnsigned32:
    case kTimeTicks: {
      uint32_t number = 0;
      if (reader_->read_uint32(length, &number) != kOk) return kErrDecode;
      return value != nullptr ? value->set_uint32(number) : kOk;
    }
    case kCounter64: {
      uint64_t number = 0;
      if (reader_->read_uint64(length, &number) != kOk)
        return reader_->refuse(BerFault::kCounter64Format);
      if (value == nullptr) return kOk;
      // For example, 0x100000002 is stored as high 1 and low 2.
      int status = value->set_high(static_cast<uint32_t>(number >> 32));
      return status != kOk ? status : value->set_low(static_cast<uint32_t>(number));
    }
    case kOctetString:
    case kOpaque:
    case kIpAddress:
    case kIpv6Address: {
      const unsigned char* bytes = nullptr;
      if (reader_->take(length, &bytes) != kOk) return kErrDecode;
      // The address values take exactly their size.
      if ((tag == kIpAddress && length != 4) || (tag == kIpv6Address && length != 16))
        return reader_->refuse_at(BerFault::kLengthMismatch, bytes);
      return value != nullptr ? value->set_bytes(bytes, static_cast<size_t>(length)) : kOk;
    }
    case kNull:
    case kNoSuchObject:
    case kNoSuchInstance:
    // These marker values have no content, so any length other than 0 is refused.
    case kEndOfMibView: return length == 0 ? kOk : reader_->refuse(BerFault::kLengthMismatch);
    // In the check pass, decode_message() turns this status into a kNotSupported refusal.
    default: return kErrNotSupported;
  }
}

int BerDecoder::visit_oid(IQasOid* oid) { return read_oid(oid); }
int BerDecoder::visit_octet_string(IQasValue* value) {
  return read_value(value->get_type(), value);
}
// Reads as kInteger whatever the value reports as its type.
int BerDecoder::visit_integer(IQasValue* value) { return read_value(kInteger, value); }
int BerDecoder::visit_null(IQasValue* value) { return read_value(value->get_type(), value); }
int BerDecoder::visit_counter32(IQasValue* value) { return read_value(value->get_type(), value); }
int BerDecoder::visit_unsigned32(IQasValue* value) { return read_value(value->get_type(), value); }
int BerDecoder::visit_time_ticks(IQasValue* value) { return read_value(value->get_type(), value); }
int BerDecoder::visit_counter64(IQasValue* value) { return read_value(value->get_type(), value); }
int BerDecoder::visit_ip_address(IQasValue* value) { return read_value(value->get_type(), value); }
int BerDecoder::visit_ipv6_address(IQasValue* value) {
  return read_value(value->get_type(), value);
}
// These two address types have no reader, so decoding one fails with kErrNotSupported.
int BerDecoder::visit_ip_port_address(IQasValue*) { return kErrNotSupported; }
int BerDecoder::visit_ipx_address(IQasValue*) { return kErrNotSupported; }
int BerDecoder::visit_exception(IQasValue* value) { return read_value(value->get_type(), value); }
