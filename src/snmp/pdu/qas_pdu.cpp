#include "snmp/pdu/qas_pdu.h"

#include "corvane/iqas_oid.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"
#include "snmp/value/qas_value_ids.h"

#include <new>

namespace {

bool same_value(IQasValue* a, IQasValue* b) { return a == nullptr ? b == nullptr : a->equals(b); }

bool same_oid(IQasOid* a, IQasOid* b) {
  if (a == nullptr || b == nullptr) return a == b;
  int err = kOk;
  return a->compare_oid(b, &err) == kOidEqual;
}

}  // namespace

QasPdu::~QasPdu() { clear(); }

void QasPdu::release() { delete this; }

void QasPdu::clear() {
  if (list_ != nullptr) list_->release();
  if (time_stamp_ != nullptr) time_stamp_->release();
  if (enterprise_ != nullptr) enterprise_->release();
  list_ = nullptr;
  time_stamp_ = nullptr;
  enterprise_ = nullptr;
  type_ = kPduTypeNone;
  error_status_ = -1;
  error_index_ = 0;
}

IQasPdu* QasPdu::clone(int* err) {
  QarHolder<QasPdu> copy(new (std::nothrow) QasPdu());
  if (copy.get() == nullptr) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  int status = copy.get()->assign(this);
  qar_set_status(err, status);
  return status == kOk ? copy.take() : nullptr;
}

int QasPdu::assign(IQasPdu* other) {
  if (other == nullptr) return kErrBadArgument;
  int status = assign_header(other);
  if (status != kOk) return status;
  IQasVarBindList* other_list = other->get_var_bind_list();
  if (other_list == nullptr) {
    set_var_bind_list(nullptr);
    return kOk;
  }
  IQasVarBindList* copy = other_list->clone(&status);
  if (copy == nullptr) return status != kOk ? status : kErrNoMemory;
  set_var_bind_list(copy);
  return kOk;
}

int QasPdu::assign_header(IQasPdu* other) {
  if (other == nullptr) return kErrBadArgument;
  int status = kOk;
  // Both clones are made before anything changes, so a failure leaves this PDU as it was.
  QarHolder<IQasValue> time_stamp;
  if (other->get_time_stamp() != nullptr) {
    *time_stamp.out() = other->get_time_stamp()->clone(&status);
    if (time_stamp.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  }
  QarHolder<IQasOid> enterprise;
  if (other->get_enterprise() != nullptr) {
    *enterprise.out() = other->get_enterprise()->clone(&status);
    if (enterprise.get() == nullptr) return status != kOk ? status : kErrNoMemory;
  }
  type_ = other->get_type();
  request_id_ = other->get_request_id();
  error_status_ = other->get_error_status();
  error_index_ = other->get_error_index();
  if (time_stamp.get() != nullptr) {
    if (time_stamp_ != nullptr) time_stamp_->release();
    time_stamp_ = time_stamp.take();
  }
  if (enterprise.get() != nullptr) {
    if (enterprise_ != nullptr) enterprise_->release();
    enterprise_ = enterprise.take();
  }
  return kOk;
}

bool QasPdu::equals(IQasPdu* other) {
  if (type_ == kPduTypeNone || other == nullptr || other->get_type() != type_) return false;
  if (type_ == kTrap) {
    if (!same_value(time_stamp_, other->get_time_stamp())) return false;
    if (!same_oid(enterprise_, other->get_enterprise())) return false;
  } else if (request_id_ != other->get_request_id() || error_index_ != other->get_error_index() ||
             error_status_ != other->get_error_status()) {
    return false;
  }
  IQasVarBindList* other_list = other->get_var_bind_list();
  if (list_ == nullptr) return other_list == nullptr;
  return list_->equals(other_list);
}

void QasPdu::set_var_bind_list(IQasVarBindList* list) {
  if (list == list_) return;
  if (list_ != nullptr) list_->release();
  list_ = list;
}

IQasVarBindList* QasPdu::take_var_bind_list() {
  IQasVarBindList* list = list_;
  list_ = nullptr;
  return list;
}

IQasVarBindList* QasPdu::ensure_list() {
  if (list_ == nullptr) list_ = qas_create_var_bind_list(static_cast<int*>(nullptr));
  return list_;
}

int QasPdu::add_var_bind(IQasOid* oid, IQasValue* value) {
  IQasVarBindList* list = ensure_list();
  return list != nullptr ? list->add(oid, value) : kErrNoMemory;
}

int QasPdu::append_var_bind(IQasVarBind* var_bind) {
  IQasVarBindList* list = ensure_list();
  return list != nullptr ? list->append(var_bind) : kErrNoMemory;
}

int QasPdu::add_var_bind_front(IQasOid* oid, IQasValue* value) {
  IQasVarBindList* list = ensure_list();
  return list != nullptr ? list->add_front(oid, value) : kErrNoMemory;
}

int QasPdu::insert_var_bind_front(IQasVarBind* var_bind) {
  IQasVarBindList* list = ensure_list();
  return list != nullptr ? list->insert_front(var_bind) : kErrNoMemory;
}

void QasPdu::pop_front_var_bind_parts(IQasOid** oid, IQasValue** value) {
  if (list_ != nullptr) list_->pop_front_parts(oid, value);
}

IQasVarBind* QasPdu::pop_front_var_bind() {
  return list_ != nullptr ? list_->pop_front() : nullptr;
}

IQasValue* QasPdu::take_time_stamp() {
  IQasValue* value = time_stamp_;
  time_stamp_ = nullptr;
  return value;
}

IQasOid* QasPdu::take_enterprise() {
  IQasOid* oid = enterprise_;
  enterprise_ = nullptr;
  return oid;
}

int QasPdu::set_time_stamp(IQasValue* value) {
  if (value == nullptr || value->get_type() != kTimeTicks) return kErrBadArgument;
  if (value != time_stamp_) {
    if (time_stamp_ != nullptr) time_stamp_->release();
    time_stamp_ = value;
  }
  return kOk;
}

int QasPdu::set_enterprise(IQasValue* value) {
  if (value == nullptr || value->get_type() != kObjectId) return kErrBadArgument;
  void* view = nullptr;
  value->query_interface(kIidOid, &view);
  auto* oid = static_cast<IQasOid*>(view);
  if (oid == nullptr) return kErrBadArgument;
  if (oid != enterprise_) {
    if (enterprise_ != nullptr) enterprise_->release();
    enterprise_ = oid;
  }
  return kOk;
}

IQasPdu* qas_create_pdu(int* err) {
  auto* pdu = new (std::nothrow) QasPdu();
  qar_set_status(err, pdu != nullptr ? kOk : kErrNoMemory);
  return pdu;
}
