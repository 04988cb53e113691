/*
 * Reads and writes the frames exchanged with the SNMPv3 worker. V3ChannelWriter appends
 * little-endian fields to a growing buffer whose first four bytes finish() patches with the body
 * length, and V3ChannelReader consumes the fields in the same order, failing any read past its
 * end. The v3_put_ functions write exactly what v3_get_target, v3_read_target_into and
 * v3_read_pdu_into read back, so each writer and its reader must change together. A PDU's bindings
 * travel as an encoded SNMPv2c GET built on a temporary community target, with the real header
 * written beside it. V3StagedReply reads a reply into copies and only copies chosen parts into the
 * caller's objects once the whole reply has been read.
 */
#include "snmp/v3/v3_channel.h"

#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/iqar_network_address.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_memory.h"
#include "runtime/qar_wipe.h"
#include "runtime/text/qar_byte_string.h"
#include "snmp/ber/iqas_stream_registry.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/target/iqas_community_target.h"
#include "snmp/target/iqas_snmp_target.h"
#include "snmp/target/iqas_usm_target.h"
#include "snmp/target/qas_community_target.h"
#include "snmp/target/qas_usm_target.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The bindings travel inside an SNMPv2c message of this many bytes at most: above any PDU the
// library can send (65,507 bytes over UDP), so a request that does not fit is too long anyway.
constexpr int64_t kCarrierMessageSize = 256 * 1024;
// Tried first: the message buffer a thread keeps between encodes, which nearly every PDU fits.
constexpr int64_t kCarrierFirstSize = static_cast<int64_t>(kQarMessageBlockMax);

// Returns what query_interface stored; callers take null to mean the target is not a USM target.
IQasUsmTarget* usm_of(IQasSnmpTarget* target) {
  IQasUsmTarget* usm = nullptr;
  target->query_interface(kIidUsmTargetA, reinterpret_cast<void**>(&usm));
  return usm;
}

IQasCommunityTarget* community_of(IQasSnmpTarget* target) {
  IQasCommunityTarget* community = nullptr;
  target->query_interface(kIidCommunityTargetA, reinterpret_cast<void**>(&community));
  return community;
}

// The community target the carrier message is encoded and decoded with.
IQasSnmpTarget* carrier_target(int* status) {
  // On failure the factory's status is left in *status for the caller to return.
  IQasCommunityTarget* community = qas_create_community_target(status);
  if (community == nullptr) return nullptr;
  // Goes through the concrete class to turn the community interface into the target interface.
  IQasSnmpTarget* target = static_cast<QasCommunityTarget*>(community);
  // Version 2c makes the encoder produce a community message rather than a USM one.
  target->set_version(kVersion2c);
  // Starts at the largest carrier size; v3_put_pdu lowers it for its first encode attempt.
  target->set_max_message_size(kCarrierMessageSize);
  return target;
}

// Hands the next text of the frame to `apply` (null when absent), then wipes the copy made of it:
// it may be a pass phrase.
template <typename Apply>
int with_text(V3ChannelReader* reader, Apply apply) {
  // The absent flag keeps a null text apart from an empty one, so the setter gets nullptr only
  // when put_text was given null.
  std::string text;
  bool absent = false;
  if (!reader->get_text(&text, &absent)) return kErrDecode;
  int status = apply(absent ? nullptr : text.c_str());
  // The wipe runs whatever status the setter returned.
  qar_wipe(text.data(), text.size());
  return status;
}

