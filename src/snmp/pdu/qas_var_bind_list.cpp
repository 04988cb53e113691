/*
 * Keeps owned binding pointers in one block, storage_, with the live run of count_ pointers
 * starting at items_. Removing from the front only advances items_. reserve either slides the run
 * back to storage_ or moves it into a larger block. add, add_front, append, pop_front and
 * take_first are built on insert_at, remove_at and drop_front, which keep items_ + count_ within
 * the capacity_ slots.
 */
#include "snmp/pdu/qas_var_bind_list.h"

#include "runtime/container/qar_holder.h"
#include "runtime/qar_memory.h"
#include "runtime/qar_set_status.h"
#include "snmp/pdu/qas_var_bind_factory.h"
#include "snmp/pdu/qas_var_bind_list_factory.h"

#include <cstring>
#include <new>

QasVarBindList::~QasVarBindList() {
  // Every binding is released before its array goes.
  truncate(0);
  // The size given matches the one reserve took the block with.
  qar_free_object(storage_, capacity_ * sizeof(IQasVarBind*));
}

void QasVarBindList::release() { delete this; }

IQasVarBindList* QasVarBindList::clone(int* err) {
  // An empty list cannot go through copy_range, which rejects start 0 when the count is 0, so it
  // gets a fresh list instead.
  if (count_ != 0) return copy_range(0, count_, err);
  return qas_create_var_bind_list(err);
}

bool QasVarBindList::equals(IQasVarBindList* other) {
  // The counts must match first; then the bindings are compared pairwise in order with the
  // bindings' own equals.
  if (other == nullptr || other->get_count() != count_) return false;
  for (size_t i = 0; i < count_; ++i) {
    if (!items_[i]->equals(other->get_at(i))) return false;
  }
  return true;
}

int QasVarBindList::reserve(size_t count) {
  // room() counts slots from items_ onward. For example, capacity 8 with items_ at storage_ + 2
  // fits up to 6 elements.
  if (count <= room()) return kOk;
  // For example, with capacity 16, items_ at storage_ + 12, 3 elements and a request for 5: room
  // is 4, but 5 is no more than 8, so the 3 pointers slide to storage_ and room becomes 16.
  if (count <= capacity_ / 2) {
    // Half the storage or more lies free before the first element: moving the elements down costs
    // no more than the removals that freed it.
    if (count_ != 0) std::memmove(storage_, items_, count_ * sizeof(IQasVarBind*));
    items_ = storage_;
    return kOk;
  }
  // Growth starts at 8, or at the current capacity, and doubles. For example, capacity 8 and a
  // request for 20 gives 16 and then 32.
  size_t capacity = capacity_ < 8 ? 8 : capacity_;
  while (capacity < count) capacity *= 2;
  auto** storage = static_cast<IQasVarBind**>(qar_malloc_object(capacity * sizeof(IQasVarBind*)));
  // On failure the old block and elements are left as they were.
  if (storage == nullptr) return kErrNoMemory;
  // Only the live run is copied, so the elements start at the front of the new block.
  if (count_ != 0) std::memcpy(storage, items_, count_ * sizeof(IQasVarBind*));
  qar_free_object(storage_, capacity_ * sizeof(IQasVarBind*));
  storage_ = storage;
  items_ = storage;
  capacity_ = capacity;
  return kOk;
}

void QasVarBindList::drop_front(size_t n) {
  // n must not exceed count_. The dropped pointers are not released; whoever took them owns them.
  count_ -= n;
  // Empty, the list starts over at the front of its storage.
  items_ = count_ == 0 ? storage_ : items_ + n;
}

// Releases from the back, shrinking count_ one at a time.
void QasVarBindList::truncate(size_t index) {
  while (count_ > index) items_[--count_]->release();
}

int QasVarBindList::insert_at(size_t index, IQasVarBind* var_bind) {
  // A null binding is rejected and nothing changes.
  if (var_bind == nullptr) return kErrBadArgument;
  // Appending where a slot is free needs no move.
  if (index == count_ && count_ < room()) {
    items_[count_++] = var_bind;
    return kOk;
  }
  if (index == 0 && items_ != storage_) {
    // A slot freed at the front takes it back.
    --items_;
    ++count_;
    items_[0] = var_bind;
    return kOk;
  }
  // reserve may slide or reallocate, so items_ is only read for the shift after it returns.
  int status = reserve(count_ + 1);
  if (status != kOk) return status;
  // Shifts the elements from index onward up by one slot.
  std::memmove(items_ + index + 1, items_ + index, (count_ - index) * sizeof(IQasVarBind*));
  items_[index] = var_bind;
  ++count_;
  return kOk;
}

