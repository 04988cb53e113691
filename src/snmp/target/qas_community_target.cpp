#include "snmp/target/qas_community_target.h"

#include "runtime/container/qar_holder.h"
#include "runtime/qar_memory.h"
#include "runtime/qar_set_status.h"
#include "snmp/target/iqas_snmp_target_visitor.h"

#include <cstring>
#include <new>

QasCommunityTarget::~QasCommunityTarget() { qar_free(community_); }

int QasCommunityTarget::accept(IQasSnmpTargetVisitor* visitor) {
  if (visitor == nullptr) return kErrBadArgument;
  return visitor->visit_community_target(this);
}

void QasCommunityTarget::release() { delete this; }

void QasCommunityTarget::clear() {
  qar_free(community_);
  community_ = nullptr;
}

IQasSnmpTarget* QasCommunityTarget::clone(int* err) {
  return clone_as<QasCommunityTarget>(this, err);
}

int QasCommunityTarget::assign(IQasSnmpTarget* other) {
  int status = QasSnmpTarget::assign(other);
  if (status != kOk) return status;
  void* view = nullptr;
  other->query_interface(kIidCommunityTarget, &view);
  if (view == nullptr) return kErrBadArgument;
  return set_community(static_cast<IQasCommunityTarget*>(view)->get_community());
}

bool QasCommunityTarget::equals(IQasSnmpTarget* other) {
  if (other == nullptr) return false;
  void* view = nullptr;
  other->query_interface(kIidCommunityTarget, &view);
  if (view == nullptr) return false;
  const char* theirs = static_cast<IQasCommunityTarget*>(view)->get_community();
  if (community_ == nullptr || theirs == nullptr) return community_ == theirs;
  return std::strcmp(community_, theirs) == 0;
}

void QasCommunityTarget::query_interface(int kind, void** out) {
  if (out == nullptr) return;
  switch (kind) {
    case kIidSnmpTarget: *out = static_cast<IQasSnmpTarget*>(this); break;
    case kIidSnmpTargetBase: *out = static_cast<QasSnmpTarget*>(this); break;
    case kIidCommunityTargetA:
    case kIidCommunityTarget: *out = static_cast<IQasCommunityTarget*>(this); break;
    default: *out = nullptr;
  }
}

int QasCommunityTarget::set_community(const char* text) {
  // A reply carries the community of its request: nothing to copy.
  if (text != nullptr && community_ != nullptr && std::strcmp(text, community_) == 0) return kOk;
  char* copy = nullptr;
  // Copied before the old text goes: `text` may be the community held.
  if (text != nullptr) {
    size_t length = std::strlen(text);
    copy = static_cast<char*>(qar_malloc(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
  }
  qar_free(community_);
  community_ = copy;
  return text != nullptr && copy == nullptr ? kErrNoMemory : kOk;
}

IQasCommunityTarget* qas_create_community_target(int* err) {
  auto* target = new (std::nothrow) QasCommunityTarget();
  qar_set_status(err, target != nullptr ? kOk : kErrNoMemory);
  return target;
}

IQasSnmpTarget* qas_create_target(int kind, int* err) {
  if (kind != kBuiltInTransport) {
    qar_set_status(err, kErrBadArgument);
    return nullptr;
  }
  auto* target = new (std::nothrow) QasCommunityTarget();
  qar_set_status(err, target != nullptr ? kOk : kErrNoMemory);
  return target;
}
