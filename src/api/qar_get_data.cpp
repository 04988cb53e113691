#include "api/qar_get_data.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "corvane/iqas_var_bind.h"
#include "corvane/iqas_var_bind_list.h"
#include "corvane/qar_status.h"
#include "platform/module_life.h"
#include "runtime/container/qar_holder.h"
#include "runtime/qar_set_status.h"
#include "snmp/dispatcher/session_dispatcher.h"
#include "snmp/pdu/qas_var_bind_list.h"
#include "snmp/session/iqas_session.h"
#include "snmp/value/qas_oid.h"

namespace {

// Error statuses of a reply; a SET reports noSuchName and noAccess as "no such data".
constexpr int kTooBig = 1;
constexpr int kNoSuchName = 2;
constexpr int kNoAccess = 6;
constexpr int kAuthorizationError = 16;

// What a GET or GETNEXT makes of its reply's error status: kOk reads the bindings; an SNMPv1
// agent answers noSuchName with the request's own NULLs, which read as such. Any other status is
// a refusal, and its bindings are not values.
int refusal_of(IQasPdu* reply, IQasSnmpTarget* target) {
  int error_status = reply->get_error_status();
  if (error_status == 0) return kOk;
  if (error_status == kNoSuchName && target->get_version() == kVersion1) return kOk;
  if (error_status == kTooBig) return kErrResponseTooBig;
  if (error_status == kNoAccess || error_status == kAuthorizationError) return kErrSecurity;
  return kErrFailed;
}

// What an answer kept by a walk counts against kQarMaxWalkBytes.
size_t answer_bytes(IQasVarBindList* list) {
  size_t bytes = 0;
  size_t count = list->get_count();
  for (size_t i = 0; i < count; ++i) {
    IQasVarBind* binding = list->get_at(i);
    IQasOid* name = binding->get_oid();
    IQasValue* value = binding->get_value();
    if (name != nullptr) bytes += 4 * QasOid::from(name)->get_length();
    if (value != nullptr) bytes += value->get_length();
  }
  return bytes;
}

// What the answers already in a walk's list count against it.
int list_bytes(IQarPtrList<IQasPdu>* list, size_t* bytes) {
  *bytes = 0;
  if (list->get_count() == 0) return kOk;
  int status = kOk;
  QarPtrListPosition<IQasPdu>* position = list->create_position(&status);
  if (position == nullptr) return status;
  for (IQasPdu* pdu = list->get_at(position); pdu != nullptr;
       list->move_next(position), pdu = list->get_at(position)) {
    if (IQasVarBindList* bindings = pdu->get_var_bind_list()) *bytes += answer_bytes(bindings);
  }
  list->release_position(position);
  return kOk;
}

size_t count_of(IQasPdu* pdu) {
  IQasVarBindList* list = pdu->get_var_bind_list();
  return list != nullptr ? QasVarBindList::from(list)->get_count() : 0;
}

// A value as the 32-bit int of get_integer: INTEGER and every unsigned type whose number fits;
// anything else reads as its integer reading always did (-1 for NULL and the exceptions).
int read_int(const IQasValue* value, int* out) {
  int err = kOk;
  int32_t number = value->get_int32(&err);
  if (err == kOk) {
    *out = number;
    return kOk;
  }
  uint64_t wide = 0;
  switch (value->get_type()) {
    case kCounter32:
    case kUnsigned32:
    case kTimeTicks: wide = value->get_uint32(nullptr); break;
    case kCounter64:
      wide = uint64_t{value->get_high(nullptr)} << 32 | value->get_low(nullptr);
      break;
    default: *out = number; return kOk;
  }
  // Every numeric type but INTEGER is unsigned: only the top can be out of reach.
  if (wide > uint64_t{INT32_MAX}) return kErrValueTooLarge;
  *out = static_cast<int>(wide);
  return kOk;
}

bool is_exception(const IQasValue* value) {
  int tag = value->get_type();
  return tag == kNoSuchObject || tag == kNoSuchInstance || tag == kEndOfMibView;
}

// Whether an answer's relation to a name puts it after that name, in numeric order.
bool comes_after(int relation) {
  return relation == kOidSortsAfter || relation == kOidOtherIsPrefix;
}

// The one call of an object that may run: another one, from another thread, is refused before it
// touches anything.
class OneCall {
 public:
  explicit OneCall(std::atomic<bool>* busy)
      : busy_(busy), entered_(!busy->exchange(true, std::memory_order_acquire)) {}
  ~OneCall() {
    if (entered_) busy_->store(false, std::memory_order_release);
  }
  OneCall(const OneCall&) = delete;
  OneCall& operator=(const OneCall&) = delete;