int QasVarBindList::add_at(size_t index, IQasOid* oid, IQasValue* value) {
  // The OID is required; a null value becomes NULL inside set.
  if (oid == nullptr) return kErrBadArgument;
  // Room first, so that a failure leaves both parts with the caller.
  int status = reserve(count_ + 1);
  if (status != kOk) return status;
  // set fails only before it takes either part, so the holder releasing the empty binding leaves
  // the OID and the value with the caller.
  QarHolder<IQasVarBind> var_bind(qas_create_var_bind(&status));
  if (var_bind.get() == nullptr) return status;
  status = var_bind.get()->set(oid, value);
  if (status != kOk) return status;
  // Room was reserved above, so insert_at finds it and takes ownership of the binding.
  return insert_at(index, var_bind.take());
}

int QasVarBindList::add(IQasOid* oid, IQasValue* value) { return add_at(count_, oid, value); }

int QasVarBindList::add_front(IQasOid* oid, IQasValue* value) { return add_at(0, oid, value); }
int QasVarBindList::insert_front(IQasVarBind* var_bind) { return insert_at(0, var_bind); }

int QasVarBindList::remove_at(size_t index, IQasVarBind** out) {
  // This also rejects any index on an empty list.
  if (index >= count_) return kErrBadArgument;
  IQasVarBind* var_bind = items_[index];
  if (index == 0) {
    // Removing the first element moves no memory; the slot stays free before items_.
    drop_front(1);
  } else {
    std::memmove(items_ + index, items_ + index + 1, (count_ - index - 1) * sizeof(IQasVarBind*));
    --count_;
  }
  // The caller takes ownership through out; without out the binding is released.
  if (out != nullptr) {
    *out = var_bind;
  } else {
    var_bind->release();
  }
  return kOk;
}

void QasVarBindList::pop_front_parts(IQasOid** oid, IQasValue** value) {
  // On an empty list nothing is written to oid or value.
  IQasVarBind* var_bind = pop_front();
  if (var_bind == nullptr) return;
  var_bind->detach(oid, value);
  var_bind->release();
}

IQasVarBind* QasVarBindList::pop_front() {
  IQasVarBind* var_bind = nullptr;
  if (remove_at(0, &var_bind) != kOk) return nullptr;
  return var_bind;
}

IQasVarBindList* QasVarBindList::copy_range(size_t start, size_t count, int* err) {
  // A start at or past the end, including any start on an empty list, is rejected.
  if (start >= count_) {
    qar_set_status(err, kErrBadArgument);
    return nullptr;
  }
  // The count is clamped to what remains. For example, 5 elements, start 3 and count 10 give n =
  // 2.
  size_t n = count < count_ - start ? count : count_ - start;
  int status = kOk;
  QarHolder<QasVarBindList> copy(new (std::nothrow) QasVarBindList());
  if (copy.get() == nullptr || copy.get()->reserve(n) != kOk) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  for (size_t i = 0; i < n; ++i) {
    IQasVarBind* item = items_[start + i]->clone(&status);
    if (item == nullptr) {
      qar_set_status(err, status != kOk ? status : kErrNoMemory);
      return nullptr;
    }
    // Slots were reserved above, so the clone is stored directly; a later failed clone leaves the
    // partial copy to the holder.
    copy.get()->items_[copy.get()->count_++] = item;
  }
  qar_set_status(err, kOk);
  return copy.take();
}

IQasVarBindList* QasVarBindList::take_first(size_t count, int* err) {
  // The count is clamped, so 0 or an empty list yields an empty new list.
  size_t n = count < count_ ? count : count_;
  QarHolder<QasVarBindList> taken(new (std::nothrow) QasVarBindList());
  if (taken.get() == nullptr || taken.get()->reserve(n) != kOk) {
    qar_set_status(err, kErrNoMemory);
    return nullptr;
  }
  // The pointers move without cloning: the new list becomes their owner, and drop_front removes
  // them here without releasing them.
  if (n != 0) std::memcpy(taken.get()->items_, items_, n * sizeof(IQasVarBind*));
  taken.get()->count_ = n;
  drop_front(n);
  qar_set_status(err, kOk);
  return taken.take();
}

void QasVarBindList::set_status_at(int status, int64_t n) {
  for (size_t i = 0; i < count_; ++i) {
    // n is a 1-based error index. For example, with n = 2 the second binding gets status and every
    // other one gets kVarBindErrorElsewhere; with n of 0 or below, every binding gets
    // kVarBindErrorElsewhere.
    items_[i]->set_status(n >= 1 && static_cast<uint64_t>(n) == i + 1 ? status
                                                                      : kVarBindErrorElsewhere);
  }
}

void QasVarBindList::set_status_all(int status) {
  for (size_t i = 0; i < count_; ++i) items_[i]->set_status(status);
}

IQasVarBindList* qas_create_var_bind_list(int* err) {
  auto* list = new (std::nothrow) QasVarBindList();
  qar_set_status(err, list != nullptr ? kOk : kErrNoMemory);
  return list;
}

int qas_create_var_bind_list(IQasVarBindList** out) {
  // A null out is rejected. Otherwise *out receives the new list, or null, and the status is
  // returned.
  if (out == nullptr) return kErrBadArgument;
  int status = kOk;
  *out = qas_create_var_bind_list(&status);
  return status;
}
