#include "snmp/ber/trans_stream_registry.h"

#include "corvane/iqas_pdu.h"
#include "corvane/qar_status.h"
#include "runtime/container/qar_holder.h"
#include "snmp/ber/qas_trans_stream_base.h"
#include "snmp/pdu/iqas_raw_packet.h"
#include "snmp/pdu/iqas_snmp_packet.h"
#include "snmp/pdu/qas_snmp_packet.h"

#include <cstring>

namespace {

// Lends the caller's PDU and target to a packet on the stack and takes them back on every path.
class LentPacket {
 public:
  LentPacket(IQasPdu* pdu, IQasSnmpTarget* target) : lent_pdu_(pdu), lent_target_(target) {
    packet_.set_pdu(pdu);
    packet_.set_target(target);
  }
  LentPacket(const LentPacket&) = delete;
  LentPacket& operator=(const LentPacket&) = delete;
  ~LentPacket() {
    // A decoder fills a null it was lent with an object of its own, which no caller can receive.
    IQasPdu* pdu = packet_.take_pdu();
    if (pdu != lent_pdu_ && pdu != nullptr) pdu->release();
    IQasSnmpTarget* target = packet_.take_target();
    if (target != lent_target_ && target != nullptr) target->release();
  }
  IQasSnmpPacket* get() { return &packet_; }

 private:
  QasSnmpPacket packet_;
  IQasPdu* lent_pdu_;
  IQasSnmpTarget* lent_target_;
};

}  // namespace

TransStreamRegistry& TransStreamRegistry::instance() {
  static QarModuleObject<TransStreamRegistry> registry;
  return *registry;
}

IQasStreamRegistry* qas_get_trans_stream_registry() { return &TransStreamRegistry::instance(); }

int TransStreamRegistry::add(IQasStreamFactory* factory) {
  int status = factories_.push_front(factory);
  if (status == kOk) current_ = factory;
  return status;
}

IQasStreamFactory* TransStreamRegistry::find(const char* name) {
  if (name == nullptr) return nullptr;
  QarPtrListPosition<IQasStreamFactory>* pos = factories_.create_position(nullptr);
  if (pos == nullptr) return nullptr;
  IQasStreamFactory* found = nullptr;
  for (IQasStreamFactory* f = factories_.get_at(pos); f != nullptr;
       factories_.move_next(pos), f = factories_.get_at(pos)) {
    if (std::strcmp(f->get_name(), name) == 0) {
      found = f;
      break;
    }
  }
  factories_.release_position(pos);
  return found;
}

int TransStreamRegistry::select(const char* name) {
  if (name == nullptr) {
    current_ = nullptr;
    return kOk;
  }
  IQasStreamFactory* factory = find(name);
  if (factory == nullptr) return kErrBadArgument;
  current_ = factory;
  return kOk;
}

const char* TransStreamRegistry::get_name() {
  return current_ != nullptr ? current_->get_name() : nullptr;
}

int TransStreamRegistry::encode(IQasPdu* pdu, IQasSnmpTarget* target, IQasRawPacket* raw,
                                size_t* count) {
  LentPacket packet(pdu, target);
  return encode(packet.get(), raw, count);
}

int TransStreamRegistry::encode(IQasSnmpPacket* packet, IQasRawPacket* raw, size_t* count) {
  if (current_ == nullptr) return kErrNoStream;
  if (packet == nullptr || raw == nullptr) return kErrBadArgument;
  int status = kOk;
  QarHolder<IQasTransStream> stream(current_->create_encode_stream(&status));
  if (stream.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  auto* encoder = static_cast<QasEncodeStreamBase*>(stream.get());
  encoder->set_raw_packet(raw);
  status = encoder->run(packet);
  if (count != nullptr) *count = encoder->get_count();
  return status;
}

int TransStreamRegistry::decode(IQasRawPacket* raw, IQasPdu* pdu, IQasSnmpTarget* target,
                                int kind) {
  LentPacket packet(pdu, target);
  return decode(raw, packet.get(), kind);
}

int TransStreamRegistry::decode(IQasRawPacket* raw, IQasSnmpPacket* packet, int kind) {
  if (current_ == nullptr) return kErrNoStream;
  if (raw == nullptr || packet == nullptr) return kErrBadArgument;
  int status = kOk;
  QarHolder<IQasTransStream> stream(current_->create_decode_stream(&status));
  if (stream.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  auto* decoder = static_cast<QasDecodeStreamBase*>(stream.get());
  decoder->set_raw_packet(raw);
  decoder->set_kind(kind);
  return decoder->run(packet);
}

int TransStreamRegistry::peek(IQasRawPacket* raw, int* error_status, int* request_id, int kind) {
  if (current_ == nullptr) return kErrNoStream;
  if (raw == nullptr || error_status == nullptr || request_id == nullptr) return kErrBadArgument;
  int status = kOk;
  QarHolder<IQasSnmpPacket> packet(qas_create_snmp_packet(&status));
  if (packet.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  QarHolder<IQasTransStream> stream(current_->create_decode_stream(&status));
  if (stream.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  auto* decoder = static_cast<QasDecodeStreamBase*>(stream.get());
  decoder->set_raw_packet(raw);
  decoder->set_kind(kind);
  decoder->set_header_only(true);
  status = decoder->run(packet.get());
  if (status != kOk) return status;
  IQasPdu* pdu = packet.get()->get_pdu();
  *error_status = pdu->get_error_status();
  *request_id = pdu->get_request_id();
  return kOk;
}
