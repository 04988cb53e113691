/*
 * A binding owns its OID and its value. set_oid and set_value release the part they replace,
 * detach either hands the parts out or releases them, and the destructor releases whatever is
 * left. set puts a NULL value in place of a missing one. clone copies both parts through their own
 * clone, and equals compares the value, then the OID, then the status.
 */
#include "snmp/pdu/qas_var_bind.h"

#include "corvane/iqas_oid.h"
#include "corvane/iqas_value.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "snmp/value/qas_value_factory.h"

#include <new>

QasVarBind::~QasVarBind() {
  if (oid_ != nullptr) oid_->release();
  if (value_ != nullptr) value_->release();
}

void QasVarBind::release() { delete this; }

IQasVarBind* QasVarBind::clone(int* err) {
  // The holder drops the partial copy if either part fails to clone.
  QarHolder<QasVarBind> copy(new (std::nothrow) QasVarBind());
  if (copy.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = kOk;
  if (oid_ != nullptr) {
    copy.get()->oid_ = oid_->clone(&status);
    if (copy.get()->oid_ == nullptr) {
      qar_set_status(err, status != kOk ? status : kErrNoMemory);
      return nullptr;
    }
  }
  if (value_ != nullptr) {
    copy.get()->value_ = value_->clone(&status);
    if (copy.get()->value_ == nullptr) {
      qar_set_status(err, status != kOk ? status : kErrNoMemory);
      return nullptr;
    }
  }
  qar_set_status(err, kOk);
  return copy.take();
}

bool QasVarBind::equals(IQasVarBind* other) {
  if (other == nullptr) return false;
  IQasValue* other_value = other->get_value();
  // A null value matches only a null value.
  bool values_equal = value_ == nullptr ? other_value == nullptr : value_->equals(other_value);
  if (!values_equal) return false;
  IQasOid* other_oid = other->get_oid();
  // If either OID is null, the two match only when both are null; otherwise compare_oid must
  // report kOidEqual.
  if (oid_ == nullptr || other_oid == nullptr) {
    if (oid_ != other_oid) return false;
  } else {
    int err = kOk;
    if (oid_->compare_oid(other_oid, &err) != kOidEqual) return false;
  }
  // The per-binding status must also agree, after the value and the OID.
  return status_ == other->get_status();
}

int QasVarBind::set(IQasOid* oid, IQasValue* value) {
  if (value == nullptr) {
    int status = kOk;
    // If the NULL value cannot be made, the call returns before taking either part, so the OID
    // stays with the caller.
    value = qas_create_value(kNull, &status);
    if (value == nullptr) return status != kOk ? status : kErrNoMemory;
  }
  set_oid(oid);
  set_value(value);
  return kOk;
}

int QasVarBind::assign_parts(IQasOid* oid, IQasValue* value) { return set(oid, value); }

// An out pointer receives its part, and the caller then owns it. A null out pointer releases that
// part instead. Either way the binding ends with no OID and no value.
void QasVarBind::detach(IQasOid** oid, IQasValue** value) {
  if (oid != nullptr) {
    *oid = oid_;
  } else if (oid_ != nullptr) {
    oid_->release();
  }
  if (value != nullptr) {
    *value = value_;
  } else if (value_ != nullptr) {
    value_->release();
  }
  oid_ = nullptr;
  value_ = nullptr;
}

void QasVarBind::set_oid(IQasOid* oid) {
  // Re-setting the part already held does nothing, which keeps it from being released while it is
  // still held.
  if (oid == oid_) return;
  if (oid_ != nullptr) oid_->release();
  oid_ = oid;
}

void QasVarBind::set_value(IQasValue* value) {
  if (value == value_) return;
  if (value_ != nullptr) value_->release();
  value_ = value;
}

IQasVarBind* qas_create_var_bind(int* err) {
  // Reports kOk or kErrNoMemory through err, and returns null on failure.
  auto* var_bind = new (std::nothrow) QasVarBind();
  qar_set_status(err, var_bind != nullptr ? kOk : kErrNoMemory);
  return var_bind;
}
