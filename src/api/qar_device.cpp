#include "api/qar_device.h"

#include <cstring>

#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "net/qar_net_utility.h"
#include "runtime/container/qar_holder.h"
#include "snmp/pdu/qas_pdu_factory.h"
#include "snmp/pdu/qas_var_bind_list.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/target/qas_usable_pass_phrase.h"
#include "snmp/value/qas_oid.h"
#include "snmp/value/qas_value_factory.h"

namespace {

// The largest request over IPv4 and IPv6, and over IPX.
constexpr uint32_t kMaxMessageIp = 1400;
constexpr uint32_t kMaxMessageIpx = 546;

IQasSnmpTarget* target_of(IQasCommunityTarget* target) {
  return dynamic_cast<IQasSnmpTarget*>(target);
}
IQasSnmpTarget* target_of(IQasUsmTarget* target) { return dynamic_cast<IQasSnmpTarget*>(target); }

// What every target of a device gets, whatever its kind.
int set_common(IQasSnmpTarget* target, int version, IQarNetworkAddress* address, int timeout,
               int retries) {
  target->set_timeout(timeout);
  target->set_retries(retries);
  target->set_version(version);
  return target->set_address(address);
}

// The SNMPv3 user target of a device opened with version 2.
int build_usm_target(IQarNetworkAddress* address, const QarUsmParams& usm, int timeout, int retries,
                     IQasUsmTarget** out) {
  int status = kOk;
  QarHolder<IQasUsmTarget> made(qas_create_usm_target(&status));
  if (made.get() == nullptr) return status;
  status = set_common(target_of(made.get()), kVersion3, address, timeout, retries);
  if (status != kOk) return status;
  // No name, or one over 32 characters, would leave an empty user, and a pass phrase too short for
  // a key a user without one: both are refused here rather than sent as someone else. So is a
  // level or protocol that no request could use.
  if (usm.user_name == nullptr || usm.user_name[0] == '\0') return kErrBadArgument;
  status = made.get()->set_user_name(usm.user_name);
  if (status != kOk) return status;
  int level = usm.security_level;
  if (level != kNoAuthNoPriv && level != kAuthNoPriv && level != kAuthPriv) return kErrBadArgument;
  if (level != kNoAuthNoPriv && usm.auth_protocol != kAuthMd5 && usm.auth_protocol != kAuthSha)
    return kErrBadArgument;
  if (level == kAuthPriv && usm.priv_protocol != kPrivDes && usm.priv_protocol != kPrivAes)
    return kErrBadArgument;
  if (level != kNoAuthNoPriv && !qas_usable_pass_phrase(usm.auth_pass_phrase))
    return kErrBadArgument;
  if (level == kAuthPriv && !qas_usable_pass_phrase(usm.priv_pass_phrase)) return kErrBadArgument;
  made.get()->set_security_level(usm.security_level);
  made.get()->set_auth_protocol(usm.auth_protocol);
  made.get()->set_priv_protocol(usm.priv_protocol);
  made.get()->set_auth_pass_phrase(usm.auth_pass_phrase);
  made.get()->set_priv_pass_phrase(usm.priv_pass_phrase);
  made.get()->set_context_name(usm.context_name);
  *out = made.take();
  return kOk;
}

// The SNMPv1 community target of a device opened with any other version.
int build_community_target(IQarNetworkAddress* address, const char* community, int timeout,
                           int retries, IQasCommunityTarget** out) {
  int status = kOk;
  QarHolder<IQasCommunityTarget> made(qas_create_community_target(&status));
  if (made.get() == nullptr) return status;
  status = made.get()->set_community(community);
  if (status == kOk)
    status = set_common(target_of(made.get()), kVersion1, address, timeout, retries);
  if (status != kOk) return status;
  *out = made.take();
  return kOk;
}

// A binding added by add_oid_integer, as long as no request has sent it: add_oid's hold NULL.
bool holds_write(IQasVarBind* binding) {
  IQasValue* value = binding->get_value();
  return value != nullptr && value->get_type() != kNull;
}

}  // namespace