  explicit operator bool() const { return entered_; }

 private:
  std::atomic<bool>* busy_;
  bool entered_;
};

}  // namespace

void QarGetData::release() { delete this; }

void QarGetData::set_community(const char* text) {
  OneCall call(&busy_);
  if (call) device_.set_community(text);
}

int QarGetData::open(const char* host, AddressType type, uint16_t port, int version,
                     QarUsmParams* usm, int timeout, int retries, int max_message_size) {
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  return device_.open(host, type, port, version, usm, timeout, retries, max_message_size);
}

int QarGetData::add_oid(const char* oid, bool instance) {
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  return device_.add_oid(oid, instance);
}

int QarGetData::add_oid_integer(const char* oid, const char* suffix, int value) {
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  return device_.add_oid_integer(oid, suffix, value);
}

AddressType QarGetData::get_address_type(const char* text, int* err) {
  QarModuleOperation operation;
  if (!operation) {
    qar_set_status(err, kErrFailed);
    return kAddressNone;
  }
  return qar_address_type_of(text, err);
}

int QarGetData::send(IQasPdu* pdu) {
  int status = kOk;
  QarHolder<IQasSession> dispatcher(qas_create_session_dispatcher(&status));
  if (dispatcher.get() == nullptr) return status;
  return dispatcher.get()->send_sync(pdu, device_.request_target());
}

int QarGetData::request(int type) {
  int status = device_.prepare_request(type);
  if (status != kOk) return status;
  return send(device_.pdu());
}

int QarGetData::request_values() {
  size_t asked = device_.pdu() != nullptr ? count_of(device_.pdu()) : 0;
  int status = request(kGet);
  if (status != kOk) return status;
  status = refusal_of(device_.pdu(), device_.request_target());
  if (status != kOk) return status;
  // Fewer answers than questions cannot be matched to them.
  return count_of(device_.pdu()) < asked ? kErrNoSuchData : kOk;
}

int QarGetData::set() {
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  IQasPdu* made = nullptr;
  int status = device_.take_writes(&made);
  if (status != kOk) return status;
  QarHolder<IQasPdu> writes(made);
  status = send(writes.get());
  device_.settle_writes(writes.get());
  if (status != kOk) return status;
  int error_status = writes.get()->get_error_status();
  if (error_status == kNoSuchName || error_status == kNoAccess) return kErrNoSuchData;
  // The agent refused the SET.
  return error_status != 0 ? kErrFailed : kOk;
}

int QarGetData::get_integer(int* out) {
  if (out == nullptr) return kErrBadArgument;
  return get_integers(out, 1);
}

int QarGetData::get_integers(int* out, int count) {
  if (out == nullptr || count <= 0) return kErrBadArgument;
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  int status = request_values();
  if (status != kOk) return status;
  // A number out of reach leaves its element as it was; the others are read all the same.
  int first_failure = kOk;
  for (int i = 0; i < count; ++i) {
    IQasValue* value = nullptr;
    device_.pdu()->pop_front_var_bind_parts(nullptr, &value);
    if (value == nullptr) return kErrNoSuchData;
    status = read_int(value, &out[i]);
    if (first_failure == kOk) first_failure = status;
    value->release();
  }
  return first_failure;
}

int QarGetData::get_string(char* out) { return get_string_sized(out, kQarMaxStringLength + 1); }