int read_address_into(V3ChannelReader* reader, IQasSnmpTarget* target) {
  uint8_t present = 0;
  if (!reader->get_u8(&present)) return kErrDecode;
  // A zero presence byte clears the target's address; any other value means text, type and port
  // follow.
  if (present == 0) return target->set_address(nullptr);
  std::string text;
  bool absent = false;
  int32_t type = 0;
  uint16_t port = 0;
  // All three fields are read before an address object is created.
  if (!reader->get_text(&text, &absent) || !reader->get_i32(&type) || !reader->get_u16(&port))
    return kErrDecode;
  int status = kOk;
  QarHolder<IQarNetworkAddress> address(qar_create_network_address(&status));
  if (address.get() == nullptr) return status;
  // Set as the target held it, without the checks of the text-reading factories.
  if ((status = address.get()->set(absent ? nullptr : text.c_str(), static_cast<AddressType>(type),
                                   port)) != kOk) {
    return status;
  }
  return target->set_address(address.get());
}

// Reads in the order v3_put_target writes after the kind byte: version, time-out, retries, message
// size, port, then the address.
int read_common_into(V3ChannelReader* reader, IQasSnmpTarget* target) {
  int32_t version = 0;
  int32_t timeout = 0;
  int32_t retries = 0;
  int64_t size = 0;
  uint16_t port = 0;
  // All five fields are read before any setter runs, so a short frame returns kErrDecode before
  // these fields change.
  if (!reader->get_i32(&version) || !reader->get_i32(&timeout) || !reader->get_i32(&retries) ||
      !reader->get_i64(&size) || !reader->get_u16(&port)) {
    return kErrDecode;
  }
  target->set_version(version);
  target->set_timeout(timeout);
  target->set_retries(retries);
  target->set_max_message_size(size);
  target->set_port(port);
  return read_address_into(reader, target);
}

// With take_secrets false the pass phrases are still read and wiped, which keeps the reader
// aligned with the frame, but they are dropped.
int read_usm_into(V3ChannelReader* reader, IQasUsmTarget* usm, bool take_secrets) {
  int status = with_text(reader, [&](const char* text) { return usm->set_user_name(text); });
  if (status != kOk) return status;
  int32_t level = 0;
  int32_t auth = 0;
  int32_t priv = 0;
  uint8_t secrets = 0;
  if (!reader->get_i32(&level) || !reader->get_i32(&auth) || !reader->get_i32(&priv) ||
      !reader->get_u8(&secrets)) {
    return kErrDecode;
  }
  usm->set_security_level(level);
  usm->set_auth_protocol(auth);
  usm->set_priv_protocol(priv);
  // Any nonzero flag means both pass phrases follow, auth first, as v3_put_target writes them.
  if (secrets != 0) {
    // Reads one text and hands it to the member setter only when take_secrets is set; otherwise it
    // returns kOk, having still consumed the text.
    auto keep = [&](int (IQasUsmTarget::*setter)(const char*)) {
      return with_text(reader,
                       [&](const char* text) { return take_secrets ? (usm->*setter)(text) : kOk; });
    };
    if ((status = keep(&IQasUsmTarget::set_auth_pass_phrase)) != kOk) return status;
    if ((status = keep(&IQasUsmTarget::set_priv_pass_phrase)) != kOk) return status;
  }
  if ((status = with_text(reader, [&](const char* text) { return usm->set_context_name(text); })) !=
      kOk) {
    return status;
  }
  // The engine id points into the frame; a missing id was written with length 0, so the setter
  // gets length 0.
  const uint8_t* engine_id = nullptr;
  size_t length = 0;
  if (!reader->get_bytes(&engine_id, &length)) return kErrDecode;
  return usm->set_engine_id(engine_id, length);
}

int read_target(V3ChannelReader* reader, IQasSnmpTarget* target, uint8_t kind, bool take_secrets) {
  int status = read_common_into(reader, target);
  if (status != kOk) return status;
  // The kind decides the interface: kBuiltInTransport reads a community string, and any other kind
  // reads the USM fields.
  if (kind == kBuiltInTransport) {
    IQasCommunityTarget* community = community_of(target);
    // kErrDecode when the target lacks the interface its kind calls for.
    if (community == nullptr) return kErrDecode;
    return with_text(reader, [&](const char* text) { return community->set_community(text); });
  }
  IQasUsmTarget* usm = usm_of(target);
  if (usm == nullptr) return kErrDecode;
  return read_usm_into(reader, usm, take_secrets);
}

}  // namespace