int qar_make_name(const char* text, const char* suffix, QarHolder<IQasOid>* name) {
  if (text == nullptr) return kErrBadArgument;
  // An empty text names no object: it would go out as a zero-length OID.
  if (text[0] == '\0') return kErrBadArgument;
  int status = kOk;
  *name->out() = qas_create_oid(&status);
  if (name->get() == nullptr) return status;
  if ((status = QasOid::from(name->get())->set_string(text)) != kOk) return status;
  if ((status = name->get()->append(suffix)) != kOk) return status;
  return qas_check_oid(name->get());
}

QarDevice::QarDevice() { std::strcpy(community_, "public"); }

QarDevice::~QarDevice() {
  if (address_ != nullptr) address_->release();
  if (pdu_ != nullptr) pdu_->release();
  if (community_target_ != nullptr) community_target_->release();
  if (usm_target_ != nullptr) usm_target_->release();
}

void QarDevice::set_community(const char* text) {
  if (text == nullptr) return;
  size_t length = strnlen(text, kQarMaxCommunityLength + 1);
  // Cut, it would be another community.
  community_refused_ = length > kQarMaxCommunityLength;
  if (community_refused_) return;
  std::memcpy(community_, text, length);
  community_[length] = '\0';
}

IQasSnmpTarget* QarDevice::request_target() { return request_target_; }

int QarDevice::open(const char* host, AddressType type, uint16_t port, int version,
                    QarUsmParams* usm, int timeout, int retries, int max_message_size) {
  if (host == nullptr) return kErrBadArgument;
  // Without a wait or a try no request could be answered.
  if (timeout <= 0 || retries < 0) return kErrBadArgument;
  if (version == kVersion3 && usm == nullptr) return kErrBadArgument;
  if (version != kVersion3 && community_refused_) return kErrBadArgument;
  // A text the type cannot hold would fail only at the first request.
  AddressType recognised = kAddressNone;
  if (qar_get_address_type(host, &recognised) != kOk || recognised != type) return kErrBadArgument;
  int status = kOk;
  QarHolder<IQarNetworkAddress> address(qar_create_network_address(&status));
  if (address.get() == nullptr) return status;
  status = address.get()->set(host, type, port);
  if (status != kOk) return status;

  AddressType address_type = address.get()->get_type();
  uint32_t cap =
      address_type == kAddressIPv4 || address_type == kAddressIPv6 ? kMaxMessageIp : kMaxMessageIpx;
  uint32_t size = static_cast<uint32_t>(max_message_size);
  if (size == 0 || size > cap) size = cap;

  QarHolder<IQasUsmTarget> usm_target;
  QarHolder<IQasCommunityTarget> community_target;
  IQasSnmpTarget* target = nullptr;
  if (version == kVersion3) {
    status = build_usm_target(address.get(), *usm, timeout, retries, usm_target.out());
    if (status != kOk) return status;
    target = target_of(usm_target.get());
  } else {
    status =
        build_community_target(address.get(), community_, timeout, retries, community_target.out());
    if (status != kOk) return status;
    target = target_of(community_target.get());
  }
  target->set_max_message_size(size);

  IQasPdu* pdu = qas_create_pdu(&status);
  if (pdu == nullptr) return status;

  if (address_ != nullptr) address_->release();
  address_ = address.take();
  version_ = version;
  if (usm_target.get() != nullptr) {
    if (usm_target_ != nullptr) usm_target_->release();
    usm_target_ = usm_target.take();
  }
  if (community_target.get() != nullptr) {
    if (community_target_ != nullptr) community_target_->release();
    community_target_ = community_target.take();
  }
  if (pdu_ != nullptr) pdu_->release();
  pdu_ = pdu;
  added_ = 0;
  // Found once here: the cross-cast costs more than the rest of a request's bookkeeping.
  if (version_ == kVersion3) {
    request_target_ = usm_target_ != nullptr ? target_of(usm_target_) : nullptr;
  } else {
    request_target_ = community_target_ != nullptr ? target_of(community_target_) : nullptr;
  }
  return kOk;
}

int QarDevice::add_oid(const char* oid, bool instance) {
  if (oid == nullptr) return kErrBadArgument;
  if (pdu_ == nullptr) return kErrFailed;
  QarHolder<IQasOid> name;
  int status = qar_make_name(oid, instance ? "0" : nullptr, &name);
  if (status != kOk) return status;
  status = pdu_->add_var_bind(name.get(), nullptr);
  if (status == kOk) {
    name.take();
    ++added_;
  }
  return status;
}