int QarGetData::get_string_sized(char* out, size_t size) {
  if (out == nullptr || size == 0) return kErrBadArgument;
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  int status = request_values();
  if (status != kOk) return status;
  IQasValue* value = nullptr;
  device_.pdu()->pop_front_var_bind_parts(nullptr, &value);
  if (value == nullptr) return kErrNoSuchData;
  QarHolder<IQasValue> held(value);
  QarHolder<IQarByteString> text(value->to_string(&status));
  if (text.get() == nullptr) return status;
  size_t length = static_cast<size_t>(text.get()->get_length());
  if (length > size - 1) length = size - 1;
  if (length > 0) std::memcpy(out, text.get()->get_data(), length);
  out[length] = '\0';
  return kOk;
}

int QarGetData::walk(IQarPtrList<IQasPdu>* out, const char* root) {
  if (out == nullptr || root == nullptr) return kErrBadArgument;
  OneCall call(&busy_);
  if (!call) return kErrBusy;
  if (!device_.is_open()) return kErrFailed;
  QarModuleOperation operation;
  if (!operation) return kErrFailed;
  QarHolder<IQasOid> root_oid;
  int status = qar_make_name(root, nullptr, &root_oid);
  if (status != kOk) return status;
  QasOid::from(root_oid.get())->cache_ber_of_text();
  QarHolder<IQasSession> dispatcher(qas_create_session_dispatcher(&status));
  if (dispatcher.get() == nullptr) return status;
  IQasPdu* pdu = device_.pdu();
  const QasOid* root_name = QasOid::from(root_oid.get());
  size_t kept_bytes = 0;
  if ((status = list_bytes(out, &kept_bytes)) != kOk) return status;
  for (bool first_round = true;; first_round = false) {
    status = device_.prepare_request(kGetNext);
    if (status != kOk) return status;
    // What this round asks for: the answer must come after it, or the walk would not end.
    QarHolder<IQasOid> asked;
    IQasVarBindList* list = pdu->get_var_bind_list();
    IQasVarBind* first = list->get_count() > 0 ? list->get_at(0) : nullptr;
    if (first != nullptr && first->get_oid() != nullptr) {
      *asked.out() = first->get_oid()->clone(&status);
      if (asked.get() == nullptr) return status;
    }
    status = dispatcher.get()->send_sync(pdu, device_.request_target());
    if (status != kOk) return status;
    // An SNMPv1 noSuchName: the end of the agent's MIB or view.
    if (pdu->get_error_status() != 0) return refusal_of(pdu, device_.request_target());
    list = pdu->get_var_bind_list();
    first = list != nullptr && list->get_count() > 0 ? list->get_at(0) : nullptr;
    if (first == nullptr || first->get_oid() == nullptr) return kErrNoSuchData;
    IQasValue* value = first->get_value();
    if (value != nullptr && is_exception(value)) return kOk;
    // An agent that repeats itself or goes back would be walked without end, and one whose first
    // answer is the root or lies before it would cut the walk short unnoticed; what was collected
    // stays in `out`, but the walk did not finish. Later answers lie after an answer below the root.
    const QasOid* answer = QasOid::from(first->get_oid());
    int to_root = answer->compare_numeric(*root_name);
    bool after_asked =
        asked.get() == nullptr || comes_after(answer->compare_numeric(*QasOid::from(asked.get())));
    if (!after_asked || (first_round && !comes_after(to_root))) return kErrWalkNotIncreasing;
    if (to_root != kOidOtherIsPrefix && to_root != kOidPrefixOfOther) return kOk;
    // An agent whose OIDs keep increasing would fill the host's memory, in many answers or in
    // large ones.
    size_t bytes = answer_bytes(list);
    if (out->get_count() >= kQarMaxWalkAnswers || kept_bytes > kQarMaxWalkBytes ||
        bytes > kQarMaxWalkBytes - kept_bytes) {
      return kErrWalkTooLong;
    }
    kept_bytes += bytes;
    IQasPdu* copy = pdu->clone(&status);
    if (copy == nullptr) return status;
    status = out->push_back(copy);
    if (status != kOk) {
      copy->release();
      return status;
    }
  }
}

IQarGetData* qar_create_get_data(QarLong* err) {
  auto* object = new (std::nothrow) QarGetData();
  if (err != nullptr) *err = object != nullptr ? kOk : kErrNoMemory;
  return object;
}
