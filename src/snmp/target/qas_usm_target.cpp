#include "snmp/target/qas_usm_target.h"

#include "runtime/qar_set_status.h"
#include "snmp/target/iqas_snmp_target_visitor.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Whether `text` lies in the field's own buffer (a part of its value, or the value itself).
bool points_into(const QarString& field, const char* text) {
  auto at = reinterpret_cast<uintptr_t>(text);
  auto own = reinterpret_cast<uintptr_t>(field.c_str());
  return text != nullptr && at >= own && at <= own + field.length();
}

// QarString reports no failure: a copy that did not take shows in the length.
int store_text(QarString& field, const char* text) {
  if (text == nullptr) text = "";
  bool inside = points_into(field, text);
  size_t length = std::strlen(text);
  field.assign(text, length);
  // `text` may have gone with the old buffer when it pointed into it.
  if (field.length() != length) return kErrNoMemory;
  return inside || std::memcmp(field.c_str(), text, length) == 0 ? kOk : kErrNoMemory;
}

// A pass phrase leaves nothing behind in memory it gives up: the old one is wiped before the new
// one is stored, unless the new one is a part of it.
int store_secret(QarString& field, const char* text) {
  if (!points_into(field, text)) field.wipe();
  return store_text(field, text);
}

}  // namespace

QasUsmTarget::~QasUsmTarget() {
  auth_pass_phrase_.wipe();
  priv_pass_phrase_.wipe();
}

int QasUsmTarget::accept(IQasSnmpTargetVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_usm_target(this);
}

void QasUsmTarget::release() { delete this; }

IQasSnmpTarget* QasUsmTarget::clone(int* err) { return clone_as<QasUsmTarget>(this, err); }

int QasUsmTarget::assign(IQasSnmpTarget* other) {
  int status = QasSnmpTarget::assign(other);
  if (status != kOk) return status;
  void* view = nullptr;
  other->query_interface(kIidUsmTarget, &view);
  if (view == nullptr) return kErrBadArgument;
  auto* user = static_cast<IQasUsmTarget*>(view);
  if ((status = set_user_name(user->get_user_name())) != kOk) return status;
  if ((status = set_security_level(user->get_security_level())) != kOk) return status;
  if ((status = set_auth_protocol(user->get_auth_protocol())) != kOk) return status;
  if ((status = set_priv_protocol(user->get_priv_protocol())) != kOk) return status;
  if ((status = set_auth_pass_phrase(user->get_auth_pass_phrase())) != kOk) return status;
  if ((status = set_priv_pass_phrase(user->get_priv_pass_phrase())) != kOk) return status;
  if ((status = set_context_name(user->get_context_name())) != kOk) return status;
  IQarByteString* engine_id = user->get_engine_id();
  if (engine_id == &engine_id_) return kOk;
  return set_engine_id(engine_id->get_data(), static_cast<size_t>(engine_id->get_length()));
}

bool QasUsmTarget::equals(IQasSnmpTarget* other) {
  if (other == nullptr) return false;
  void* view = nullptr;
  other->query_interface(kIidUsmTarget, &view);
  if (view == nullptr) return false;
  auto* user = static_cast<IQasUsmTarget*>(view);
  return user_name_.compare(user->get_user_name()) == 0 &&
         security_level_ == user->get_security_level() &&
         auth_protocol_ == user->get_auth_protocol() &&
         priv_protocol_ == user->get_priv_protocol() &&
         auth_pass_phrase_.compare(user->get_auth_pass_phrase()) == 0 &&
         priv_pass_phrase_.compare(user->get_priv_pass_phrase()) == 0 &&
         context_name_.compare(user->get_context_name()) == 0;
}

void QasUsmTarget::query_interface(int kind, void** out) {
  if (out == nullptr) return;
  switch (kind) {
    case kIidSnmpTarget: *out = static_cast<IQasSnmpTarget*>(this); break;
    case kIidSnmpTargetBase: *out = static_cast<QasSnmpTarget*>(this); break;
    case kIidUsmTargetA:
    case kIidUsmTarget: *out = static_cast<IQasUsmTarget*>(this); break;
    default: *out = nullptr;
  }
}

int QasUsmTarget::set_user_name(const char* text) {
  if (text != nullptr && std::strlen(text) > kMaxUserNameLength) return kErrBadArgument;
  return store_text(user_name_, text);
}

int QasUsmTarget::set_security_level(int level) {
  security_level_ = level;
  return kOk;
}

int QasUsmTarget::set_auth_protocol(int protocol) {
  auth_protocol_ = protocol;
  return kOk;
}

int QasUsmTarget::set_priv_protocol(int protocol) {
  priv_protocol_ = protocol;
  return kOk;
}

int QasUsmTarget::set_auth_pass_phrase(const char* text) {
  return store_secret(auth_pass_phrase_, text);
}
int QasUsmTarget::set_priv_pass_phrase(const char* text) {
  return store_secret(priv_pass_phrase_, text);
}
int QasUsmTarget::set_context_name(const char* text) { return store_text(context_name_, text); }

int QasUsmTarget::set_engine_id(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return engine_id_.assign(nullptr, 0);
  return engine_id_.assign(bytes, length);
}

IQasUsmTarget* qas_create_usm_target(int* err) {
  auto* target = new (std::nothrow) QasUsmTarget();
  qar_set_status(err, target != nullptr ? kOk : kErrNoMemory);
  return target;
}
