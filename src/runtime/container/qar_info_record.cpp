#include "runtime/container/qar_info_record.h"

#include <cstring>
#include <new>

#include "corvane/qar_status.h"
#include "runtime/container/qar_holder.h"
#include "runtime/sync/qar_scoped_lock.h"

namespace {

bool same_id(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

bool same_text(const char* a, const char* b) {
  return std::strcmp(a == nullptr ? "" : a, b == nullptr ? "" : b) == 0;
}

// Values copied out of a record under its lock alone, so that comparing two records never holds
// both locks at once (two threads comparing in opposite directions would deadlock).
struct Snapshot {
  int32_t numbers[5] = {-1, -1, -1, -1, -1};
  QarString texts[6];
};

}  // namespace

QarInfoRecord::QarInfoRecord() { InitializeCriticalSection(&lock_); }

QarInfoRecord::~QarInfoRecord() { DeleteCriticalSection(&lock_); }

int32_t QarInfoRecord::get_number(const QarOptionalInt& number) {
  QarScopedLock guard(&lock_);
  return number.has_value() ? number.value() : -1;
}

int QarInfoRecord::set_checked_number(QarOptionalInt& number, int32_t value) {
  if (value == -1) return kErrBadArgument;
  QarScopedLock guard(&lock_);
  number.set(value);
  return kOk;
}

const char* QarInfoRecord::get_text(const QarOptionalString& text) {
  QarScopedLock guard(&lock_);
  return text.has_value() ? text.value().c_str() : nullptr;
}

int QarInfoRecord::set_text(QarOptionalString& text, const char* value) {
  if (value == nullptr) return kErrBadArgument;
  QarScopedLock guard(&lock_);
  text.set(value);
  return kOk;
}

int32_t QarInfoRecord::get_number_1() { return get_number(number_1_); }
int32_t QarInfoRecord::get_number_2() { return get_number(number_2_); }

void QarInfoRecord::set_number_1(int32_t value) {
  QarScopedLock guard(&lock_);
  number_1_.set(value);
}

void QarInfoRecord::set_number_2(int32_t value) {
  QarScopedLock guard(&lock_);
  number_2_.set(value);
}

void QarInfoRecord::set_interface_selector(const char* id) {
  QarScopedLock guard(&lock_);
  interface_selector_.store(id);
}

// Holds the other record's lock while its values are copied, when it is one of ours.
class QarInfoRecordPeerLock {
 public:
  explicit QarInfoRecordPeerLock(CRITICAL_SECTION* section) : section_(section) {
    if (section_ != nullptr) EnterCriticalSection(section_);
  }
  ~QarInfoRecordPeerLock() {
    if (section_ != nullptr) LeaveCriticalSection(section_);
  }
  QarInfoRecordPeerLock(const QarInfoRecordPeerLock&) = delete;
  QarInfoRecordPeerLock& operator=(const QarInfoRecordPeerLock&) = delete;