// Reserves four bytes that finish() fills with the body length, then writes the kind byte, so the
// body starts at offset 4.
V3ChannelWriter::V3ChannelWriter(uint8_t kind) {
  uint32_t length = 0;
  put(&length, sizeof length);
  put_u8(kind);
}

V3ChannelWriter::~V3ChannelWriter() {
  // Wipes the full capacity, not only the used length, since any of it may have held a pass
  // phrase.
  qar_wipe(data_, capacity_);
  std::free(data_);
}

// Once ok_ is false every later put does nothing, so callers need check ok() or finish() only once
// at the end.
void V3ChannelWriter::put(const void* data, size_t length) {
  if (!ok_ || length == 0) return;
  if (length_ + length > capacity_) {
    // Starts at 512 and doubles: with 500 bytes used and 100 to add, 512 becomes 1024.
    size_t capacity = capacity_ == 0 ? 512 : capacity_;
    while (capacity < length_ + length) capacity *= 2;
    // No realloc: the old block may hold pass phrases and is wiped before it goes.
    auto* grown = static_cast<uint8_t*>(std::malloc(capacity));
    if (grown == nullptr) {
      ok_ = false;
      return;
    }
    // Only the used bytes are carried into the new block.
    if (length_ > 0) std::memcpy(grown, data_, length_);
    qar_wipe(data_, capacity_);
    std::free(data_);
    data_ = grown;
    capacity_ = capacity;
  }
  std::memcpy(data_ + length_, data, length);
  length_ += length;
}

void V3ChannelWriter::put_u16(uint16_t value) {
  // Low byte first, matching get_u16.
  uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  put(bytes, sizeof bytes);
}

void V3ChannelWriter::put_u32(uint32_t value) {
  uint8_t bytes[4];
  // Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  put(bytes, sizeof bytes);
}