int QarDevice::add_oid_integer(const char* oid, const char* suffix, int value) {
  if (oid == nullptr || suffix == nullptr) return kErrBadArgument;
  if (pdu_ == nullptr) return kErrFailed;
  QarHolder<IQasOid> name;
  int status = qar_make_name(oid, suffix, &name);
  if (status != kOk) return status;
  QarHolder<IQasValue> number(qas_create_int_value(value, kInteger, &status));
  if (number.get() == nullptr) return status;
  status = pdu_->add_var_bind(name.get(), number.get());
  if (status == kOk) {
    name.take();
    number.take();
    ++added_;
  }
  return status;
}

size_t QarDevice::first_added(size_t count) const { return added_ < count ? count - added_ : 0; }

int QarDevice::take_writes(IQasPdu** out) {
  if (pdu_ == nullptr || request_target() == nullptr) return kErrFailed;
  // What add_oid_integer added since the last request, among the last added_ bindings.
  IQasVarBindList* list = pdu_->get_var_bind_list();
  size_t count = list != nullptr ? list->get_count() : 0;
  int status = kOk;
  QarHolder<IQasPdu> writes(qas_create_pdu(&status));
  if (writes.get() == nullptr) return status;
  writes.get()->set_type(kSet);
  for (size_t i = first_added(count); i < count; ++i) {
    IQasVarBind* binding = list->get_at(i);
    if (!holds_write(binding)) continue;
    QarHolder<IQasVarBind> copy(binding->clone(&status));
    if (copy.get() == nullptr) return status;
    if ((status = writes.get()->append_var_bind(copy.get())) != kOk) return status;
    copy.take();
  }
  // Nothing the host gave is left to write; what earlier requests left never is.
  if (writes.get()->get_var_bind_list() == nullptr) return kErrBadArgument;
  *out = writes.take();
  return kOk;
}

void QarDevice::settle_writes(IQasPdu* writes) {
  IQasVarBindList* list = pdu_->get_var_bind_list();
  IQasVarBindList* answers = writes->get_var_bind_list();
  size_t count = list != nullptr ? list->get_count() : 0;
  size_t k = 0;
  for (size_t i = first_added(count); i < count && answers != nullptr; ++i) {
    IQasVarBind* binding = list->get_at(i);
    if (!holds_write(binding)) continue;
    IQasVarBind* answer = answers->get_at(k++);
    if (answer == nullptr) break;
    IQasValue* value = nullptr;
    answer->detach(nullptr, &value);
    binding->set_value(value);
    binding->set_status(answer->get_status());
  }
  added_ = 0;
}

int QarDevice::prepare_request(int type) {
  if (pdu_ == nullptr || request_target() == nullptr) return kErrFailed;
  IQasVarBindList* list = pdu_->get_var_bind_list();
  if (list == nullptr) {
    int status = qas_create_var_bind_list(&list);
    if (status != kOk) return status;
    pdu_->set_var_bind_list(list);
  }
  if (type == kGet || type == kGetNext) {
    // A binding kept from an answer holds its value: sent again, every request would carry every
    // value read before and grow with them.
    QasVarBindList* bindings = QasVarBindList::from(list);
    size_t count = bindings->get_count();
    for (size_t i = 0; i < count; ++i) {
      IQasVarBind* binding = bindings->get_at(i);
      IQasValue* value = binding->get_value();
      if (value != nullptr && value->get_type() == kNull) continue;
      int status = kOk;
      IQasValue* null = qas_create_value(kNull, &status);
      if (null == nullptr) return status;
      binding->set_value(null);
    }
  }
  pdu_->set_type(type);
  added_ = 0;
  return kOk;
}

AddressType qar_address_type_of(const char* text, int* err) {
  AddressType type = kAddressNone;
  int status = text != nullptr ? qar_get_address_type(text, &type) : kErrBadArgument;
  if (err != nullptr) *err = status;
  return status == kOk ? type : kAddressNone;
}