 private:
  CRITICAL_SECTION* section_;
};

CRITICAL_SECTION* QarInfoRecord::lock_of(IQarInfoObject* view) {
  auto* record = dynamic_cast<QarInfoRecord*>(view);
  return record == nullptr ? nullptr : &record->lock_;
}

bool QarInfoRecord::equals(IQarInfoRecord* other) {
  if (other == nullptr) return false;
  Snapshot theirs;
  {
    QarInfoRecordPeerLock peer(lock_of(other));
    theirs.numbers[0] = other->get_number_1();
    theirs.numbers[1] = other->get_number_2();
    theirs.texts[0] = other->get_text_1();
    theirs.texts[1] = other->get_text_2();
    theirs.texts[2] = other->get_text_3();
  }
  QarScopedLock guard(&lock_);
  return theirs.numbers[0] == get_number_1() && theirs.numbers[1] == get_number_2() &&
         same_text(theirs.texts[0].c_str(), get_text_1()) &&
         same_text(theirs.texts[1].c_str(), get_text_2()) &&
         same_text(theirs.texts[2].c_str(), get_text_3());
}

bool QarInfoRecord::equals(IQarInfoRecordEx* other) {
  if (other == nullptr) return false;
  Snapshot theirs;
  {
    QarInfoRecordPeerLock peer(lock_of(other));
    theirs.numbers[0] = other->get_number_1();
    theirs.numbers[1] = other->get_number_2();
    theirs.numbers[2] = other->get_number_3();
    theirs.numbers[3] = other->get_number_4();
    theirs.numbers[4] = other->get_number_5();
    theirs.texts[3] = other->get_text_4();
    theirs.texts[4] = other->get_text_5();
    theirs.texts[5] = other->get_text_6();
  }
  QarScopedLock guard(&lock_);
  return theirs.numbers[0] == get_number_1() && theirs.numbers[1] == get_number_2() &&
         theirs.numbers[2] == get_number_3() && theirs.numbers[3] == get_number_4() &&
         theirs.numbers[4] == get_number_5() && same_text(theirs.texts[3].c_str(), get_text_4()) &&
         same_text(theirs.texts[4].c_str(), get_text_5()) &&
         same_text(theirs.texts[5].c_str(), get_text_6());
}

QarInfoRecord* QarInfoRecord::clone() const { return const_cast<QarInfoRecord*>(this)->clone(); }

QarInfoRecord* QarInfoRecord::clone() {
  QarScopedLock guard(&lock_);
  auto* copy = new (std::nothrow) QarInfoRecord();
  if (copy == nullptr) return nullptr;
  QarHolder<IQarInfoRecord> holder(copy);
  if (qar_copy_info_record(copy, static_cast<IQarInfoRecord*>(this)) != kOk) return nullptr;
  holder.take();
  return copy;
}

void QarInfoRecord::release() { delete this; }

int QarInfoRecord::query_interface(const char* id, void** out) {
  if (id == nullptr || out == nullptr) return kErrBadArgument;
  *out = nullptr;
  const char* selector = interface_selector_.load();
  const bool base_or_empty = id[0] == '\0' || same_id(id, kQarInfoObjectId);
  if (selector == nullptr || same_id(selector, kQarInfoRecordId)) {
    if (base_or_empty || same_id(id, kQarInfoRecordId)) {
      *out = static_cast<IQarInfoRecord*>(this);
      return kOk;
    }
  }
  if (selector != nullptr && !same_id(selector, kQarInfoRecordExId)) return kErrNoInterface;
  if (base_or_empty || same_id(id, kQarInfoRecordExId)) {
    *out = static_cast<IQarInfoRecordEx*>(this);
    return kOk;
  }
  return kErrNoInterface;
}

int QarInfoRecord::query_interface(const char* id, void** out) const {
  return const_cast<QarInfoRecord*>(this)->query_interface(id, out);
}

int qar_copy_info_texts(IQarInfoRecord* destination, IQarInfoRecord* source) {
  if (destination == nullptr || source == nullptr) return kErrBadArgument;
  const char* text = nullptr;
  int status = kOk;
  if ((text = source->get_text_1()) != nullptr) status = destination->set_text_1(text);
  if (status == kOk && (text = source->get_text_2()) != nullptr)
    status = destination->set_text_2(text);
  if (status == kOk && (text = source->get_text_3()) != nullptr)
    status = destination->set_text_3(text);
  return status;
}

int qar_copy_info_ex(IQarInfoRecordEx* destination, IQarInfoRecordEx* source) {
  if (destination == nullptr || source == nullptr) return kErrBadArgument;
  const char* text = nullptr;
  int32_t number = -1;
  int status = kOk;
  if ((text = source->get_text_4()) != nullptr) status = destination->set_text_4(text);
  if (status == kOk && (number = source->get_number_3()) != -1)
    status = destination->set_number_3(number);
  if (status == kOk && (number = source->get_number_4()) != -1)
    status = destination->set_number_4(number);
  if (status == kOk && (number = source->get_number_5()) != -1)
    status = destination->set_number_5(number);
  if (status == kOk && (text = source->get_text_5()) != nullptr)
    status = destination->set_text_5(text);
  if (status == kOk && (text = source->get_text_6()) != nullptr)
    status = destination->set_text_6(text);
  return status;
}

int qar_copy_info_numbers(IQarInfoRecord* destination, IQarInfoRecord* source) {
  if (destination == nullptr || source == nullptr) return kErrBadArgument;
  int32_t number = source->get_number_1();
  if (number != -1) destination->set_number_1(number);
  number = source->get_number_2();
  if (number != -1) destination->set_number_2(number);
  return kOk;
}

int qar_copy_info_record(IQarInfoRecord* destination, IQarInfoRecord* source) {
  if (destination == nullptr || source == nullptr) return kErrBadArgument;
  void* d_record = nullptr;
  void* d_ex = nullptr;
  void* s_record = nullptr;
  void* s_ex = nullptr;
  destination->query_interface(kQarInfoRecordId, &d_record);
  destination->query_interface(kQarInfoRecordExId, &d_ex);
  source->query_interface(kQarInfoRecordId, &s_record);
  source->query_interface(kQarInfoRecordExId, &s_ex);
  if (d_record == nullptr && d_ex == nullptr && s_record == nullptr && s_ex == nullptr)
    return kErrBadArgument;
  if (d_record != nullptr && s_record != nullptr) {
    int status = qar_copy_info_texts(static_cast<IQarInfoRecord*>(d_record),
                                     static_cast<IQarInfoRecord*>(s_record));
    if (status != kOk) return status;
  }
  if (d_ex != nullptr && s_ex != nullptr) {
    int status = qar_copy_info_ex(static_cast<IQarInfoRecordEx*>(d_ex),
                                  static_cast<IQarInfoRecordEx*>(s_ex));
    if (status != kOk) return status;
  }
  return qar_copy_info_numbers(destination, source);
}