void V3ChannelWriter::put_i64(int64_t value) {
  // Low half first, then high half; get_i64 joins them in the same order.
  put_u32(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  put_u32(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

void V3ChannelWriter::put_bytes(const void* data, size_t length) {
  // A length above kV3MaxFrameBody is refused before the 32-bit cast could cut it short.
  if (length > kV3MaxFrameBody) {
    ok_ = false;
    return;
  }
  // put skips a zero length, so null data with length 0 writes only the count.
  put_u32(static_cast<uint32_t>(length));
  put(data, length);
}

void V3ChannelWriter::put_text(const char* text) {
  // The presence byte is 1 or 0; get_text refuses any other value.
  put_u8(text != nullptr ? 1 : 0);
  if (text != nullptr) put_bytes(text, std::strlen(text));
}

const uint8_t* V3ChannelWriter::finish(size_t* length) {
  // ok_ is tested first: if the constructor's first put failed, length_ is 0 and length_ - 4 would
  // wrap around.
  if (!ok_ || length_ - 4 > kV3MaxFrameBody) {
    *length = 0;
    return nullptr;
  }
  // For example, a header, a kind byte and one i32 make length_ 9 and a body of 5.
  auto body = static_cast<uint32_t>(length_ - 4);
  for (int i = 0; i < 4; ++i) data_[i] = static_cast<uint8_t>(body >> (8 * i));
  *length = length_;
  // The buffer stays the writer's and is valid until the next put or the destructor.
  return data_;
}

bool V3ChannelReader::get_u8(uint8_t* value) {
  // Every get checks the remaining span before reading, so a failed read never touches memory past
  // end_.
  if (end_ - next_ < 1) return false;
  *value = *next_++;
  return true;
}

bool V3ChannelReader::get_u16(uint16_t* value) {
  if (end_ - next_ < 2) return false;
  *value = static_cast<uint16_t>(next_[0] | next_[1] << 8);
  next_ += 2;
  return true;
}

bool V3ChannelReader::get_u32(uint32_t* value) {
  if (end_ - next_ < 4) return false;
  *value = v3_read_u32(next_);
  next_ += 4;
  return true;
}

bool V3ChannelReader::get_i32(int32_t* value) {
  uint32_t raw = 0;
  if (!get_u32(&raw)) return false;
  *value = static_cast<int32_t>(raw);
  return true;
}

bool V3ChannelReader::get_i64(int64_t* value) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (!get_u32(&low) || !get_u32(&high)) return false;
  *value = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
  return true;
}

bool V3ChannelReader::get_bytes(const uint8_t** data, size_t* length) {
  uint32_t count = 0;
  // The count is checked against the bytes left, so a bad length cannot reach past end_.
  if (!get_u32(&count) || static_cast<size_t>(end_ - next_) < count) return false;
  *data = next_;
  *length = count;
  next_ += count;
  return true;
}

bool V3ChannelReader::get_text(std::string* text, bool* absent) {
  uint8_t present = 0;
  // Only 0 (absent) and 1 (present) are accepted.
  if (!get_u8(&present) || present > 1) return false;
  *absent = present == 0;
  text->clear();
  if (*absent) return true;
  const uint8_t* data = nullptr;
  size_t length = 0;
  // Embedded NULs are refused, since with_text passes c_str() and would silently shorten the text.
  if (!get_bytes(&data, &length) || std::memchr(data, 0, length) != nullptr) return false;
  text->assign(reinterpret_cast<const char*>(data), length);
  return true;
}

void v3_put_target(V3ChannelWriter* writer, IQasSnmpTarget* target, bool secrets) {
  // The kind byte comes first so v3_get_target can pick which target to create.
  writer->put_u8(static_cast<uint8_t>(target->get_transport_kind()));
  writer->put_i32(target->get_version());
  writer->put_i32(target->get_timeout());
  writer->put_i32(target->get_retries());
  writer->put_i64(target->get_max_message_size());
  writer->put_u16(target->get_port());
  IQarNetworkAddress* address = target->get_address();
  // The address carries its own type and port, apart from the target's port written above.
  writer->put_u8(address != nullptr ? 1 : 0);
  if (address != nullptr) {
    writer->put_text(address->get_text());
    writer->put_i32(address->get_type());
    writer->put_u16(address->get_port());
  }
  // A community target ends with its community string; otherwise the USM fields follow, and a
  // target with neither interface ends after the address.
  if (IQasCommunityTarget* community = community_of(target)) {
    writer->put_text(community->get_community());
    return;
  }
  IQasUsmTarget* usm = usm_of(target);
  if (usm == nullptr) return;
  writer->put_text(usm->get_user_name());
  writer->put_i32(usm->get_security_level());
  writer->put_i32(usm->get_auth_protocol());
  writer->put_i32(usm->get_priv_protocol());
  // The flag tells the reader whether the two pass phrases follow.
  writer->put_u8(secrets ? 1 : 0);
  if (secrets) {
    writer->put_text(usm->get_auth_pass_phrase());
    writer->put_text(usm->get_priv_pass_phrase());
  }
  writer->put_text(usm->get_context_name());
  IQarByteString* engine_id = usm->get_engine_id();
  // A missing engine id is written as an empty byte string.
  writer->put_bytes(engine_id != nullptr ? engine_id->get_data() : nullptr,
                    engine_id != nullptr ? static_cast<size_t>(engine_id->get_length()) : 0);
}

int v3_get_target(V3ChannelReader* reader, IQasSnmpTarget** out) {
  uint8_t kind = 0;
  // Only the two known transport kinds are accepted.
  if (!reader->get_u8(&kind) || (kind != kBuiltInTransport && kind != kSnmpLibraryTransport))
    return kErrDecode;
  int status = kOk;
  IQasSnmpTarget* target = nullptr;
  if (kind == kBuiltInTransport) {
    IQasCommunityTarget* community = qas_create_community_target(&status);
    if (community != nullptr) target = static_cast<QasCommunityTarget*>(community);
  } else {
    IQasUsmTarget* usm = qas_create_usm_target(&status);
    if (usm != nullptr) target = static_cast<QasUsmTarget*>(usm);
  }
  if (target == nullptr) return status;
  // take_secrets is true here, so a received request keeps its pass phrases.
  if ((status = read_target(reader, target, kind, true)) != kOk) {
    // A partly read target is released and *out stays untouched.
    target->release();
    return status;
  }
  *out = target;
  return kOk;
}

int v3_read_target_into(V3ChannelReader* reader, IQasSnmpTarget* target) {
  uint8_t kind = 0;
  // The frame's kind must match the target's; pass phrases are never taken here.
  if (!reader->get_u8(&kind) || kind != target->get_transport_kind()) return kErrDecode;
  return read_target(reader, target, kind, false);
}

int v3_put_pdu(V3ChannelWriter* writer, IQasPdu* pdu) {
  IQasVarBindList* list = pdu->get_var_bind_list();
  size_t count = list != nullptr ? list->get_count() : 0;
  // Layout: type, request id, error status, 64-bit error index, binding count, one status per
  // binding, then the carrier message bytes.
  writer->put_i32(pdu->get_type());
  writer->put_i32(pdu->get_request_id());
  writer->put_i32(pdu->get_error_status());
  writer->put_i64(pdu->get_error_index());
  writer->put_u32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    IQasVarBind* binding = list->get_at(i);
    writer->put_i32(binding != nullptr ? binding->get_status() : 0);
  }
  // No bindings means an empty byte string, which the reader requires whenever the count is 0.
  if (count == 0) {
    writer->put_bytes(nullptr, 0);
    return kOk;
  }
  // The bindings go out in a GET of their own, lent the list, so that the header of the PDU
  // (types, ids and error statuses that an SNMPv2c message cannot hold) travels beside it.
  int status = kOk;
  QarHolder<IQasPdu> carrier(qas_create_pdu(&status));
  QarHolder<IQasSnmpTarget> target(carrier_target(&status));
  QarHolder<IQasRawPacket> raw(qas_create_raw_packet(&status));
  if (carrier.get() == nullptr || target.get() == nullptr || raw.get() == nullptr) return status;
  carrier.get()->set_type(kGet);
  // Zeros here, since the real header is written separately above.
  carrier.get()->set_request_id(0);
  carrier.get()->set_error_status(0);
  carrier.get()->set_error_index(0);
  // The bindings are moved into the carrier, and the move back below runs on success and failure
  // alike.
  carrier.get()->set_var_bind_list(pdu->take_var_bind_list());
  // The first attempt uses the thread's block size; only kErrRequestTooBig retries at
  // kCarrierMessageSize.
  target.get()->set_max_message_size(kCarrierFirstSize);
  status = qas_get_trans_stream_registry()->encode(carrier.get(), target.get(), raw.get(), nullptr);
  if (status == kErrRequestTooBig) {
    target.get()->set_max_message_size(kCarrierMessageSize);
    status = qas_get_trans_stream_registry()->encode(carrier.get(), target.get(), raw.get(), nullptr);
  }
  pdu->set_var_bind_list(carrier.get()->take_var_bind_list());
  if (status != kOk) return status;
  // Copies the encoded bytes into the frame while the raw packet still holds them.
  writer->put_bytes(raw.get()->get_start(), raw.get()->get_length());
  return kOk;
}

int v3_read_pdu_into(V3ChannelReader* reader, IQasPdu* pdu) {
  int32_t type = 0;
  int32_t request_id = 0;
  int32_t error_status = 0;
  int64_t error_index = 0;
  uint32_t count = 0;
  if (!reader->get_i32(&type) || !reader->get_i32(&request_id) || !reader->get_i32(&error_status) ||
      !reader->get_i64(&error_index) || !reader->get_u32(&count) || count > kV3MaxFrameBody / 4) {
    return kErrDecode;
  }
  // Every status is read before the PDU is touched.
  std::vector<int32_t> statuses(count);
  for (int32_t& status : statuses) {
    if (!reader->get_i32(&status)) return kErrDecode;
  }
  const uint8_t* message = nullptr;
  size_t length = 0;
  // A count of 0 must come with an empty message, and a nonzero count with a nonempty one.
  if (!reader->get_bytes(&message, &length) || (count == 0) != (length == 0)) return kErrDecode;

  int status = kOk;
  if (count == 0) {
    IQasVarBindList* list = pdu->get_var_bind_list();
    // With no bindings, the existing list is emptied from the back but kept as an object.
    while (list != nullptr && list->get_count() > 0)
      list->remove_at(list->get_count() - 1, nullptr);
  } else {
    QarHolder<IQasSnmpTarget> target(carrier_target(&status));
    QarHolder<IQasRawPacket> raw(qas_create_raw_packet(&status));
    if (target.get() == nullptr || raw.get() == nullptr) return status;
    // The packet only lends the bytes: the frame keeps them.
    raw.get()->attach(const_cast<uint8_t*>(message), length, kNotOwned);
    status = qas_get_trans_stream_registry()->decode(raw.get(), pdu, target.get(), -1);
    raw.get()->detach(&length);
    if (status != kOk) return kErrDecode;
    IQasVarBindList* list = pdu->get_var_bind_list();
    // The decoded bindings must match the statuses one for one.
    if (list == nullptr || list->get_count() != count) return kErrDecode;
    // Statuses are restored by position, since the carrier GET does not hold them.
    for (size_t i = 0; i < count; ++i) list->get_at(i)->set_status(statuses[i]);
  }
  // The header is written last, after the bindings have decoded.
  pdu->set_type(type);
  pdu->set_request_id(request_id);
  pdu->set_error_status(error_status);
  pdu->set_error_index(error_index);
  return kOk;
}

int V3StagedReply::read(V3ChannelReader* reader, IQasSnmpTarget* target) {
  int status = kOk;
  // The clone keeps the caller's pass phrases, which the frame does not carry.
  if ((*target_.out() = target->clone(&status)) == nullptr) return status;
  if ((*pdu_.out() = qas_create_pdu(&status)) == nullptr) return status;
  // Reads into the clone without secrets, checking that the kind matches.
  if ((status = v3_read_target_into(reader, target_.get())) != kOk) return status;
  return v3_read_pdu_into(reader, pdu_.get());
}

int V3StagedReply::apply(IQasSnmpTarget* target, IQasPdu* pdu, bool responder) {
  IQasUsmTarget* learnt = usm_of(target_.get());
  IQasUsmTarget* usm = usm_of(target);
  if (learnt == nullptr || usm == nullptr) return kErrBadArgument;
  IQarByteString* engine_id = learnt->get_engine_id();
  // The engine id the worker learnt is always copied, even when empty.
  int status =
      usm->set_engine_id(engine_id != nullptr ? engine_id->get_data() : nullptr,
                         engine_id != nullptr ? static_cast<size_t>(engine_id->get_length()) : 0);
  if (status != kOk) return status;
  // Only a broadcast responder takes the address the worker saw.
  if (responder && (status = target->set_address(target_.get()->get_address())) != kOk)
    return status;
  IQasVarBindList* list = pdu_.get()->take_var_bind_list();
  // A staged PDU without bindings gives the caller a new empty list.
  if (list == nullptr && (list = qas_create_var_bind_list(&status)) == nullptr) return status;
  // The list is released when the header copy fails, since nothing else holds it.
  if ((status = pdu->assign_header(pdu_.get())) != kOk) {
    list->release();
    return status;
  }
  pdu->set_var_bind_list(list);
  return kOk;
}
